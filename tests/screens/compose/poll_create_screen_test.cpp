// The poll creation page against the loopback service: what it opens with,
// editing options and marks, creating a quiz that every member then has, and
// what a slow, failed or offline create shows; and pictures to look at.
#include "screens/compose/poll_create_page.h"
#include "screens/compose/poll_create_screen.h"
#include "screens/compose/poll_create_widgets.h"

#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"

#include "screens/account/account_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::processQueuedEvents;
using testsupport::Reply;
using testsupport::waitUntil;
using Body = v1::Envelope;

// The tests work the page as a user would: they find widgets by object name, type, click, and then
// compare the form, the labels and the requests the loopback service has recorded. The fixture
// creates the group first, and open() signs bob in and shows the page for that group. Replies held
// back by a delay arrive when a test advances the clock, so the state between click and answer can
// be examined. Once the page has closed, checks go through the navigator, the service or the
// session, because a popped page is deleted.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

class PollCreateScreenTest : public AccountFixture {
protected:
    PollCreateScreenTest() { group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, s("Team")); }

    // Sign-in comes first because the page is built on *session. The returned pointer is also kept
    // in page, a bare pointer that dangles once the navigator has deleted the popped page.
    PollCreateScreen* open(int width = 1280, int height = 720) {
        signIn("bob");
        page = show(new PollCreateScreen(*session, group), width, height);
        return page;
    }
    // Rows are numbered from 1 in object names, so n("pollOption-", 2) gives "pollOption-2". The
    // form and the request count options from 0, which is why row 2 appears as index 1 in
    // correct().
    QString n(const char* name, int i) const { return QLatin1String(name) + QString::number(i); }
    kit::TextField* option(int i) const { return find<kit::TextField>(n("pollOption-", i)); }
    QPushButton* createButton() const { return find<QPushButton>(QStringLiteral("pollCreate")); }
    // The cast is unchecked and relies on the page making its create button a kit::Button; the
    // tests need that type for isBusy().
    kit::Button* create() const { return static_cast<kit::Button*>(createButton()); }
    // Text goes in at the cursor and replaces only what is selected, so a test that wants a new
    // question calls selectAll() first. A failed ASSERT here leaves just this helper, and the
    // calling test runs on.
    void typeQuestion(const QString& text) {
        auto* editor = find<QPlainTextEdit>(QStringLiteral("pollQuestionEditor"));
        ASSERT_TRUE(editor);
        editor->setFocus();
        editor->insertPlainText(text); // as typed or pasted: keyClicks knows only ASCII
    }
    // The old text is selected first, so the new one replaces it instead of being appended. An
    // empty text becomes a Delete key on that selection.
    void typeOption(int i, const QString& text) {
        auto* editor = find<QLineEdit>(n("pollOptionEditor-", i));
        ASSERT_TRUE(editor) << i;
        editor->setFocus();
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            editor->insert(text);
    }
    // Clicks the switch inside the named row, so "pollQuiz" leads to "pollQuizSwitch". It toggles
    // and does not set: a second call turns the switch back. Queued events run afterwards so that
    // the rows have adapted before the next check.
    void flip(const char* row) {
        auto* toggle = find<kit::Switch>(QLatin1String(row) + QStringLiteral("Switch"));
        ASSERT_TRUE(toggle) << row;
        QTest::mouseClick(toggle, Qt::LeftButton);
        processQueuedEvents();
    }
    // Looks one row past the limit of ten: an eleventh row would make the count 11 and fail the
    // test instead of going unnoticed.
    int shownRows() const {
        int count = 0;
        for (int i = 1; i <= 11; ++i)
            count += option(i) != nullptr;
        return count;
    }
    // Depth 1 means that only the root page is left under the navigator.
    bool closed() const { return nav->depth() == 1; }
    // Gathers the poll results among the updates the service holds for one account, in their order
    // there. They are copies, so callers may keep them while more updates come in.
    std::vector<v1::PollResults> pollsTold(qint64 account) const {
        std::vector<v1::PollResults> out;
        for (const auto& u : service.updates(account))
            if (u.kind() == v1::UPDATE_KIND_POLL)
                out.push_back(u.poll_results());
        return out;
    }
    // The least that turns the create button on: a question and two different options, with no
    // setting touched.
    void fillSimple() {
        typeQuestion(s("Куда едем?"));
        typeOption(1, s("Море"));
        typeOption(2, s("Горы"));
    }

    qint64 group = 0;
    // Null until open() runs; the opener test never calls it and goes through nav instead.
    PollCreateScreen* page = nullptr;
};

