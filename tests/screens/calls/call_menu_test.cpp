// The call menu and its sheets over a running call: which rows can be used,
// what a choice does, and how the sheets follow the engine.
#include "call_sheets_fixture.h"

#include "kit/overlay.h"
#include "screens/calls/call_menu.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/calls/conference_manage.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace callsheetstest {
namespace {

using testsupport::waitUntil;

// Each test puts the menu or one sheet over the screen of a scripted call, changes the call
// through the engine, and reads back the widgets by object name. Sheets come and go through the
// event loop, so a test polls with waitUntil before it looks inside one or treats it as gone.
class CallMenuTest : public CallSheetsFixture {
protected:
    // Waits for the overlay because showCallMenu may return before the sheet is there; menuStates
    // and tap need its rows. A failed ASSERT leaves just this helper, so the test body goes on
    // after the report.
    void openMenu() {
        showCallMenu(screen, *session, *calls, names());
        ASSERT_TRUE(waitUntil([&] { return overlay(u"callMenuSheet"_qs) != nullptr; }));
    }
    // The result is compared position by position, so the order of these names is part of the
    // expectation. A row added here needs its place in both lists of the one-to-one test,
    // including the count of 6.
    QStringList menuStates() const {
        QStringList out;
        for (const char* row : {"callMenuInvite", "callMenuAudioOutput", "callMenuQuality", "callMenuCreateLink",
                                "callMenuRevokeLink", "callMenuRemove"})
            out << rowState(QString::fromLatin1(row));
        return out;
    }
    // The click goes to the centre of the row's own rectangle, so the row must be laid out by
    // then. The pointer is not used after settle, since the click may close the sheet the row
    // belongs to.
    void tap(const QString& name) {
        auto* row = find<QWidget>(name);
        ASSERT_TRUE(row) << name.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle();
    }
};

TEST_F(CallMenuTest, AOneToOneCallOffersAllButTheGroupActionsAndFollowsTheCallsEnd) {
    openScreen();
    goActive();
    openMenu();
    const QString groupOnly = u"Available only in a group call."_qs;
    // A row reads either "enabled" or the reason it cannot be used. The first three act on this
    // side of the call; creating a link, revoking it and removing a member need a group.
    EXPECT_EQ(menuStates(), (QStringList{u"enabled"_qs, u"enabled"_qs, u"enabled"_qs, groupOnly, groupOnly, groupOnly}));

    // The menu is not opened again after the hang-up: the rows read next belong to the sheet that
    // was on screen while the call was still active.
    calls->hangUp();
    settle();
    const QString gone = u"Management is unavailable for this call"_qs;
    // Six copies of the reason, one for each name in menuStates: the end of the call also replaces
    // the group-only reason on the last three rows.
    EXPECT_EQ(menuStates(), QStringList(6, gone)) << "the open menu follows the engine";
}

TEST_F(CallMenuTest, AChosenRowOpensItsSheetOnlyAfterTheMenuHasClosed) {
    openScreen();
    goActive();
    openMenu();
    tap(u"callMenuQuality"_qs);
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callQualitySheet"_qs) != nullptr; }));
    // Checked with no further wait: at the moment the quality sheet exists, the menu must be gone
    // already. A waitUntil here would also accept two sheets that overlap for a while.
    EXPECT_EQ(overlay(u"callMenuSheet"_qs), nullptr);
}

TEST_F(CallMenuTest, QualityChoicesReachTheEngineAndTheLegacyNoteFollowsOnlyTheReceiveChoice) {
    openScreen();
    goActive();
    showCallQualitySheet(screen, *calls);
    ASSERT_TRUE(waitUntil([&] { return find<QComboBox>(u"callQualitySend"_qs) != nullptr; }));
    const QString legacy = u"A peer has not advertised quality controls. Video is negotiated through WebRTC."_qs;
    // The box is looked up anew for each choice, because a choice makes the sheet rebuild and a
    // pointer kept from before could be stale.
    auto choose = [&](const QString& box, int index) {
        auto* combo = find<QComboBox>(box);
        ASSERT_TRUE(combo);
        EXPECT_TRUE(combo->isEnabled());
        combo->setCurrentIndex(index);
        // Qt sends activated for a user's choice but not for setCurrentIndex, so the signal is
        // raised by hand. Without it the box would show the new index and the engine would hear
        // nothing.
        Q_EMIT combo->activated(index);
        settle();
    };
    // Index 2 of the send box stands for audioOnly; index 1 of the receive box, chosen below,
    // stands for voiceScreen. Reordering the items in the sheet breaks these pairs.
    choose(u"callQualitySend"_qs, 2);
    EXPECT_EQ(calls->watches().sendQuality(), CallQuality::audioOnly);
    EXPECT_FALSE(showsText(legacy)) << "a send choice never shows the legacy note";
    choose(u"callQualityReceive"_qs, 1);
    EXPECT_EQ(calls->watches().receiveQuality(), CallQuality::voiceScreen);
    // The two directions are kept apart: choosing what to receive leaves the earlier send choice
    // as it was.
    EXPECT_EQ(calls->watches().sendQuality(), CallQuality::audioOnly);
    EXPECT_TRUE(showsText(legacy)) << "the peer has published no video policy";
    // Read from a fresh lookup, so it holds for the box as it stands after the rebuild: the choice
    // must be shown again, not reset to the first item.
    EXPECT_EQ(find<QComboBox>(u"callQualityReceive"_qs)->currentIndex(), 1);

    calls->hangUp();
    settle();
    // The end of the call disables the box but does not take the sheet away, so the lookup still
    // finds it.
    EXPECT_FALSE(find<QComboBox>(u"callQualitySend"_qs)->isEnabled()) << "an ended call takes no choice";
}

// A sheet keeps the keyboard on its row across the call's changes, but only while
// the keyboard is in it: once it closes, a change that reaches it as it goes must
// not pull the focus back into it, or the next key reaches nothing.
TEST_F(CallMenuTest, AClosingSheetThatTheCallChangesUnderLeavesTheKeyboardWhereItWent) {
    openScreen();
    goActive();
    // This button holds the focus before the sheet opens, which gives the focus a known place to
    // return to when the sheet closes.
    auto* standIn = new QPushButton(u"Collapse"_qs, screen);
    standIn->setObjectName(u"callStandInControl"_qs);
    standIn->show();
    screen->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so each
    // focus check below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen->window()));
    standIn->setFocus(Qt::TabFocusReason);

    showCallQualitySheet(screen, *calls);
    ASSERT_TRUE(waitUntil([&] { return find<QComboBox>(u"callQualitySend"_qs) != nullptr; }));
    auto* send = find<QComboBox>(u"callQualitySend"_qs);
    send->setFocus(Qt::TabFocusReason);
    // Nothing about the call has changed; the notification alone is enough to make the sheet
    // refresh itself.
    calls->notifyListeners();
    // Compared by object name and not with the pointer in send: a rebuild may put a new box in the
    // old one's place, and the focus has to end up on whichever is there now.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"callQualitySend"_qs; }))
        << "the open sheet keeps its row across a change";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // No settle comes before this check, so the focus must be back on the button by the time the
    // key press has been handled.
    EXPECT_EQ(QApplication::focusWidget(), standIn);
    calls->notifyListeners(); // the call changes while the sheet goes
    settle();
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callQualitySheet"_qs) == nullptr; }));
    // One more round after the overlay is gone lets a focus change that was queued during the
    // closing take effect, so that the last check would catch it.
    settle();
    EXPECT_EQ(QApplication::focusWidget(), standIn);
}

TEST_F(CallMenuTest, TheSecuritySheetIsASnapshotWithEachPairsReception) {
    openScreen();
    // Shown before goActive, while there is no peer pair yet, so the sheet has a connection line
    // but nothing to list under packet reception.
    showCallSecuritySheet(screen, *session, *calls, names());
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callSecuritySheet"_qs) != nullptr; }));
    EXPECT_TRUE(showsText(u"Connection: establishing…"_qs));
    EXPECT_FALSE(showsText(u"Audio packet reception"_qs)) << "no pair, no packet section";
    ASSERT_TRUE(press(u"callSecurityGotIt"_qs));
    // The first sheet has to be gone before the second is shown; otherwise the next wait would be
    // met by the old one, with its text from before the call was active.
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callSecuritySheet"_qs) == nullptr; }));

    goActive();
    showCallSecuritySheet(screen, *session, *calls, names());
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callSecuritySheet"_qs) != nullptr; }));
    EXPECT_TRUE(showsText(u"Audio packet reception"_qs));
    EXPECT_TRUE(showsText(u"Anna Petrova"_qs)) << "the pair is named by the screen's names";
    auto* detail = find<QLabel>(u"callQosDetail"_qs);
    ASSERT_TRUE(detail);
    // The test feeds no reception figures, so both values read as a dash instead of a zero or a
    // made-up time. The end of the same line still reports the signaling state.
    EXPECT_TRUE(detail->text().startsWith(u"Received here — · first receipt —"_qs)) << detail->text().toStdString();
    EXPECT_TRUE(detail->text().endsWith(u"signaling online"_qs));
}

TEST_F(CallMenuTest, TheSecuritySheetNamesTheConnectionStateInTheUsersLanguage) {
    openScreen();
    goActive();
    // The state comes in through the fake peer's observer, the way a peer connection reports it.
    // goActive must run first, since peers[0] exists only once the call has a peer.
    backend->peers[0]->observer->onStateChanged(rtc::PeerState::Connected);
    settle();
    const struct {
        QString lang, line;
    } rows[] = {{u"ru"_qs, u"Соединение: установлено"_qs}, {u"en"_qs, u"Connection: connected"_qs}};
    for (const auto& row : rows) {
        // Lives for one pass of the loop, so the sheet is built and read in the row's language and
        // the former locale returns before the next pass.
        testsupport::ScopedLocale locale{row.lang};
        showCallSecuritySheet(screen, *session, *calls, names());
        ASSERT_TRUE(waitUntil([&] { return overlay(u"callSecuritySheet"_qs) != nullptr; }));
        auto* line = find<QLabel>(u"callSecurityConnection"_qs);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), row.line);
        ASSERT_TRUE(press(u"callSecurityGotIt"_qs));
        // The next pass waits for an overlay of the same name, so a leftover sheet would be taken
        // for the new one and read in the wrong language.
        ASSERT_TRUE(waitUntil([&] { return overlay(u"callSecuritySheet"_qs) == nullptr; }));
    }
}

