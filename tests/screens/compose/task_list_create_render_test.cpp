// Pictures of the task list creation page in each of its states, light and
// dark, Russian and English, at both window sizes (written when
// ZUNO_RENDER_DIR is set).
#include "task_list_create_fixture.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <chrono>

namespace tasklisttest {
namespace {

using namespace std::chrono_literals;

// One test carries a single session through four passes, ru and en by light and dark. Each pass
// takes one page from empty to busy, then a second page into the failed state, so every picture
// depends on what the steps before it left in the fields.
class TaskListCreateRenderTest : public TaskListCreateFixture {
protected:
    // Pending layout and repaint work is run before the picture is taken. The window then goes
    // back to 1280x720, so the next state starts from the same size whatever size was rendered
    // last.
    void shoot(const QString& name) {
        processQueuedEvents();
        testsupport::renderPngSizes(nav.get(), name);
        nav->resize(1280, 720);
        processQueuedEvents();
    }
};

TEST_F(TaskListCreateRenderTest, EveryState) {
    // The check comes before the sign-in, so a run without the variable skips the whole walk.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to write the pictures";
    signIn("ann");
    for (const char* language : {"ru", "en"}) {
        testsupport::ScopedLocale locale{QString::fromLatin1(language)};
        // The QByteArray compares the characters; comparing the bare pointer with a literal would
        // compare addresses.
        const bool ru = QByteArray(language) == "ru";
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            // The theme is set before open(), so the page is built under it.
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            // For Russian and light this gives "tasklist_ru_light_", and the first picture is
            // named "tasklist_ru_light_empty".
            const QString tag = QStringLiteral("tasklist_%1_%2_")
                                    .arg(QString::fromLatin1(language),
                                         brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                             : QStringLiteral("light"));
            open(group);
            shoot(tag + QStringLiteral("empty"));

            // Focused empty title: the label floats, the hint shows.
            page->titleField()->editor()->setFocus(Qt::MouseFocusReason);
            shoot(tag + QStringLiteral("title_focused"));

            // Blanks only: no title, so the button stays off.
            type(page->titleField(), QStringLiteral("   "));
            // A filled task does not make up for the missing title, so the picture still has the
            // button off.
            type(task(0), ru ? QStringLiteral("Собрать сборку") : QStringLiteral("Build the release"));
            shoot(tag + QStringLiteral("invalid_blank_title"));

            // Filled, with a long title on two lines and a task on three.
            page->titleField()->setText(ru ? QStringLiteral("Подготовка релиза 2.4: проверить всё, что "
                                                            "касается миграции базы и нового экрана настроек")
                                           : QStringLiteral("Release 2.4 preparation: check everything about the "
                                                            "database migration and the new settings screen"));
            task(0)->setText(ru ? QStringLiteral("Собрать сборку") : QStringLiteral("Build the release"));
            task(1)->setText(ru ? QStringLiteral("Прогнать тесты на Windows 10 и 11, затем на старых машинах "
                                                 "отдела продаж, записать все найденные ошибки в трекер и "
                                                 "назначить ответственных до пятницы")
                                : QStringLiteral("Run the tests on Windows 10 and 11, then on the sales team's old "
                                                 "machines, file every bug found in the tracker and assign owners "
                                                 "before Friday"));
            // The page opens with two rows, so task(2) exists only after this call.
            page->addTask();
            task(2)->setText(ru ? QStringLiteral("Написать заметки к выпуску") : QStringLiteral("Write release notes"));
            shoot(tag + QStringLiteral("filled"));

            // The title at its limit: the counter is full.
            page->titleField()->setText(QString(250, u'x'));
            shoot(tag + QStringLiteral("title_at_limit"));
            // A short title goes back in, so the busy picture does not show the one at the limit.
            page->titleField()->setText(ru ? QStringLiteral("Подготовка релиза") : QStringLiteral("Release preparation"));

            // Busy: the create waits for the server.
            service.setReplyDelay(Body::kCreateTaskList, 1000ms, 1);
            create();
            // Taken while the answer is still held back: the clock has not moved since the create,
            // so the page cannot have closed yet.
            shoot(tag + QStringLiteral("busy"));
            // The delay was set to 1000 ms, and moving the test's clock by the same amount lets
            // the answer out.
            clock->advance(1000);
            ASSERT_TRUE(waitUntil([&] { return closed(); }));

            // A failed create: offline.
            open(group);
            type(page->titleField(), ru ? QStringLiteral("Переезд") : QStringLiteral("Moving"));
            type(task(0), ru ? QStringLiteral("Коробки") : QStringLiteral("Boxes"));
            // The connection goes after the fields are filled and before the create, so it is the
            // create that fails.
            dropConnection();
            create();
            ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
            shoot(tag + QStringLiteral("error"));
            // The next pass needs the server again, because its busy state ends with a create that
            // succeeds.
            reconnect();
        }
    }
}

} // namespace
} // namespace tasklisttest