TEST_F(PollCreateScreenTest, OpensEmptyWithTwoOptionsAndTheButtonOff) {
    // Set before the page is built, since the title and labels below are compared as English text.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open();
    EXPECT_EQ(page->appBar()->title(), s("New poll"));
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(option(1)->label(), s("Option 1"));
    EXPECT_EQ(option(2)->label(), s("Option 2"));
    EXPECT_FALSE(find(n("pollOptionRemove-", 1))) << "two options cannot shrink";
    EXPECT_FALSE(find(n("pollOptionMark-", 1))) << "marks only in a quiz";
    EXPECT_TRUE(find(QStringLiteral("pollAddOption")));
    EXPECT_TRUE(find(QStringLiteral("pollExpiry-none"))->isChecked());
    for (const char* other : {"pollExpiry-600", "pollExpiry-3600", "pollExpiry-86400", "pollExpiry-604800"})
        EXPECT_FALSE(find(QLatin1String(other))->isChecked()) << other;
    for (const char* row : {"pollAnonymousSwitch", "pollMultipleSwitch", "pollSuggestionsSwitch", "pollQuizSwitch"})
        EXPECT_FALSE(find(QLatin1String(row))->isChecked()) << row;
    EXPECT_FALSE(createButton()->isEnabled());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("pollError")));

    auto* question = find<kit::MultiLineField>(QStringLiteral("pollQuestion"));
    // Focus is moved to an option first, because the question's placeholder depends on focus:
    // "Question" without it, the longer hint with it while the field is empty, and nothing once a
    // character is typed.
    find<QLineEdit>(n("pollOptionEditor-", 1))->setFocus();
    processQueuedEvents();
    EXPECT_EQ(question->placeholderText(), s("Question"));
    question->editor()->setFocus();
    processQueuedEvents();
    EXPECT_EQ(question->placeholderText(), s("Ask a question")) << "the hint while focused and empty";
    QTest::keyClicks(question->editor(), s("Q"));
    EXPECT_EQ(question->placeholderText(), QString());
}

TEST_F(PollCreateScreenTest, TheButtonFollowsTheRulesAsTheUserTypes) {
    open();
    typeQuestion(s("Куда?"));
    EXPECT_FALSE(createButton()->isEnabled());
    typeOption(1, s("Yes"));
    typeOption(2, s("Yes "));
    EXPECT_FALSE(createButton()->isEnabled()) << "duplicates after trimming";
    // Only surrounding spaces are ignored when options are compared: "Yes" and "Yes " clash, "Yes"
    // and "yes" are two options.
    typeOption(2, s("yes"));
    EXPECT_TRUE(createButton()->isEnabled()) << "case counts";

    // Typing or pasting stops at the limits of user-perceived characters.
    typeOption(1, QString(120, u'a'));
    EXPECT_EQ(option(1)->text().size(), 100);
    auto* question = find<kit::MultiLineField>(QStringLiteral("pollQuestion"));
    question->editor()->selectAll();
    question->editor()->insertPlainText(QString(300, u'q'));
    EXPECT_EQ(question->text().size(), 256);
    // Both texts now sit exactly on their limits, 100 and 256, and the button is on, so the limits
    // are inclusive.
    EXPECT_TRUE(createButton()->isEnabled());
    // 200 emoji fit the field, but count 400 toward the question's limit.
    question->editor()->selectAll();
    // One such emoji is two UTF-16 units. The field counts 200 characters, under 256, and cuts
    // nothing, while the button's rule counts 400 units, over 256, and stays off. Text that fits
    // the field can therefore still block the create.
    question->editor()->insertPlainText(s("😀").repeated(200));
    EXPECT_EQ(question->text().size(), 400);
    EXPECT_FALSE(createButton()->isEnabled());
}

