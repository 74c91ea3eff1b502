/*
 * Drives the channel wizard with simulated mouse and key events and checks it from three sides:
 * the widgets on the top page, the process-wide draft in CommunityDraft::channel(), and the
 * requests the service received. Step 0 holds title and photo, step 1 type and address, step 2 the
 * review, whose press sends the creation. The helpers search under nav->top(), so the wizard must
 * be the top page when they run. Replies come asynchronously, so tests wait for a visible result,
 * usually an id in `opened`, before reading requests. The last tests walk the keyboard focus and
 * compare grabbed pixels.
 */
#include "create_wizard_fixture.h"

#include "core/errors.h"
#include "core/no_connection_error.h"
#include "kit/buttons.h"
#include "protocol/api_error.h"
#include "screens/create/channel_create_wizard.h"
#include "session/session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QRegularExpression>

using namespace createtest;
using zuno::ChannelCreateWizard;
using zuno::CommunityDraft;

namespace {

class ChannelWizardTest : public WizardFixture {
protected:
    // Signs in just once, so a second open() in the same test runs over the same session and
    // whatever draft the first wizard left behind.
    ChannelCreateWizard* open(int width = 1280, int height = 720) {
        if (!session)
            signIn("bob");
        return show(new ChannelCreateWizard(*session, recordOpened()), width, height);
    }
    // Gives null when the top page has no card of that name; tap() hands the result straight to
    // mouseClick, so it needs a name that exists on the current page.
    zuno::ChoiceCard* card(const char* name) const {
        return nav->top()->findChild<zuno::ChoiceCard*>(QString::fromLatin1(name));
    }
    void tap(const char* name) { QTest::mouseClick(card(name), Qt::LeftButton); }
    // Profile filled, on the type step.
    ChannelCreateWizard* toTypeStep(const QString& title = QStringLiteral("Daily News")) {
        auto* wizard = open();
        type("channelTitleField", title);
        primary();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the caller gets the wizard even if the step is wrong.
        EXPECT_EQ(wizard->step(), 1);
        return wizard;
    }
    // Needs at least one recorded creation, since back() on an empty list is undefined; callers
    // first wait until `opened` has an id.
    zuno::v1::CreateChannelRequest lastCreate() const {
        return requests(Body::kCreateChannel).back().create_channel();
    }
};

TEST_F(ChannelWizardTest, APublicChannelIsCreatedTrimmedWithItsAddressAndOpens) {
    auto* wizard = open();
    EXPECT_FALSE(primaryEnabled()); // no title yet
    type("channelTitleField", QStringLiteral("   "));
    EXPECT_FALSE(primaryEnabled()); // blanks are no title
    type("channelTitleField", QStringLiteral("  Daily News "));
    type("channelDescriptionField", QStringLiteral("  Morning news  "));
    EXPECT_EQ(CommunityDraft::channel().title, QStringLiteral("  Daily News ")); // the draft keeps it as typed
    primary();

    ASSERT_EQ(wizard->step(), 1);
    EXPECT_TRUE(card("channelTypePublic")->selected()); // a new draft is public
    zuno::CounterField* address = field("channelAddressField");
    EXPECT_FALSE(primaryEnabled());
    // An address not typed yet keeps the button off but is told as a hint under the field; the
    // error text is kept for input that breaks a rule, such as the two letters below.
    EXPECT_EQ(address->helperLabel()->text(), zuno::L::wzAddressRequiredHint());
    EXPECT_FALSE(address->lineField()->errorText().has_value());
    type("channelAddressField", QStringLiteral("ab"));
    EXPECT_EQ(address->lineField()->errorText(), zuno::L::wzAddressTooShort());
    EXPECT_FALSE(primaryEnabled());
    // type() empties the field first, so this replaces "ab" rather than extending it. The at sign
    // and capitals are accepted here and appear as daily_news in the review and the request.
    type("channelAddressField", QStringLiteral("@Daily_News"));
    EXPECT_FALSE(address->lineField()->errorText().has_value());
    EXPECT_EQ(address->helperLabel()->text(), zuno::L::wzAddressHint());
    ASSERT_TRUE(primaryEnabled());
    primary();

    ASSERT_EQ(wizard->step(), 2);
    const auto rows = nav->top()->findChild<zuno::SummaryCard*>(QStringLiteral("channelSummary"))->rows();
    const zuno::SummaryCard::Rows expected{{QStringLiteral("Type"), QStringLiteral("Public")},
                                           {QStringLiteral("Address"), QStringLiteral("@daily_news")},
                                           {QStringLiteral("Join requests"), QStringLiteral("off")}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(frame()->primaryButton()->text(), QStringLiteral("Create channel"));
    // The key already exists on the review step, before anything is sent, which lets the request
    // be compared with it after the draft has been cleared.
    const QString key = CommunityDraft::channel().createKey;
    EXPECT_FALSE(key.isEmpty());
    primary();
    primary(); // a second press while the first runs sends nothing more
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));