TEST_F(CallMenuTest, TheSecureToggleFlipsTheEnginesFlagAndSaysSo) {
    openScreen();
    goActive();
    auto* toggle = new CallSecureToggle(*calls, false, screen);
    toggle->show();
    EXPECT_EQ(toggle->objectName(), u"callSecureSwitch"_qs);
    EXPECT_EQ(toggle->text(), u"Protect screen"_qs);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(calls->media().secureScreen());
    EXPECT_EQ(toggle->text(), u"Screen protected"_qs);
    EXPECT_EQ(toggle->toolTip(), u"Screenshots and recording of the Zuno window are hidden"_qs);
    // A second toggle on the same engine: the compact form carries no text, and its click turns
    // off the flag that the first toggle turned on.
    auto* compact = new CallSecureToggle(*calls, true, screen);
    EXPECT_TRUE(compact->text().isEmpty());
    QTest::mouseClick(compact, Qt::LeftButton);
    EXPECT_FALSE(calls->media().secureScreen());
    // The first toggle was not clicked this time. Its tooltip changes because it follows the
    // engine's flag and keeps no state of its own.
    EXPECT_EQ(toggle->toolTip(), u"Hide the Zuno window from screenshots and recording"_qs);
}

// A desktop that cannot keep the window out of a capture gets a switch that says so.
TEST_F(CallMenuTest, TheSecureToggleIsUnavailableWhereTheWindowCannotBeProtected) {
    // A returned string means the window cannot be protected, and the string itself becomes the
    // toggle's tooltip; an empty optional would mean protection is available.
    struct Unprotectable final : CallNativeSide {
        std::optional<QString> secureScreenUnavailable() const override { return u"Not here"_qs; }
    };
    // Installed before the toggle is built, so that the toggle meets the unavailable side from its
    // first state on.
    calls->setNativeSide(std::make_unique<Unprotectable>());
    openScreen();
    goActive();
    auto* toggle = new CallSecureToggle(*calls, false, screen);
    toggle->show();
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(toggle->toolTip(), u"Not here"_qs);
    EXPECT_EQ(toggle->text(), u"Protect screen"_qs);
    // Qt gives a disabled button no click, so neither the engine's flag nor the caption may move.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(calls->media().secureScreen()) << "no protection is claimed";
    EXPECT_NE(toggle->text(), u"Screen protected"_qs);
}