TEST_F(PollCreateScreenTest, OptionsGrowToTenAndShrinkToTwoWithTheirMarks) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open();
    for (int i = 3; i <= 10; ++i) {
        ASSERT_TRUE(press(QStringLiteral("pollAddOption"))) << i;
        EXPECT_EQ(shownRows(), i);
    }
    EXPECT_FALSE(find(QStringLiteral("pollAddOption"))) << "ten is the most";
    // The keyboard goes through the rows in order, also those added later, and on to the switches.
    find<QLineEdit>(n("pollOptionEditor-", 9))->setFocus();
    // Without a quiz a row has two stops, its editor and its remove button. From editor 9 the keys
    // lead to remove 9, editor 10, remove 10 and then the anonymous row, as the add button is gone
    // at ten rows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(n("pollOptionRemove-", 9)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(n("pollOptionEditor-", 10)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(QStringLiteral("pollAnonymous")));
    EXPECT_TRUE(find(n("pollOptionRemove-", 10)));
    for (int i = 1; i <= 3; ++i)
        typeOption(i, QStringLiteral("o%1").arg(i));

    // Marks exist only in a quiz, so it has to be on before a row can be marked.
    flip("pollQuiz");
    ASSERT_TRUE(press(n("pollOptionMark-", 3)));
    EXPECT_EQ(option(3)->label(), s("Option 3 — correct"));
    EXPECT_EQ(find(n("pollOptionMark-", 3))->toolTip(), s("Correct answer (clear)"));
    EXPECT_EQ(find(n("pollOptionMark-", 1))->toolTip(), s("Mark as correct"));

    // Removing the first option: the third becomes the second and stays marked.
    ASSERT_TRUE(press(n("pollOptionRemove-", 1)));
    processQueuedEvents();
    EXPECT_EQ(shownRows(), 9);
    EXPECT_EQ(option(1)->text(), s("o2"));
    EXPECT_EQ(option(2)->text(), s("o3"));
    EXPECT_EQ(option(2)->label(), s("Option 2 — correct"));
    // The mark belongs to the option and not to the position: "o3" was row 3, index 2, and after
    // the first row goes it is row 2, index 1.
    EXPECT_EQ(page->form().correct(), QList<int>({1}));
    EXPECT_TRUE(find(QStringLiteral("pollAddOption")));

    // Removes the last row each time, from nine down to two, so "o2" and "o3" remain in front. If
    // a remove button were missing, the ASSERT would leave the test and the loop could not run
    // forever.
    while (shownRows() > 2)
        ASSERT_TRUE(press(n("pollOptionRemove-", shownRows())));
    processQueuedEvents();
    EXPECT_FALSE(find(n("pollOptionRemove-", 1)));
    EXPECT_FALSE(find(n("pollOptionRemove-", 2)));
    EXPECT_EQ(option(2)->text(), s("o3"));
}

TEST_F(PollCreateScreenTest, TheQuizTakesOneAnswerAndNeedsItsMarksFilled) {
    open();
    fillSimple();
    // Several answers are switched on first to show that turning the quiz on takes them off again
    // and disables the row while the quiz lasts.
    flip("pollMultiple");
    EXPECT_TRUE(page->form().multiple());
    flip("pollQuiz");
    EXPECT_FALSE(page->form().multiple());
    EXPECT_FALSE(find(QStringLiteral("pollMultipleSwitch"))->isChecked());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("pollMultiple"))->isEnabled());
    EXPECT_FALSE(createButton()->isEnabled()) << "no answer marked";

    ASSERT_TRUE(press(n("pollOptionMark-", 2)));
    EXPECT_TRUE(createButton()->isEnabled());
    typeOption(2, QString());
    EXPECT_FALSE(createButton()->isEnabled()) << "the marked option is empty";
    typeOption(2, s("Горы"));
    EXPECT_TRUE(createButton()->isEnabled());

    // Leaving the quiz drops the marks and frees the row for several answers, but does not bring
    // back the earlier choice.
    flip("pollQuiz");
    EXPECT_FALSE(find(n("pollOptionMark-", 1))) << "marks go with the quiz";
    EXPECT_TRUE(page->form().correct().isEmpty());
    EXPECT_FALSE(page->form().multiple()) << "stays off until switched on again";
    EXPECT_TRUE(find<QWidget>(QStringLiteral("pollMultiple"))->isEnabled());
}