    // Fatal on purpose: a second creation from the double press would make the checks on the last
    // request meaningless.
    ASSERT_EQ(sent(Body::kCreateChannel), 1);
    const auto request = lastCreate();
    EXPECT_EQ(request.title(), "Daily News");
    EXPECT_EQ(request.description(), "Morning news");
    EXPECT_EQ(request.username(), "daily_news");
    EXPECT_TRUE(request.is_public());
    EXPECT_FALSE(request.join_requests_required());
    EXPECT_EQ(QString::fromStdString(request.client_msg_id()), key);
    EXPECT_EQ(sent(Body::kUpdateGroup), 0); // no photo: nothing follows
    const zuno::v1::Chat* chat = session->chatOf(opened.front());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->username(), "daily_news");
    // Done: the draft is empty and the wizard has left the navigator.
    EXPECT_TRUE(CommunityDraft::channel().title.isEmpty());
    // Looks into the preferences as well as the object in memory, because a key left in the store
    // would bring the old title back at the next start.
    EXPECT_TRUE(prefs.prefs().keys().filter(QStringLiteral("channel_draft")).isEmpty());
    EXPECT_EQ(nav->count(), 1);
    // The next wizard starts blank, with no restored note and a new key to come.
    auto* next = open();
    EXPECT_FALSE(next->restored());
    EXPECT_TRUE(field("channelTitleField")->text().isEmpty());
    EXPECT_TRUE(CommunityDraft::channel().createKey.isEmpty());
}

TEST_F(ChannelWizardTest, APrivateChannelKeepsTheTypedAddressButSendsNone) {
    auto* wizard = toTypeStep();
    type("channelAddressField", QStringLiteral("secret_news"));
    tap("channelTypePrivate");
    // Choosing private hides the field without emptying it; the draft is checked for the same text
    // further down, so a user who switches back loses nothing.
    EXPECT_FALSE(field("channelAddressField")->isVisible());
    ASSERT_TRUE(primaryEnabled()); // a private channel needs no address
    QTest::mouseClick(nav->top()->findChild<QAbstractButton*>(QStringLiteral("channelRequestsSwitch")), Qt::LeftButton);
    EXPECT_TRUE(wizard->requestsRequired());
    primary();
    EXPECT_EQ(CommunityDraft::channel().address, QStringLiteral("secret_news"));
    EXPECT_FALSE(CommunityDraft::channel().isPublic);
    const auto rows = nav->top()->findChild<zuno::SummaryCard*>(QStringLiteral("channelSummary"))->rows();
    ASSERT_EQ(rows.size(), 2u); // no address row
    // With the address row gone, join requests move from index 2 to index 1, which is why the size
    // is asserted before indexing.
    EXPECT_EQ(rows[1].second, QStringLiteral("on"));
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    // The draft still held secret_news when this was sent, so the username is left out because of
    // the type and not because the address was empty.
    EXPECT_EQ(lastCreate().username(), "");
    EXPECT_FALSE(lastCreate().is_public());
    EXPECT_TRUE(lastCreate().join_requests_required());
}

