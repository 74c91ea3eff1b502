// Pictures of the composer area in each of its states, light and dark, Russian
// and English, at both window sizes (written when ZUNO_RENDER_DIR is set).
#include "composer_fixture.h"

#include "l10n/l10n.h"

#include "screens/conversation/mention_list.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace composertest {
namespace {

// Drives one composer through a fixed run of states and takes a picture after each; no assertion
// judges how they look. The fixture's constructor fills a group, then the test signs in once,
// waits for its messages and loops over language and brightness with a new window per pass. Within
// a pass the states share that window's composer, so a state has to be undone before the next is
// set up. Entity offsets and lengths count UTF-16 units, as QString does.
v1::Entity entity(const char* type, quint32 offset, quint32 length, const char* value = nullptr) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(offset);
    e.set_length(length);
    if (value)
        e.set_value(value);
    return e;
}

class ComposerRenderTest : public ComposerFixture {
protected:
    ComposerRenderTest() {
        alice = addPerson("alice", "Алиса Смирнова");
        addPerson("alexey", "Алексей");
        group = chat(v1::CHAT_TYPE_GROUP, {bob, anna, alice}, QStringLiteral("Команда"));
    }
    // Pending events run first so that the picture shows the result of the last change. The resize
    // afterwards puts the window back to 1280 by 720, so the next state starts from a known size
    // whatever the rendering left behind.
    void shoot(const QString& name) {
        processQueuedEvents();
        testsupport::renderPngSizes(window.get(), name);
        window->resize(1280, 720);
        processQueuedEvents();
    }
    qint64 alice = 0, group = 0;
};

TEST_F(ComposerRenderTest, EveryState) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    signIn();
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(group) != nullptr; }));
    runTask(session->loadMembers(group, true));
    const auto asked = post(group, anna, QStringLiteral("Во сколько завтра встречаемся у главного входа в парк? "
                                                        "Напиши, пожалуйста, заранее, чтобы я успела."));
    const auto mine = post(group, bob, QStringLiteral("Предлагаю в десять"));
    // Reply and edit below name their messages by seq, so the later of the two posts has to be in
    // the session's cache first.
    ASSERT_TRUE(waitUntil([&] { return session->cachedMessage(group, mine.seq()) != nullptr; }));

    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            const QString tag = QStringLiteral("composer_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            open(group);
            shoot(tag + QStringLiteral("empty"));

            // The offsets follow the first line: "Жирный" takes 0 to 5, the comma and blank 6 and
            // 7, so "курсив" starts at 8; "ссылка" starts at 31 and runs for 6 units.
            input()->setValue(QStringLiteral("Жирный, курсив, код, спойлер и ссылка — всё в одном сообщении.\n"
                                             "Вторая строка"),
                              {entity("bold", 0, 6), entity("italic", 8, 6), entity("code", 16, 3),
                               entity("spoiler", 21, 7), entity("text_link", 31, 6, "https://zuno.example")});
            shoot(tag + QStringLiteral("text"));

            input()->setValue({}, {});
            area->startReply(asked.seq());
            shoot(tag + QStringLiteral("reply"));
            QTest::keyClick(input(), Qt::Key_Escape);

            area->startEdit(mine.seq());
            shoot(tag + QStringLiteral("edit"));
            QTest::keyClick(input(), Qt::Key_Escape);

            type(QStringLiteral("@al"));
            shoot(tag + QStringLiteral("mentions"));
            // Clearing the text takes the @-token away, so the error pictures start from an empty
            // input.
            input()->setValue({}, {});

            area->showError(zuno::pick(u"Сервис временно недоступен, попробуйте позже",
                                       u"The service is temporarily unavailable, try again later"));
            shoot(tag + QStringLiteral("error"));
            area->showError(zuno::L::errDeviceStorage()); // the longest error line
            shoot(tag + QStringLiteral("storage_error"));
            area->showError({});

            input()->setValue(QStringLiteral("Выделенный текст"), {});
            selectRange(0, 10);
            std::unique_ptr<QMenu> menu(input()->buildContextMenu({}));
            menu->adjustSize();
            testsupport::renderPng(menu.get(), tag + QStringLiteral("format_menu"), menu->sizeHint().width(),
                                   menu->sizeHint().height());
            menu.reset(); // a child of the input, so before the window
            // The next pass needs a window built under its own theme and locale.
            window.reset();
            processQueuedEvents();
        }
    }
    // The applied theme outlives the loop and, unlike the locale, has no scope object here to put
    // it back.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace composertest