TEST_F(PollCreateScreenTest, AQuizWithEverySettingReachesTheServerAndEveryMember) {
    open();
    // The leading spaces here and those around the third option must be gone from the request. Row
    // 2 is left empty on purpose, between filled rows.
    typeQuestion(s("  Где отдохнуть?"));
    typeOption(1, s("Море"));
    ASSERT_TRUE(press(QStringLiteral("pollAddOption")));
    ASSERT_TRUE(press(QStringLiteral("pollAddOption")));
    typeOption(3, s(" Горы "));
    typeOption(4, s("Дача"));
    flip("pollAnonymous");
    flip("pollSuggestions");
    flip("pollQuiz");
    // Marked last row first, yet the request lists the indexes in ascending order.
    ASSERT_TRUE(press(n("pollOptionMark-", 4)));
    ASSERT_TRUE(press(n("pollOptionMark-", 1)));
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-86400")));
    EXPECT_TRUE(find(QStringLiteral("pollExpiry-86400"))->isChecked());
    EXPECT_FALSE(find(QStringLiteral("pollExpiry-none"))->isChecked());
    ASSERT_TRUE(createButton()->isEnabled());

    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    const auto sent = requests(Body::kCreatePoll);
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent.front().create_poll();
    EXPECT_EQ(r.chat_id(), group);
    EXPECT_EQ(r.question(), "Где отдохнуть?");
    ASSERT_EQ(r.options_size(), 3) << "the empty second field is left out";
    EXPECT_EQ(r.options(1), "Горы");
    // Leaving out empty row 2 renumbers the rest: rows 1, 3 and 4 become 0, 1 and 2, so the marks
    // on rows 1 and 4 are sent as 0 and 2. Sending the row positions 0 and 3 would point past the
    // three options.
    EXPECT_EQ(std::vector<int>(r.correct_idx().begin(), r.correct_idx().end()), (std::vector<int>{0, 2}));
    EXPECT_TRUE(r.anonymous() && r.quiz() && r.suggest_options());
    EXPECT_FALSE(r.multiple());
    EXPECT_EQ(r.duration_seconds(), 86400);

    const auto annas = pollsTold(anna);
    ASSERT_EQ(annas.size(), 1u);
    EXPECT_EQ(annas.front().question(), "Где отдохнуть?");
    EXPECT_TRUE(annas.front().has_expires_at());
    EXPECT_EQ(annas.front().correct_idx_size(), 0) << "hidden until she answers";
    // The poll reaches bob's own session asynchronously, hence the wait. Anna's update supplies
    // the sequence number, which is the same for both members of the group.
    ASSERT_TRUE(waitUntil([&] { return session->pollResultsOf(group, annas.front().seq()) != nullptr; }))
        << "the creator's session has the poll";
}

TEST_F(PollCreateScreenTest, ChoosingNoExpiryAgainSendsNone) {
    open();
    fillSimple();
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-86400")));
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-none")));
    EXPECT_TRUE(find(QStringLiteral("pollExpiry-none"))->isChecked());
    // Choosing the chosen chip again keeps it chosen.
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-none")));
    EXPECT_TRUE(find(QStringLiteral("pollExpiry-none"))->isChecked());
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    // No expiry means that the field is absent from the request, not that it is sent as zero.
    EXPECT_FALSE(requests(Body::kCreatePoll).front().create_poll().has_duration_seconds());
}

