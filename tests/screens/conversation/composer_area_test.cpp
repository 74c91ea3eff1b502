// The composer area against the loopback service: Enter sends through the
// durable outbox, Shift+Enter breaks the line, Up edits the last own message,
// Escape leaves a reply or edit, drafts come back, and failures keep the draft.
#include "composer_fixture.h"

#include "core/preferences.h"
#include "domain/formatting.h"
#include "domain/message_rules.h"
#include "l10n/l10n.h"
#include "protocol/connection.h"

#include "support/file_size_limit.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace composertest {
namespace {

using namespace std::chrono_literals;
using Body = v1::Envelope;

// Drives a real composer widget with key presses, clicks and direct calls to send, then compares
// three places: the messages the loopback service stored, the text and bars the composer shows,
// and the draft the session holds. Opening the composer signs in when there is no session yet, and
// the fixture shares widget, session and drafts with the test bodies. Sending is asynchronous, so
// a test waits for the service's list first and for the cleared input after it. Delays pass by
// advancing the manual clock.
v1::Entity entity(const char* type, quint32 offset, quint32 length) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(offset);
    e.set_length(length);
    return e;
}

class ComposerAreaTest : public ComposerFixture {};

TEST_F(ComposerAreaTest, EnterSendsTheTrimmedTextAndShiftEnterBreaksTheLine) {
    open();
    // A spy counts emissions from its construction on, so it is set up before the first key.
    QSignalSpy sent(area, &zuno::ComposerArea::sent);
    EXPECT_FALSE(child<QToolButton>("composerSend")->isEnabled()) << "nothing to send yet";
    type(QStringLiteral("  Привет"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("second line  "));
    EXPECT_EQ(input()->text(), "  Привет\nsecond line  ");
    EXPECT_TRUE(serverMessages().isEmpty()) << "Shift+Enter only breaks the line";
    EXPECT_TRUE(child<QToolButton>("composerSend")->isEnabled());

    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    // The two blanks at each end are gone, while the line break between the words is kept.
    EXPECT_EQ(serverMessages()[0].text(), "Привет\nsecond line");
    ASSERT_TRUE(waitUntil([&] { return input()->text().isEmpty(); })) << "the sent draft is cleared";
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(drafts().state(privateChat).draft, std::nullopt);

    // Blanks alone are not a message.
    type(QStringLiteral("   "));
    key(Qt::Key_Return);
    // No change is expected, so there is nothing to wait for. Running the queued events gives a
    // mistaken send the chance to show before the count is checked.
    processQueuedEvents();
    EXPECT_EQ(serverMessages().size(), 1);
    EXPECT_EQ(input()->text(), "   ");
}

TEST_F(ComposerAreaTest, TheFocusedSendButtonSendsOnEnterAsOnSpace) {
    open();
    auto* send = child<QToolButton>("composerSend");
    int expected = 0;
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        type(QStringLiteral("by keyboard"));
        // The button is disabled while the input is empty, and a disabled widget cannot take
        // focus. The text therefore has to be typed first in each round.
        send->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(send->hasFocus());
        QTest::keyClick(send, pressed);
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == expected; })) << "key " << int(pressed);
        // The next round must start from an empty input, or its text would join what is left of
        // this one.
        ASSERT_TRUE(waitUntil([&] { return input()->text().isEmpty(); }));
    }
}

TEST_F(ComposerAreaTest, FormattingGoesOutFittedToTheTrimmedText) {
    open();
    // Bold covers units 2 to 7, which is "hello". Cutting two leading blanks moves it to offset 0
    // with length 5. Italic covers units 0 to 2, which are the blanks that are cut, so nothing of
    // it remains.
    input()->setValue(QStringLiteral("  hello  "), {entity("bold", 2, 5), entity("italic", 0, 2)});
    runTask(area->send());
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    const auto m = serverMessages()[0];
    EXPECT_EQ(m.text(), "hello");
    ASSERT_EQ(m.entities_size(), 1) << "the italic over the blanks is dropped";
    EXPECT_EQ(m.entities(0).type(), "bold");
    EXPECT_EQ(m.entities(0).offset(), 0u);
    EXPECT_EQ(m.entities(0).length(), 5u);
}