TEST_F(CallMenuTest, TheAudioSheetListsOutputsRefreshesAnEmptyListAndSwitches) {
    openScreen();
    goActive();
    showCallMenu(screen, *session, *calls, names());
    ASSERT_TRUE(waitUntil([&] { return overlay(u"callMenuSheet"_qs) != nullptr; }));
    tap(u"callMenuAudioOutput"_qs);
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(u"callAudioNone"_qs) != nullptr; }));
    // Changing the fake's list does not touch the open sheet; the refresh below makes the engine
    // read it again. The second entry has no label, so its row needs a fallback name.
    backend->outputs = {{u"hw:1"_qs, u"USB Headset"_qs}, {u"hw:2"_qs, QString()}};
    ASSERT_TRUE(press(u"callAudioRefresh"_qs));
    // Rows count from 0, so callAudioOutput1 is the second device. Waiting for it means that both
    // entries are listed, and the tap on it below must select "hw:2".
    ASSERT_TRUE(waitUntil([&] { return find<QWidget>(u"callAudioOutput1"_qs) != nullptr; }))
        << "the open sheet fills itself";
    EXPECT_TRUE(showsText(u"USB Headset"_qs));
    EXPECT_TRUE(showsText(u"Headset"_qs)) << "a device without a label";
    tap(u"callAudioOutput1"_qs);
    ASSERT_TRUE(waitUntil([&] { return backend->selected == u"hw:2"_qs; }));
}