TEST_F(PollCreateScreenTest, WhileCreatingTheButtonSpinsAndASecondPressSendsNothing) {
    open();
    fillSimple();
    service.setReplyDelay(Body::kCreatePoll, std::chrono::milliseconds(1000));
    QTest::mouseClick(createButton(), Qt::LeftButton);
    // Waits until the service has the request, with its reply still held by the clock, so the
    // checks below see the page in mid-create.
    ASSERT_TRUE(waitUntil([&] { return requests(Body::kCreatePoll).size() == 1; }));
    EXPECT_TRUE(page->sending());
    EXPECT_TRUE(create()->isBusy());
    EXPECT_FALSE(createButton()->isEnabled());
    // Calls send() directly, past the disabled button, and then clicks the button too: neither way
    // may produce a second request.
    testsupport::runTask(page->send());
    QTest::mouseClick(createButton(), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(requests(Body::kCreatePoll).size(), 1u);
    clock->advance(1000);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(service.messages(group).back().kind(), v1::MESSAGE_KIND_POLL);
}

TEST_F(PollCreateScreenTest, AFailureIsShownAboveTheButtonAndEverythingStays) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    open();
    fillSimple();
    flip("pollAnonymous");
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-600")));
    // The fault strikes once, so the retry below succeeds. Its own text, "db down", must not reach
    // the user; the label shows a translated message for the error code.
    service.setFault(Body::kCreatePoll, {Reply::error(v1::ERROR_CODE_INTERNAL, s("db down")), 1});
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_FALSE(closed());
    auto* error = find<QLabel>(QStringLiteral("pollError"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), s("The service is temporarily unavailable, try again later"));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(createButton()->isEnabled());
    EXPECT_FALSE(create()->isBusy());
    EXPECT_EQ(find<kit::MultiLineField>(QStringLiteral("pollQuestion"))->text(), s("Куда едем?"));
    EXPECT_EQ(option(2)->text(), s("Горы"));
    EXPECT_TRUE(find(QStringLiteral("pollAnonymousSwitch"))->isChecked());
    EXPECT_TRUE(find(QStringLiteral("pollExpiry-600"))->isChecked());

    {
        // The same label object is read again without a new attempt, so the page has to
        // retranslate an error already on show.
        testsupport::ScopedLocale ru(QStringLiteral("ru"));
        EXPECT_EQ(error->text(), s("Сервис временно недоступен, попробуйте позже")) << "follows the language";
    }

    // Another try goes through and clears the error first.
    service.setReplyDelay(Body::kCreatePoll, std::chrono::milliseconds(500), 1);
    QTest::mouseClick(createButton(), Qt::LeftButton);
    processQueuedEvents();
    // The delayed reply keeps the second attempt open here, which proves that the error goes when
    // a new attempt starts and not when it succeeds. The label is gone too, so the error pointer
    // must not be used from here on.
    EXPECT_FALSE(page->errorText());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("pollError")));
    ASSERT_TRUE(waitUntil([&] { return requests(Body::kCreatePoll).size() == 2; }));
    clock->advance(500);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_TRUE(requests(Body::kCreatePoll).back().create_poll().anonymous());
}

TEST_F(PollCreateScreenTest, OfflineTheCreateSaysTheServiceIsUnavailable) {
    open();
    fillSimple();
    // Listening stops before the sockets close; in the other order the session could reconnect at
    // once and the create would go through.
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(page->errorText(), L::errServiceUnavailable());
    EXPECT_TRUE(requests(Body::kCreatePoll).empty());
    EXPECT_TRUE(createButton()->isEnabled());
}

TEST_F(PollCreateScreenTest, ACreateThatEndsAfterThePageClosedChangesNothing) {
    open();
    fillSimple();
    service.setReplyDelay(Body::kCreatePoll, std::chrono::milliseconds(1000));
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return requests(Body::kCreatePoll).size() == 1; }));
    // The QPointer turns null when the page is destroyed, which the bare page pointer cannot show.
    QPointer<QObject> watched(page);
    nav->pop();
    processQueuedEvents();
    EXPECT_FALSE(watched) << "popped pages are deleted";
    auto* root = nav->top();
    clock->advance(1000);
    // The service still creates the poll although its page is gone. The late answer must then
    // neither touch the deleted page nor pop whatever is on top.
    ASSERT_TRUE(waitUntil([&] { return service.messages(group).size() == 1; }));
    processQueuedEvents();
    EXPECT_EQ(nav->top(), root) << "nothing else is popped";
}

