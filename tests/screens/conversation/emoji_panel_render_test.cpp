// Pictures of the composer with its emoji panel open: at the top with the
// recent emoji, among the built-in groups, and at the custom sets; light and
// dark, Russian and English, at both window sizes (when ZUNO_RENDER_DIR is set).
#include "emoji_panel_fixture.h"

#include "screens/conversation/emoji_dock_panel.h"
#include "store/emoji_recents.h"
#include "ui/emoji_cells.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace composertest {
namespace {

// Opens a new composer for every mix of language, brightness and window size, and takes three
// pictures of its emoji panel at different scroll positions. Sign-in, the custom set and the
// recent emoji are prepared once before the loops. Pictures arrive through the media pipeline, so
// a pass waits for them before the first shot. The file name carries the mix, as in
// emoji_panel_ru_light_recent_1280x720.
class EmojiPanelRenderTest : public EmojiPanelFixture {
protected:
    // The check for cells comes first because all_of is true for an empty list, which would end
    // the wait before the custom cells exist. Any state other than loading counts as settled.
    bool picturesShown() const {
        const auto cells = area->emojiPanel()->findChildren<zuno::CustomEmojiCell*>();
        return !cells.isEmpty() && std::all_of(cells.begin(), cells.end(), [](auto* c) {
            return c->thumb()->state() != zuno::EmojiThumb::State::loading;
        });
    }
    // Scrolls so that `target` is at the top of the panel's list (a null one: the top).
    void scrollTo(QWidget* target) {
        QScrollArea* scroll = area->emojiPanel()->scrollArea();
        // Mapped to the scrolled content and not to the viewport, so the result does not depend on
        // the current scroll position.
        const int y = target ? target->mapTo(scroll->widget(), QPoint()).y() : 0;
        // The scroll bar limits the value to its range, so a target near the end may stop short of
        // the top.
        scroll->verticalScrollBar()->setValue(y);
        processQueuedEvents();
    }
};

TEST_F(EmojiPanelRenderTest, OpenAtEachSection) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    ownSet(QStringLiteral("Колобки"), 8);
    for (const char* e : {"🎉", "👍", "😂", "❤️", "🔥", "🙂"})
        runTask(zuno::EmojiRecents::I().record(QString::fromUtf8(e)));
    // Signs in and attaches the media once here instead of through openWithMedia, which would do
    // both again for each window.
    signIn();
    media = std::make_unique<zuno::ReceivedMedia>(*session);
    session->setAttachmentMedia(media.get());

    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            const QString tag = QStringLiteral("emoji_panel_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{800, 600}}) {
                const QString size = QStringLiteral("_%1x%2").arg(w).arg(h);
                open(0, w, h);
                input()->setValue(QStringLiteral("Смотри, что нашла 🙂"), {});
                area->toggleEmojiPanel();
                ASSERT_TRUE(waitUntil([&] { return area->emojiPanel()->setsLoaded() && picturesShown(); }));
                processQueuedEvents();
                testsupport::renderPng(window.get(), tag + QStringLiteral("recent") + size, w, h);

                const auto labels = area->emojiPanel()->findChildren<zuno::EmojiSectionLabel*>();
                // The fifth label needs at least five to exist; with fewer, the null target
                // scrolls back to the top.
                scrollTo(labels.size() > 4 ? labels[4] : nullptr); // a group in the middle
                testsupport::renderPng(window.get(), tag + QStringLiteral("builtin") + size, w, h);

                scrollTo(area->emojiPanel()->findChild<QWidget*>(QStringLiteral("emojiCustomSets")));
                testsupport::renderPng(window.get(), tag + QStringLiteral("custom") + size, w, h);
                window.reset();
                processQueuedEvents();
            }
        }
    }
    // Puts the light theme back, since the last pass leaves the dark one applied.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace composertest