TEST_F(CallMenuTest, ConferenceActionsOnAOneToOneCallAreRefused) {
    openScreen();
    goActive();
    manageConference(screen, *session, *calls, names(), 500, ConferenceAction::create);
    settle();
    // The refusal comes before any dialog: the user gets the message, no confirmation opens, and
    // no link request goes out.
    EXPECT_EQ(snack(), u"Management is unavailable for this call"_qs);
    EXPECT_EQ(overlay(u"callCreateLinkConfirm"_qs), nullptr);
    EXPECT_TRUE(requests(Body::kConferenceLinkCreate).empty());
}

TEST_F(CallMenuTest, TheLinkDialogLosesTheLinkAtItsExpiryOrWhenTheCallCannotBeManaged) {
    openScreen();
    bool manageable = true;
    // The outer optional tells whether the dialog has finished, the inner one which action was
    // taken. While the dialog is open the outer is empty; after Done it holds an empty inner one.
    std::optional<std::optional<LinkAction>> result;
    std::function<bool()> check = [&] { return manageable; };
    // The coroutine reaches its captures through this closure, so run must stay alive until the
    // dialog has finished. That is why it is a named local, and why the test waits for result
    // before it ends.
    auto run = [&]() -> QCoro::Task<> {
        auto showing = showConferenceLinkDialog(screen, *calls, u"https://zuno.example/call/tok"_qs,
                                                clock->now().addSecs(60), check);
        result = co_await std::move(showing);
    };
    // The task is not awaited: the coroutine runs up to the open dialog, hands control back here,
    // and fills result when the dialog closes.
    run();
    ASSERT_TRUE(waitUntil([&] { return find(u"callLinkShare"_qs) != nullptr; }));
    EXPECT_TRUE(find<QLabel>(u"callLinkText"_qs));
    EXPECT_TRUE(find<QLabel>(u"callLinkStatus"_qs)->text().startsWith(u"Valid until "_qs));
    EXPECT_FALSE(find<QLabel>(u"callLinkFull"_qs));
    // The link was given 60 seconds and the clock moves by 60'000 ms, which is exactly the expiry.
    // The link must be gone at that instant, not a tick later.
    clock->advance(60'000);
    settle();
    EXPECT_FALSE(find(u"callLinkShare"_qs));
    EXPECT_FALSE(find(u"callLinkCopy"_qs));
    EXPECT_FALSE(find<QLabel>(u"callLinkText"_qs));
    EXPECT_EQ(find<QLabel>(u"callLinkStatus"_qs)->text(), u"The call link has expired"_qs);
    // The dialog asks check again when the call notifies, so flipping the flag does nothing by
    // itself. The link has expired by now, and the management message must still take the place of
    // the expiry message.
    manageable = false;
    calls->notifyListeners();
    settle();
    EXPECT_EQ(find<QLabel>(u"callLinkStatus"_qs)->text(), u"Management is unavailable for this call"_qs);
    ASSERT_TRUE(press(u"callLinkDone"_qs));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Done stays usable after the link is gone and reports no action: the outer optional is set,
    // the inner one empty.
    EXPECT_FALSE(result->has_value());
}

} // namespace
} // namespace callsheetstest