TEST_F(PollCreateScreenTest, TheOpenerPushesThePageAndCompletesWhenItCloses) {
    signIn("bob");
    // The navigator is set up by hand because the opener does the pushing itself; open() would
    // already have put a page there.
    nav = std::make_unique<kit::Navigator>();
    nav->setRoot(new QWidget);
    nav->resize(1280, 720);
    nav->show();
    auto opening = openPollCreateScreen(nav->top(), *session, group);
    processQueuedEvents();
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_TRUE(qobject_cast<PollCreateScreen*>(nav->top()));
    EXPECT_FALSE(opening.isReady());
    nav->pop();
    processQueuedEvents();
    EXPECT_TRUE(opening.isReady());
}

// Pictures for a person to look at (ZUNO_RENDER_DIR).
TEST_F(PollCreateScreenTest, RendersThePageForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    // Moves the pointer far from the window so that no widget is drawn as hovered.
    QCursor::setPos(QPoint(4000, 4000));
    open();
    // Saves eight pictures of the current state: two themes, two languages and two sizes, named
    // like "poll_empty_light_en_1280x720". Without bottom the scroll position stays as it was.
    const auto renderAll = [&](const QString& name, bool bottom = false) {
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {s("en"), s("ru")}) {
                testsupport::ScopedLocale locale(lang);
                const QString dark = brightness == kit::Brightness::dark ? s("dark") : s("light");
                for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                    nav->resize(size);
                    processQueuedEvents();
                    if (bottom) { // where the button and the error are
                        // The maximum is read after the resize events have run, since each size
                        // and language gives the list another scroll range.
                        auto* bar = nav->findChild<QScrollArea*>(QStringLiteral("pollCreateList"))->verticalScrollBar();
                        bar->setValue(bar->maximum());
                    }
                    testsupport::renderPng(nav.get(),
                                           QStringLiteral("poll_%1_%2_%3_%4x%5")
                                               .arg(name, dark, lang)
                                               .arg(size.width())
                                               .arg(size.height()),
                                           size.width(), size.height());
                }
            }
        }
        // Puts the light theme back, as the loop ends on the dark one.
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    };
    renderAll(s("empty"));

    // Each rule that keeps the button off: a blank question, one option, duplicates, a quiz without a mark.
    typeOption(1, s("Море"));
    renderAll(s("rule_question"), true);
    typeQuestion(s("Куда едем летом всей компанией, если отпуск у всех совпадает только в июле?"));
    renderAll(s("rule_one_option"), true);
    typeOption(2, s("Море"));
    renderAll(s("rule_duplicates"), true);

    typeOption(2, s("Горы"));
    ASSERT_TRUE(press(QStringLiteral("pollAddOption")));
    typeOption(3, s("Дача у бабушки"));
    flip("pollAnonymous");
    flip("pollQuiz");
    renderAll(s("rule_quiz_unmarked"), true);
    ASSERT_TRUE(press(n("pollOptionMark-", 2)));
    ASSERT_TRUE(press(QStringLiteral("pollExpiry-86400")));
    find<QPlainTextEdit>(QStringLiteral("pollQuestionEditor"))->setFocus();
    renderAll(s("filled_quiz"));

    service.setFault(Body::kCreatePoll, {Reply::error(v1::ERROR_CODE_INTERNAL, s("db down")), 1});
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    renderAll(s("failed"), true);

    // The clock is not advanced after this, so the page stays busy while all its pictures are
    // taken.
    service.setReplyDelay(Body::kCreatePoll, std::chrono::milliseconds(1000), 1);
    QTest::mouseClick(createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->sending(); }));
    renderAll(s("busy"), true);
}

} // namespace