TEST_F(ComposerAreaTest, ADoublePressOfTheSameDraftSendsOnce) {
    open();
    type(QStringLiteral("only once"));
    // All three requests are issued before the test waits for one of them, so they compete for the
    // same draft. Waiting for the first here would clear the draft and leave the others nothing to
    // send.
    auto first = area->send();
    auto second = area->send();
    QTest::mouseClick(child<QToolButton>("composerSend"), Qt::LeftButton);
    runTask(std::move(first));
    runTask(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    // One stored message does not yet rule out a late duplicate, so another second passes before
    // the count is read again.
    clock->advance(1000);
    processQueuedEvents();
    EXPECT_EQ(serverMessages().size(), 1);
}

TEST_F(ComposerAreaTest, UpEditsTheLastOwnMessageAndEnterSavesIt) {
    open();
    const qint64 seq = ownMessage(QStringLiteral("first version"));
    post(privateChat, anna, QStringLiteral("Anna's reply"));
    // The later message must have reached the session before Up is pressed. Otherwise the own
    // message would simply be the last one, and skipping over a foreign message would go untested.
    ASSERT_TRUE(waitUntil([&] { return session->messagesOf(privateChat).size() == 2; }));
    key(Qt::Key_Up);
    ASSERT_EQ(area->editingSeq(), seq) << "Anna's later message is not mine";
    EXPECT_TRUE(visible("composerEditBar"));
    EXPECT_EQ(input()->text(), "first version");
    EXPECT_EQ(drafts().state(privateChat).draft->editing_seq(), seq) << "the edit is a draft too";

    // Typing replaces the selection. Without it the new words would be added to the loaded first
    // version.
    input()->selectAll();
    type(QStringLiteral("second version"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return serverMessages()[0].text() == "second version"; }));
    // The service can hold the new text before its answer is back at the composer, so the end of
    // edit mode needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !area->editingSeq(); })) << "edit mode ends with the cleared draft";
    EXPECT_FALSE(visible("composerEditBar"));
    EXPECT_EQ(input()->text(), "");
    EXPECT_EQ(serverMessages().size(), 2) << "an edit sends no new message";
}

TEST_F(ComposerAreaTest, AFailedEditShowsWhyAndKeepsTheEditAndItsText) {
    open();
    const qint64 seq = ownMessage(QStringLiteral("original"));
    area->startEdit(seq);
    input()->selectAll();
    type(QStringLiteral("changed offline"));
    service.endpoint().stopListening(); // the session drops offline
    // The session needs a moment to notice the lost connection. Sending earlier could still start
    // in the online state and test something else.
    ASSERT_TRUE(waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    runTask(area->send());
    EXPECT_EQ(area->errorText(), zuno::L::errServiceUnavailable());
    EXPECT_TRUE(visible("composerError"));
    EXPECT_EQ(area->editingSeq(), seq);
    EXPECT_EQ(input()->text(), "changed offline");
    // This list is read from the service object in the same process, so it needs no connection.
    EXPECT_EQ(serverMessages()[0].text(), "original");

    // Escape leaves the edit with its text.
    key(Qt::Key_Escape);
    EXPECT_FALSE(area->editingSeq());
    EXPECT_EQ(input()->text(), "");
    EXPECT_EQ(drafts().state(privateChat).draft, std::nullopt);
}

TEST_F(ComposerAreaTest, ATextPastTheLengthLimitIsRefusedWithTheLimitAndKept) {
    open();
    // One character over the limit: the letters fill it exactly and the "!" exceeds it. The letter
    // takes two bytes in UTF-8, so a limit counted in bytes would also refuse the shortened text
    // below.
    const QString over = QString(zuno::maxMessageTextLength, u'я') + u'!';
    input()->setValue(over, {});
    runTask(area->send());
    EXPECT_EQ(area->errorText(), zuno::L::theMessageIsTooLong(zuno::maxMessageTextLength));
    EXPECT_TRUE(visible("composerError"));
    EXPECT_EQ(input()->text(), over) << "the text stays to be shortened";
    EXPECT_TRUE(serverMessages().isEmpty());

    // Shortened to the limit, it goes out.
    input()->setValue(over.chopped(1), {});
    runTask(area->send());
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 1; }));
    // Both sides are UTF-8 byte counts, twice the character limit here because each letter takes
    // two bytes.
    EXPECT_EQ(serverMessages()[0].text().size(), over.chopped(1).toStdString().size());
}