TEST_F(ChannelWizardTest, BackRequestsWalkTheStepsBackAndLeaveOnlyFromTheFirstKeepingTheDraft) {
    auto* wizard = toTypeStep(QStringLiteral("Kept"));
    type("channelAddressField", QStringLiteral("kept_news"));
    primary();
    ASSERT_EQ(wizard->step(), 2);
    // Escape goes from step 2 to 1 and the app bar's arrow from 1 to 0, so both ways back are
    // shown to move one step and not to close the page.
    QTest::keyClick(nav->top(), Qt::Key_Escape);
    EXPECT_EQ(wizard->step(), 1);
    QTest::mouseClick(frame()->appBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(wizard->step(), 0);
    // This is the button in the wizard's own row, not the arrow in the app bar, which stays usable
    // on the first step.
    EXPECT_FALSE(frame()->backButton()->isVisible());
    QTest::keyClick(nav->top(), Qt::Key_Escape);
    // Lets posted events run before the page count is read, so the check sees the navigator after
    // the close has settled.
    testsupport::processQueuedEvents();
    ASSERT_EQ(nav->count(), 1); // closed
    EXPECT_EQ(sent(Body::kCreateChannel), 0);

    // The next opening, even after a restart, continues from the stored draft.
    CommunityDraft::channel() = CommunityDraft(QStringLiteral("channel_draft"));
    auto* again = open();
    // Replacing the draft object above drops what was in memory, so the title and address found
    // here can have come from the store alone.
    EXPECT_TRUE(again->restored());
    EXPECT_TRUE(frame()->restoredNote()->isVisible());
    EXPECT_EQ(field("channelTitleField")->text(), QStringLiteral("Kept"));
    EXPECT_EQ(field("channelAddressField")->text(), QStringLiteral("kept_news"));
}

TEST_F(ChannelWizardTest, OnlyTheSwitchesStoredRestoreThemWithoutTheNote) {
    auto& draft = CommunityDraft::channel();
    // Both values are the opposite of a new draft's, which is public with join requests off;
    // otherwise a failed restore would look like a good one.
    draft.isPublic = false;
    draft.requestsRequired = true;
    ASSERT_TRUE(draft.persistNonSecrets());
    // Rebuilt from the same store key, as after a restart, so the switches the wizard shows were
    // read back and not simply still in memory.
    draft = CommunityDraft(QStringLiteral("channel_draft"));
    auto* wizard = open();
    // The note depends on more than a stored draft being found: switches alone come back silently.
    EXPECT_FALSE(wizard->restored());
    EXPECT_FALSE(wizard->isPublic());
    EXPECT_TRUE(wizard->requestsRequired());
}

TEST_F(ChannelWizardTest, CreationErrorsAreNamedAndTheNextAttemptCarriesTheSameKey) {
    // One refused attempt: the locale in force, the service's reply and the exact text the wizard
    // must show.
    struct Case {
        const char* name;
        const char* locale;
        testsupport::Reply reply;
        QString expected;
    };
    // The first two cases share one reply and differ in locale, so the text has to come from the
    // error code and not from the service's Russian message. The last case has no text of its own
    // and falls back to the general one with code and message. Expected texts are written out,
    // because an L:: call here would be evaluated before the loop changes the locale.
    const std::vector<Case> cases = {
        {"address taken, English", "en",
         testsupport::Reply::error(zuno::v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят")),
         QStringLiteral("This address is taken — choose another")},
        {"address taken, Russian", "ru",
         testsupport::Reply::error(zuno::v1::ERROR_CODE_CONFLICT, QStringLiteral("username уже занят")),
         QStringLiteral("Этот адрес уже занят — выберите другой")},
        {"bad address", "en",
         testsupport::Reply::error(zuno::v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нужен публичный адрес")),
         QStringLiteral("The address is required and must be valid")},
        {"anything else", "en",
         testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("limit")),
         QStringLiteral("Could not create: [ERROR_CODE_FORBIDDEN] limit")},
    };
    auto* wizard = toTypeStep();
    type("channelAddressField", QStringLiteral("fresh_news"));
    primary();
    // Taken once before the first attempt and compared after every refusal, so a key renewed on
    // failure would be noticed at once.
    const QString key = CommunityDraft::channel().createKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zuno::setLocale(QString::fromLatin1(c.locale));
        // With times = 1 the fault is used up by this press; each case then sets its own, and the
        // press after the loop meets none and succeeds.
        service.setFault(Body::kCreateChannel, {.reply = c.reply, .times = 1});
        primary();
        // Nothing opens on a refusal, so the end of the attempt is recognised by the wizard no
        // longer being busy.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !wizard->busy(); }));
        EXPECT_EQ(wizard->error(), c.expected);
        EXPECT_TRUE(frame()->errorLabel()->isVisible());
        EXPECT_TRUE(primaryEnabled());
        EXPECT_EQ(CommunityDraft::channel().createKey, key);
        EXPECT_TRUE(opened.empty());
    }
    zuno::setLocale(QStringLiteral("en"));
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    // Covers all five attempts, four refused and one accepted. A differing key would make a retry
    // look like a new creation instead of the same one.
    for (const auto& request : requests(Body::kCreateChannel))
        EXPECT_EQ(QString::fromStdString(request.create_channel().client_msg_id()), key);
}

TEST_F(ChannelWizardTest, NoConnectionHasItsOwnText) {
    // Called directly with an exception pointer, so the mapping is tested without a wizard, a
    // session or a broken connection.
    EXPECT_EQ(ChannelCreateWizard::friendlyChannelError(std::make_exception_ptr(zuno::NoConnectionError())),
              zuno::L::wzNoConnection());
    // Known by its kind, not its words: a refusal that only mentions them is a failed creation.
    const QString words = QStringLiteral("сервер: нет соединения с хранилищем");
    EXPECT_EQ(ChannelCreateWizard::friendlyChannelError(std::make_exception_ptr(zuno::StateError(words))),
              zuno::L::wzCreateFailed(words));
}

TEST_F(ChannelWizardTest, APhotoThatCannotBeSetStillOpensTheChannelWithANote) {
    pickerGives(800, 600);
    auto* wizard = open();
    QTest::mouseClick(nav->top()->findChild<kit::Button*>(QStringLiteral("photoPickerAction")), Qt::LeftButton);
    // The picker is a coroutine and the shrunken bytes land in the draft later, so the test waits
    // for them before reading.
    ASSERT_TRUE(testsupport::waitUntil([&] { return CommunityDraft::channel().avatar.has_value(); }));
    const QImage kept = QImage::fromData(*CommunityDraft::channel().avatar);
    // The longer side is brought to 512 and the other follows: 800 x 600 scaled by 512 / 800 =
    // 0.64 gives 512 x 384.
    EXPECT_EQ(kept.size(), QSize(512, 384));
    type("channelTitleField", QStringLiteral("Photos"));
    primary();
    tap("channelTypePrivate");
    primary();
    // The fault sits on the update that sets the photo, which follows the creation; the channel
    // therefore exists by the time the refusal arrives, and the wizard must open it.
    service.setFault(Body::kUpdateGroup,
                     {.reply = testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет прав"))});
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(sent(Body::kUpdateGroup), 1);
    ASSERT_TRUE(snack().has_value());
    // Compares just the beginning, as the reason for the refusal comes after the colon.
    EXPECT_TRUE(snack()->startsWith(QStringLiteral("Created, but the photo was not uploaded:"))) << snack()->toStdString();
    // The photo leaves the draft even though it was not set, so the next new channel does not
    // start with it.
    EXPECT_FALSE(CommunityDraft::channel().avatar.has_value());
    (void)wizard;
}

TEST_F(ChannelWizardTest, APhotoIsUploadedAndBecomesTheAvatar) {
    pickerGives(300, 300);
    open();
    QTest::mouseClick(nav->top()->findChild<kit::Button*>(QStringLiteral("photoPickerAction")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return CommunityDraft::channel().avatar.has_value(); }));
    type("channelTitleField", QStringLiteral("Pictures"));
    primary();
    tap("channelTypePrivate");
    // Two presses in a row: the first goes from the type step to the review, the second creates
    // the channel.
    primary();
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    ASSERT_EQ(sent(Body::kUpdateGroup), 1);
    const auto update = requests(Body::kUpdateGroup).front().update_group();
    // The update must name the chat that the creation returned, so the creation has to be answered
    // before the photo can be attached.
    EXPECT_EQ(update.chat_id(), opened.front());
    EXPECT_FALSE(update.avatar_file_id().empty());
    EXPECT_FALSE(snack().has_value());
}

TEST_F(ChannelWizardTest, AStoreThatRefusesTheClearStillOpensTheNewChannel) {
    auto* wizard = toTypeStep();
    tap("channelTypePrivate");
    primary();
    core::Preferences refusing{QString()};
    // Swapped in after the wizard has reached its review, so the earlier steps store their draft
    // as usual and the refusal concerns the creation's end.
    core::Preferences::setInstance(&refusing);
    primary();
    // The result is kept instead of asserted here, because a failed ASSERT leaves the test at once
    // and the global instance would go on pointing at the local `refusing` after its destruction.
    const bool done = testsupport::waitUntil([&] { return !opened.empty(); });
    core::Preferences::setInstance(&prefs.prefs());
    ASSERT_TRUE(done);
    EXPECT_EQ(nav->count(), 1);
    EXPECT_TRUE(CommunityDraft::channel().createKey.isEmpty()); // memory is cleared all the same
    (void)wizard;
}

TEST_F(ChannelWizardTest, AnAnswerAfterTheWizardClosedStillClearsTheDraftButOpensNothing) {
    toTypeStep();
    tap("channelTypePrivate");
    primary();
    // Holds back the one creation reply by 500 ms of the test clock, which leaves time to close
    // the wizard while the request is under way.
    service.setReplyDelay(Body::kCreateChannel, std::chrono::milliseconds(500), 1);
    primary();
    testsupport::processQueuedEvents();
    // Takes the page away mid-request; events are run before, so the press takes effect, and
    // after, so the removal is complete when the answer comes.
    nav->popPage(nav->top());
    testsupport::processQueuedEvents();
    // 600 ms passes the 500 ms delay, so the held reply becomes due.
    clock->advance(600);
    // The emptied title is the signal to wait for here, since `opened` is expected to stay empty
    // and could not show that the answer was handled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return CommunityDraft::channel().title.isEmpty(); }));
    // One more round of events gives a wrongly queued opening the chance to show up before its
    // absence is checked.
    testsupport::processQueuedEvents();
    EXPECT_TRUE(opened.empty());
}

} // namespace

namespace {

// What a Tab stop is called in a failure: the counter field around an editor, else its own name.
QString stopName(const QWidget* w) {
    // Starts at the widget itself and climbs, because focus sits on the inner editor while the
    // name worth reading, such as channelTitleField, belongs to the field around it.
    for (const QWidget* up = w; up; up = up->parentWidget())
        if (qobject_cast<const zuno::CounterField*>(up))
            return up->objectName();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// What draws a stop's focus: the counter field draws its editor's outline.
QWidget* stopVisual(QWidget* w) {
    // Grabbing the bare editor would miss an outline painted by the field around it, so the same
    // climb as in stopName() picks the widget to photograph.
    for (QWidget* up = w; up; up = up->parentWidget())
        if (auto* field = qobject_cast<zuno::CounterField*>(up))
            return field;
    return w;
}

// The stops Tab reaches from `first` until it comes back to it.
std::vector<QWidget*> tabCycle(QWidget* first) {
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops{first};
    // The bound ends the walk when focus gets caught in a loop that never returns to `first`; the
    // list then holds up to 41 stops and fails the comparison of names.
    for (int i = 0; i < 40; ++i) {
        // The key goes to whichever widget has the focus now, so each round continues from the
        // stop the previous one reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == first)
            break;
        stops.push_back(now);
    }
    return stops;
}

QStringList names(const std::vector<QWidget*>& stops) {
    QStringList out;
    for (const QWidget* w : stops)
        out << stopName(w);
    return out;
}

int changedPixels(const QImage& a, const QImage& b) {
    // Images of different size cannot be compared pixel by pixel and count as wholly changed: a 10
    // x 10 image against another size gives 100.
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

} // namespace

TEST_F(ChannelWizardTest, ReturnInTheOneLineFieldsDoesWhatNextDoesWhenItCan) {
    auto* wizard = open();
    QWidget* title = field("channelTitleField")->editor();
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Return);
    // Return must respect the disabled button; without a title it may not slip past the check that
    // a mouse press would meet.
    EXPECT_EQ(wizard->step(), 0); // no title: Next is off
    QTest::keyClicks(title, QStringLiteral("Daily News"));
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_EQ(wizard->step(), 1);

    QWidget* address = field("channelAddressField")->editor();
    address->setFocus();
    QTest::keyClicks(address, QStringLiteral("ab"));
    // The keypad's Enter is a different key code from Return, so it is tried separately.
    QTest::keyClick(address, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(wizard->step(), 1); // too short
    // Typed straight into the editor without clearing, so it continues "ab" to the valid
    // "abc_news".
    QTest::keyClicks(address, QStringLiteral("c_news"));
    QTest::keyClick(address, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(wizard->step(), 2);
    // Runs pending events first, so that a creation wrongly started by the same key press would be
    // counted.
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kCreateChannel), 0); // the review waits for its own press
}

// Tab goes through a step's fields in reading order, then the main button,
// Back where there is one, and the app bar's arrow last; every stop shows a
// focus mark while it has the keyboard's focus.
TEST_F(ChannelWizardTest, TabVisitsTheFieldsThenNextWithTheArrowLastAndMarksEveryStop) {
    auto* wizard = open();
    // A title is needed before the walk: a disabled button takes no focus, and wizardPrimary would
    // be missing from the first step's stops.
    type("channelTitleField", QStringLiteral("Daily News"));
    const QStringList steps[] = {
        {QStringLiteral("photoPickerPlus"), QStringLiteral("photoPickerAction"), QStringLiteral("channelTitleField"),
         QStringLiteral("channelDescriptionField"), QStringLiteral("wizardPrimary"), QStringLiteral("appBarBack")},
        {QStringLiteral("channelTypePublic"), QStringLiteral("channelTypePrivate"),
         QStringLiteral("channelAddressField"), QStringLiteral("channelRequestsSwitch"),
         QStringLiteral("wizardPrimary"), QStringLiteral("wizardBack"), QStringLiteral("appBarBack")},
        {QStringLiteral("wizardPrimary"), QStringLiteral("wizardBack"), QStringLiteral("appBarBack")},
    };
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // The type step's button needs a valid address for the same reason.
        if (step == 1)
            type("channelAddressField", QStringLiteral("daily_news"));
        ASSERT_EQ(wizard->step(), step);
        const QString first = steps[step].front();
        // A counter field is entered through its editor, the part that takes the keyboard; any
        // other name falls back to a plain lookup.
        QWidget* start = field(first.toLatin1().constData())
                             ? field(first.toLatin1().constData())->editor()
                             : find<QWidget>(first);
        ASSERT_NE(start, nullptr) << first.toStdString();
        const std::vector<QWidget*> stops = tabCycle(start);
        EXPECT_EQ(names(stops).join(QStringLiteral(", ")).toStdString(),
                  steps[step].join(QStringLiteral(", ")).toStdString());

        QWidget* elsewhere = frame()->appBar()->backButton();
        for (QWidget* stop : stops) {
            // To see a stop without focus, the focus must go somewhere else; the arrow serves for
            // that, and when the arrow itself is under test the main button does.
            QWidget* away = stop == elsewhere ? frame()->primaryButton() : elsewhere;
            stop->setFocus(Qt::TabFocusReason);
            const QImage focused = stopVisual(stop)->grab().toImage();
            away->setFocus(Qt::TabFocusReason);
            const QImage unfocused = stopVisual(stop)->grab().toImage();
            // Thirty pixels is the least difference that counts as a visible mark between the two
            // grabs of the same widget.
            EXPECT_GE(changedPixels(focused, unfocused), 30) << stopName(stop).toStdString() << " shows no focus";
        }
        // Space on the focused button leads to the next step; the review is left out, because
        // pressing there would create the channel.
        if (step < 2) {
            frame()->primaryButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(frame()->primaryButton(), Qt::Key_Space);
        }
    }
}