// A full disk or a store that may not be written refuses the message: the user
// reads that it is this device's storage (not the service), the text stays to be
// sent again, and once the store takes writes again it goes out exactly once.
TEST_F(ComposerAreaTest, ASendTheDeviceCannotStoreSaysSoAndKeepsTheTextToSendAgain) {
    open();
    struct Fault {
        const char* name;
        std::function<std::shared_ptr<void>()> apply; // the fault lasts as long as what it gives
    };
    const Fault faults[] = {
        {"a store that may not be written",
         [&]() -> std::shared_ptr<void> {
             auto dir = std::make_shared<QTemporaryDir>();
             auto refusing = std::make_shared<core::Preferences>(dir->path()); // a folder: every write is refused
             core::Preferences::setInstance(refusing.get());
             // A shared pointer runs its deleter even when it holds null, so releasing the last
             // copy puts the fixture's store back. The captures keep the folder and the refusing
             // store alive until then; without them the installed instance would dangle as soon as
             // apply returned.
             return std::shared_ptr<void>(nullptr, [this, dir, refusing](void*) {
                 core::Preferences::setInstance(&prefs.prefs());
             });
         }},
        {"a full disk", [] { return std::make_shared<testsupport::FileSizeLimit>(1); }},
    };
    // Counts the messages stored so far over both faults: the first round expects 0 and then 1,
    // the second 1 and then 2.
    int sent = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const QString text = QStringLiteral("through ") + QString::fromLatin1(fault.name);
        input()->selectAll();
        type(text);
        {
            // The result needs a name to keep the fault in force during the send. The block ends
            // it before the checks and the second attempt, and typing happens before it, so the
            // fault covers the sending alone.
            const std::shared_ptr<void> held = fault.apply();
            runTask(area->send());
        }
        EXPECT_EQ(area->errorText(), zuno::L::errDeviceStorage());
        EXPECT_TRUE(visible("composerError"));
        EXPECT_EQ(input()->text(), text);
        // A refused message must leave no entry behind. One left in the outbox could go out later,
        // beside the copy the user sends again.
        EXPECT_TRUE(session->outbox().empty());
        processQueuedEvents();
        EXPECT_EQ(serverMessages().size(), sent);

        runTask(area->send());
        ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == sent + 1; }));
        ++sent;
        EXPECT_EQ(serverMessages().back().text(), text.toStdString());
        ASSERT_TRUE(waitUntil([&] { return input()->text().isEmpty(); }));
        // A minute on the manual clock gives a delayed second delivery time to appear before the
        // final count.
        clock->advance(60'000);
        processQueuedEvents();
        EXPECT_EQ(serverMessages().size(), sent);
    }
}

TEST_F(ComposerAreaTest, AReplyShowsItsBarGoesOutWithTheMessageAndEscapeCancelsIt) {
    open();
    const auto asked = post(privateChat, anna, QStringLiteral("Где встречаемся?"));
    // The reply bar quotes this message, so the session has to have it before the reply starts.
    ASSERT_TRUE(waitUntil([&] { return session->cachedMessage(privateChat, asked.seq()); }));
    area->startReply(asked.seq());
    ASSERT_TRUE(visible("composerReplyBar"));
    EXPECT_EQ(child<QLabel>("composerReplyBarText")->text(),
              zuno::pick(u"Ответ на: Где встречаемся?", u"Reply to: Где встречаемся?"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(area->replyTo());
    EXPECT_FALSE(visible("composerReplyBar"));

    area->startReply(asked.seq());
    type(QStringLiteral("У метро"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return serverMessages().size() == 2; }));
    // Index 0 is the question and index 1 the answer, since the list runs from oldest to newest.
    EXPECT_EQ(serverMessages()[1].reply_to_seq(), asked.seq());
    ASSERT_TRUE(waitUntil([&] { return !area->replyTo(); }));
}

TEST_F(ComposerAreaTest, TextTypedWhileASendIsOnItsWayIsKept) {
    open();
    const qint64 seq = ownMessage(QStringLiteral("v1"));
    area->startEdit(seq);
    input()->selectAll();
    type(QStringLiteral("v2"));
    // The answer to the edit is held back for 500 ms of the manual clock, which stands still until
    // it is advanced below. The send is thus still pending while more text is typed.
    service.setReplyDelay(Body::kEditMessage, 500ms, 1);
    auto sending = area->send();
    // Once the request has arrived, its text is fixed as "v2". Typing before that point could
    // still change what is sent.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : service.endpoint().received())
            if (r.envelope.body_case() == Body::kEditMessage)
                return true;
        return false;
    }));
    type(QStringLiteral(" and more"));
    clock->advance(500);
    runTask(std::move(sending));
    EXPECT_EQ(serverMessages()[0].text(), "v2");
    EXPECT_EQ(input()->text(), "v2 and more") << "a newer revision is not cleared";
    // The added words are not saved yet, so the composer stays in edit mode and they still belong
    // to this message.
    EXPECT_EQ(area->editingSeq(), seq);
}

TEST_F(ComposerAreaTest, TheDraftComesBackInANewComposerAndFromAnotherDevice) {
    open();
    const auto asked = post(privateChat, anna, QStringLiteral("Когда?"));
    ASSERT_TRUE(waitUntil([&] { return session->cachedMessage(privateChat, asked.seq()); }));
    area->startReply(asked.seq());
    type(QStringLiteral("Завтра"));
    selectRange(0, 6);
    key(Qt::Key_B, Qt::ControlModifier);
    // Destroying the window deletes the composer, while the session and its drafts live on. What
    // the second composer shows can then come from the stored draft and not from the old widget.
    window.reset();
    processQueuedEvents();

    open();
    EXPECT_EQ(input()->text(), "Завтра");
    EXPECT_EQ(area->replyTo(), asked.seq());
    EXPECT_TRUE(visible("composerReplyBar"));
    ASSERT_EQ(input()->entities().size(), 1u);
    EXPECT_EQ(input()->entities()[0].type(), "bold");
    EXPECT_EQ(input()->textCursor().position(), 6) << "the caret at the end";

    // Bob's laptop writes the chat's draft; the open chat reads it within 15 s.
    session->markChatOpen(privateChat);
    clock->advance(450);
    // The laptop's write names the version it builds on. The local draft must be uploaded first,
    // so that the version read below is settled and no unsent local change competes with the
    // laptop's text.
    ASSERT_TRUE(waitUntil([&] { return !drafts().state(privateChat).dirty && !drafts().syncing(privateChat); }));
    zuno::ZunoConnection laptop(service.wsUrl());
    runTask(laptop.connect());
    runTask(laptop.tokenAuth(service.signIn(bob).accessToken));
    v1::ComposerDraft fromLaptop;
    fromLaptop.set_text("Written on the laptop");
    runTask(laptop.setComposerDraft(privateChat, drafts().state(privateChat).version, fromLaptop));
    clock->advance(15'000);
    ASSERT_TRUE(waitUntil([&] { return input()->text() == "Written on the laptop"; }));
    EXPECT_FALSE(area->replyTo()) << "the laptop's draft replies to nothing";
    EXPECT_FALSE(visible("composerReplyBar"));
}

TEST_F(ComposerAreaTest, PastedRichTextArrivesAsPlainText) {
    open();
    auto* clip = new QMimeData;
    clip->setHtml(QStringLiteral("<b>bold</b> <a href=\"https://evil.example\">link</a>"));
    clip->setText(QStringLiteral("bold link\r\nnext"));
    // The clipboard takes ownership of the data, so the test does not delete it.
    QApplication::clipboard()->setMimeData(clip);
    input()->paste();
    EXPECT_EQ(input()->text(), "bold link\nnext");
    EXPECT_TRUE(input()->entities().empty()) << "no format comes from the clipboard";
    // The document is searched as well as the entities, because a link could survive in the rich
    // text without being listed as an entity.
    EXPECT_FALSE(input()->document()->toHtml().contains(QStringLiteral("evil.example")));
}

TEST_F(ComposerAreaTest, AChannelReaderHasNoComposerAndItsAdministratorHasOne) {
    // The first member given to chat becomes the owner. The signed-in user comes second here and
    // is a reader, and comes first in the second channel, which makes him its owner.
    const qint64 channel = chat(v1::CHAT_TYPE_CHANNEL, {anna, bob}, QStringLiteral("News"));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(channel) != nullptr; }));
    // The right to write depends on the user's role, so the members are loaded before the composer
    // is opened.
    runTask(session->loadMembers(channel, true));
    open(channel);
    EXPECT_FALSE(visible("composerRow")) << "a reader cannot write";

    window.reset();
    const qint64 own = chat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Mine"));
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(own) != nullptr; }));
    runTask(session->loadMembers(own, true));
    open(own);
    EXPECT_TRUE(visible("composerRow")) << "the owner writes";
}

} // namespace
} // namespace composertest
