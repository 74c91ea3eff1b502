/*
 * Checks that the chat list model follows a live session row by row, telling its views as little
 * as each change needs, and that single rows get the right texts and icons. The model tests fill a
 * loopback service, sign in, build the model and attach signal spies before causing a change, so
 * the spies count that change and not the setup. Changes arrive through the event loop, so a test
 * waits for the state it expects and then looks at the signals. The row tests skip the model for
 * the most part and hand made-up rows to chatRowView.
 */
#include "models/chat_list_model.h"

#include "devserver/loopback_large_seed.h"
#include "l10n/l10n.h"
#include "models/chat_list_fixture.h"
#include "screens/home/chat_list_screen.h"
#include "protocol/connection.h"
#include "session/read_marks.h"
#include "session/session_private.h"
#include "session/sync/chat_reconcile.h"
#include "ui/chat_list_delegate.h"

#include "support/scoped_locale.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::runTask;
using testsupport::waitUntil;

// Reads the ids through the model's own rows, so a row left in the wrong place by a move or an
// insert shows up in the comparison.
std::vector<qint64> idsOf(const ChatListModel& model) {
    std::vector<qint64> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.chatIdAt(r));
    return out;
}

class ChatListModelTest : public ChatListFixture {
protected:
    // Saved messages (oldest note), a group and a private chat (newest).
    void seed() {
        // The ids stay 0 until this runs, so a test calls it before it uses them, and before
        // signIn, which waits for the chats recorded here.
        fav = chat(v1::CHAT_TYPE_FAVORITES, {bob});
        team = chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Team"));
        withAnna = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        post(fav, bob, QStringLiteral("note"));
        // Without a step of the manual clock between posts the messages would share one time, and
        // activity could not decide the order of the group and the private chat.
        tick();
        post(team, anna, QStringLiteral("hi all"));
        tick();
        post(withAnna, anna, QStringLiteral("hey"));
        tick();
    }
    // The model's rows are the session's list in display order.
    void expectInStep(const ChatListModel& model) {
        // The expected order is worked out afresh from the session's whole list under the model's
        // current filter, while the model got to its order by small steps. Call it once the model
        // has caught up, since a change the session has but has not yet told would make the two
        // differ.
        EXPECT_EQ(idsOf(model), ChatListModel::order(session->chatsList(), model.filter()));
    }

    // Signed in to a world of 10,000 chats of one message each, caught up, with
    // what follows the catch-up (the listing, the read marks) over.
    void signInToTenThousandChats() {
        // The seed has its own owner account, so the fixture's signIn for Bob is not used here: a
        // new session signs that owner in. The world has to be seeded first for the catch-up to
        // find it.
        service.seedLarge({.chats = 10'000, .messages = 1});
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        runTask(session->authenticate(testsupport::kLargeOwnerEmail, testsupport::kLargeOwnerPassword,
                                      service.wsUrl().toString()));
        ASSERT_TRUE(waitUntil(
            [&] {
                // Counting rows is not enough, since a chat can be listed before its last message
                // is known; every row must have one.
                const auto rows = session->chatsList();
                return rows.size() >= 10'000 && std::ranges::all_of(rows, [](const auto& r) { return r.last.has_value(); });
            },
            std::chrono::minutes(2)));
        // The rows can be whole before the session is online; what follows it (the chat
        // listing, the tail backfill) must be over before counting.
        ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::online; }, std::chrono::minutes(2)));
        settleRequests(); // the catch-up and the chat listing after it are done
        // Read marks left for the clock (when the listing held them back) go out on
        // the next tick: let them go and be answered before anything is counted.
        for (int round = 0; round < 10; ++round) {
            // Each round notes how many requests the service has received, moves the clock and
            // lets the answers come in. If the number has not grown, nothing was waiting for the
            // clock and the loop ends early; ten rounds are the limit.
            const size_t asked = service.endpoint().received().size();
            tick();
            settleRequests();
            if (service.endpoint().received().size() == asked)
                break;
        }
        // Signals still queued from the catch-up are delivered here, before the caller attaches
        // its spies.
        testsupport::processQueuedEvents();
    }

    // A member, so the language is set before SetUp and the test body run; the English texts
    // expected below depend on it.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    qint64 fav = 0, team = 0, withAnna = 0;
};

// Saved messages lead although their note is the oldest message of all. The private chat follows,
// being posted to last, then the group. The two channels have no message to date them, so the
// larger id, that of the one made second, goes first.
TEST_F(ChatListModelTest, SavedMessagesComeFirstThenNewestActivityThenEmptyChatsByLargerId) {
    seed();
    const qint64 quiet1 = chat(v1::CHAT_TYPE_CHANNEL, {bob}, QStringLiteral("Quiet one"));
    const qint64 quiet2 = chat(v1::CHAT_TYPE_CHANNEL, {bob}, QStringLiteral("Quiet two"));
    signIn();
    ChatListModel model(*session);
    EXPECT_EQ(idsOf(model), (std::vector<qint64>{fav, withAnna, team, quiet2, quiet1}));
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("Saved messages"));
}

TEST_F(ChatListModelTest, FollowsTheSessionWithMovesInsertsRemovesAndChangesNeverAReset) {
    seed();
    signIn();
    ChatListModel model(*session);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // A new message in the group lifts it above the private chat, under saved messages.
    post(team, anna, QStringLiteral("again"));
    // Row 1, because saved messages keep row 0 whatever arrives elsewhere.
    ASSERT_TRUE(waitUntil([&] { return model.rowOf(team) == 1; }));
    EXPECT_GE(moves.size(), 1);
    EXPECT_EQ(inserts.size(), 0);
    // Compared by its ending, since a group preview can begin with the sender's name.
    EXPECT_TRUE(model.viewAt(1).preview.endsWith(QStringLiteral("again"))) << model.viewAt(1).preview.toStdString();
    EXPECT_GE(changes.size(), 1);
    expectInStep(model);

    // A chat the list did not have arrives with its first message.
    tick();
    // The clock has moved since the group's last message, so this chat's first one is the newest
    // and the row comes in at 1, above the group.
    const qint64 withCarl = chat(v1::CHAT_TYPE_PRIVATE, {carl, bob});
    post(withCarl, carl, QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return model.rowOf(withCarl).has_value(); }));
    EXPECT_EQ(model.rowOf(withCarl), 1);
    EXPECT_GE(inserts.size(), 1);
    expectInStep(model);

    // Hidden on this device: the row goes.
    session->hideChatLocally(withAnna);
    // rowOf gives an empty optional for a chat that is not listed, which is not the same as row 0.
    ASSERT_TRUE(waitUntil([&] { return !model.rowOf(withAnna); }));
    // The spy has been counting since the model was made, so exactly one removal also shows that
    // the earlier lift and arrival were not done by taking a row out and putting it back.
    EXPECT_EQ(removes.size(), 1);
    expectInStep(model);

    EXPECT_EQ(resets.size(), 0);
}

// A new message in the oldest of 10,000 chats moves that one row to the top and
// changes it: no other row is moved, changed or laid out again.
TEST_F(ChatListModelTest, AChangeInOneChatOfTenThousandTouchesOnlyItsRow) {
    // A failed ASSERT in a helper returns from the helper alone. The wrapper ends the test as
    // well, which would otherwise go on with a half-filled list.
    ASSERT_NO_FATAL_FAILURE(signInToTenThousandChats());
    ChatListModel model(*session);
    ASSERT_GE(model.rowCount(), 10'000);
    // Rows run from newest to oldest activity, so the last one is the longest way a single row can
    // travel.
    const int bottom = model.rowCount() - 1;
    const int first = model.viewAt(0).kind == ChatRowView::Kind::favorites ? 1 : 0; // under saved messages
    const qint64 oldest = model.chatIdAt(bottom);
    const qint64 top = model.chatIdAt(first);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Makes the post newer than all the seeded messages; with an equal time it might not reach the
    // top.
    tick();
    post(oldest, *session->myAccountId(), QStringLiteral("up you go"));
    ASSERT_TRUE(waitUntil([&] { return model.chatIdAt(first) == oldest; }));
    // Lets signals that are still queued arrive, so that the exact counts below would catch an
    // extra one.
    testsupport::processQueuedEvents();

    // The former top row has slid down by one, as it should when a single row is put in above it.
    EXPECT_EQ(model.chatIdAt(first + 1), top);
    ASSERT_EQ(moves.size(), 1);
    // rowsMoved carries the source parent, first and last source row, destination parent and
    // destination row. Equal source rows mean that one row moved. For a move upwards the
    // destination is also the row's final place.
    EXPECT_EQ(moves[0].at(1).toInt(), bottom); // sourceStart
    EXPECT_EQ(moves[0].at(2).toInt(), bottom); // sourceEnd
    EXPECT_EQ(moves[0].at(4).toInt(), first);  // destinationRow
    ASSERT_GE(changes.size(), 1);
    // A recorded index keeps the row number it had when the signal was sent. Both ends at the top
    // row therefore mean that the change covered one row and was told after the move; sent before
    // it, the number would be that of the bottom row.
    for (const auto& args : changes) {
        EXPECT_EQ(args.at(0).toModelIndex().row(), first);
        EXPECT_EQ(args.at(1).toModelIndex().row(), first);
    }
    // Counts cannot be negative, so a sum of 0 means that none of these signals came.
    EXPECT_EQ(inserts.size() + removes.size() + resets.size() + layouts.size(), 0);
    EXPECT_TRUE(model.viewAt(first).preview.endsWith(QStringLiteral("up you go")))
        << model.viewAt(first).preview.toStdString();
    expectInStep(model);
}

// The list as the chat list page shows it, counting its layouts of every row.
class CountingListView : public ChatListView {
public:
    // Counts the call and passes it on, so the view still lays itself out as usual. Qt calls this
    // to lay out all the items again, which is the cost the test watches for.
    void doItemsLayout() override {
        ++layouts;
        ChatListView::doItemsLayout();
    }
    int layouts = 0;
};

// The reply to a read mark changes its chat's row (the unread count goes) and
// nothing else: no other row is told, and the view lays out none of the 10,000.
TEST_F(ChatListModelTest, AReadMarkReplyInOneChatOfTenThousandTouchesOnlyItsRow) {
    ASSERT_NO_FATAL_FAILURE(signInToTenThousandChats());
    ChatListModel model(*session);
    CountingListView view;
    ChatListDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(420, 600);
    view.show();
    // The first layout runs some time after show(), from the event loop. Were it not waited for,
    // it would be counted as if the read mark had caused it.
    ASSERT_TRUE(waitUntil([&] { return view.layouts > 0; })) << "laid out once when shown";
    testsupport::processQueuedEvents();
    // A chat half-way down with something unread: neither on screen nor moving.
    int row = model.rowCount() / 2;
    // With 10,000 rows the search starts at row 5,000 and goes down to the first chat with
    // something unread. A chat already read would have no count to clear, and nothing would be
    // told.
    while (row < model.rowCount() && model.viewAt(row).unread == 0)
        ++row;
    // The search can run off the end; this stops the test before that row number is used.
    ASSERT_LT(row, model.rowCount());
    const qint64 chatId = model.chatIdAt(row);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Set back last, right before the change, so that what the setup laid out is not counted.
    view.layouts = 0;
    session->markChatRead(chatId);
    // The mark is held back for this long so that several can go out together. The clock is
    // manual, so without this step the request would not be sent and there would be no reply to
    // wait for.
    tick(ReadMarks::kCoalesceMs);
    settleRequests();
    // Reading by row number is sound because nothing should move; the check of the chat id below
    // confirms that it is still the same chat.
    ASSERT_TRUE(waitUntil([&] { return model.viewAt(row).unread == 0; }));
    view.viewport()->repaint(); // a layout the change asked for runs by the next paint
    testsupport::processQueuedEvents();

    EXPECT_EQ(model.chatIdAt(row), chatId);
    ASSERT_GE(changes.size(), 1);
    for (const auto& args : changes) {
        EXPECT_EQ(args.at(0).toModelIndex().row(), row);
        EXPECT_EQ(args.at(1).toModelIndex().row(), row);
    }
    EXPECT_EQ(moves.size() + inserts.size() + removes.size() + resets.size() + layouts.size(), 0);
    EXPECT_EQ(view.layouts, 0) << "a row of one height that shows something new is only painted again";
}

// A listing that changes the card of every chat (each renamed here) tells the
// list once: the rows keep their places and one dataChanged spans them all.
TEST_F(ChatListModelTest, AListingThatChangesEveryCardTellsTheListOnceWithoutMoves) {
    seed();
    std::vector<qint64> groups;
    // Forty groups with a message each, a clock step apart, so their order is settled by time and
    // a move would be noticed.
    for (int i = 0; i < 40; ++i) {
        groups.push_back(chat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Group %1").arg(i)));
        post(groups.back(), anna, QStringLiteral("hi"));
        tick();
    }
    signIn();
    settleRequests(); // the listing and the previews after the catch-up are over
    ASSERT_TRUE(testsupport::waitChangesTold(*session));
    ChatListModel model(*session);
    const std::vector<qint64> before = idsOf(model);
    // A new title is not activity: the cards change but no last message does, which is why the
    // order taken before must still hold afterwards.
    for (qint64 id : groups)
        service.editChat(id, [](v1::Chat& chat) { chat.set_title(chat.title() + " renamed"); });
    // The catch-up's chats are the model's word for a minute: that minute is over.
    session->_private().modelState.model().chatAddedAt.clear();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // What the list made of the listing's notification (it hears of it first).
    std::optional<qsizetype> ofTheListing;
    // Qt calls slots in the order they were connected. The model was made before this connection,
    // so when the lambda runs the spy already holds what the model sent for the same notification.
    // The first notification sets the value and later ones leave it alone.
    QObject::connect(session.get(), &ZunoSession::changed, &model, [&] {
        if (!ofTheListing)
            ofTheListing = changes.size();
    });

    // Runs the listing directly instead of waiting for the session to ask for one, and returns
    // when it has finished. Its changes may be told later, hence the wait that follows.
    runTask(session->_private().reconciler.reconcileChats(QPointer<ZunoConnection>(session->connection())));
    ASSERT_TRUE(testsupport::waitChangesTold(*session));

    EXPECT_EQ(idsOf(model), before);
    // An optional that was not set fails here too, so this also shows that the session did notify.
    ASSERT_EQ(ofTheListing, 1);
    for (qint64 id : groups) {
        // The single signal must reach from at or above each group's row to at or below it. One
        // range over all forty passes; a signal for the first group alone would not.
        const int row = *model.rowOf(id);
        EXPECT_LE(changes[0].at(0).toModelIndex().row(), row);
        EXPECT_GE(changes[0].at(1).toModelIndex().row(), row);
        EXPECT_TRUE(model.viewAt(row).title.endsWith(QStringLiteral(" renamed"))) << model.viewAt(row).title.toStdString();
    }
    EXPECT_EQ(moves.size() + inserts.size() + removes.size() + resets.size(), 0);
    expectInStep(model);
}

TEST_F(ChatListModelTest, ARowShowsTheNewUnreadCountAfterItsChange) {
    seed();
    signIn();
    ChatListModel model(*session);
    // The count is taken relative to this, as the chat already holds an unread message from the
    // seed.
    const int before = model.viewAt(*model.rowOf(withAnna)).unread;
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    post(withAnna, anna, QStringLiteral("one more"));
    ASSERT_TRUE(waitUntil([&] { return model.viewAt(*model.rowOf(withAnna)).unread == before + 1; }));
    // A private chat puts no name before the other person's message, so the whole text can be
    // compared.
    EXPECT_EQ(model.viewAt(*model.rowOf(withAnna)).preview, QStringLiteral("one more"));
    bool rowReported = false;
    // A signal may span several rows, so the row counts as reported when it lies anywhere between
    // the first and last row of a range.
    for (const auto& args : changes)
        rowReported |= args.at(0).toModelIndex().row() <= *model.rowOf(withAnna) &&
                       args.at(1).toModelIndex().row() >= *model.rowOf(withAnna);
    EXPECT_TRUE(rowReported);
}

// The filter is a sorted set and so carries no order of its own; the rows come in the list's
// order. The id 987654 belongs to no chat and yields no row, not an empty one.
TEST_F(ChatListModelTest, AFilterKeepsTheTabsChatsInListOrderAndIgnoresUnknownIds) {
    seed();
    signIn();
    ChatListModel model(*session);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setFilter(std::set<qint64>{team, fav, 987654});
    EXPECT_EQ(idsOf(model), (std::vector<qint64>{fav, team}));
    // The tab's own order plays no part, and a change outside the tab adds no row.
    post(withAnna, anna, QStringLiteral("outside"));
    // The wait is on the session, as the filtered model has nothing to show for this message. Two
    // unread are the seeded one and this one.
    ASSERT_TRUE(waitUntil([&] { return session->unreadCount(withAnna) == 2; }));
    // Gives the model its chance to react; without it the check below could pass simply because
    // the change had not reached it yet.
    testsupport::processQueuedEvents();
    EXPECT_EQ(idsOf(model), (std::vector<qint64>{fav, team}));
    // No filter is not the same as an empty set: it brings all chats back, and the private chat
    // returns to its place above the group.
    model.setFilter(std::nullopt);
    EXPECT_EQ(idsOf(model), (std::vector<qint64>{fav, withAnna, team}));
    // Switching the filter both ways must do without a reset, since a view drops its selection and
    // current row on one.
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ChatListModelTest, AHundredUnreadShowNinetyNinePlusAndSayTheFullCount) {
    const qint64 busy = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    // Exactly 100, the smallest count that no longer fits the badge.
    for (int i = 0; i < 100; ++i)
        post(busy, anna, QStringLiteral("m%1").arg(i));
    signIn();
    ChatListModel model(*session);
    const QModelIndex index = model.index(*model.rowOf(busy));
    EXPECT_EQ(model.viewAt(index.row()).unread, 100);
    EXPECT_EQ(model.viewAt(index.row()).badgeText(), QStringLiteral("99+"));
    // The badge is shortened for the eye, but a screen reader is still given the real number.
    EXPECT_TRUE(model.data(index, Qt::AccessibleDescriptionRole).toString().contains(L::chatsUnreadCount(100)));
}

// 99 is the last count shown as it is and 100 the first to be cut, so 150 reads the same as 100.
TEST(ChatListBadge, CountsUpToNinetyNineThenNinetyNinePlus) {
    const std::pair<int, const char*> cases[] = {{1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(countBadge(count), QString::fromLatin1(text)) << count;
}

// The preview line and the other row rules over one signed-in session.
class ChatRowViewTest : public ChatListModelTest {
protected:
    // Chats and members must be in place before the sign-in. Only the group's members are then
    // loaded: its previews can name their sender, while the group called Elsewhere stands for one
    // whose members the session does not know yet.
    void SetUp() override {
        seed();
        uncached = chat(v1::CHAT_TYPE_GROUP, {anna, bob, carl}, QStringLiteral("Elsewhere"));
        service.addMember(team, carl);
        signIn();
        ASSERT_TRUE(runTask(session->loadMembers(team)).has_value());
    }
    // Makes a row by hand instead of taking it from the session. The type is free of what the chat
    // really is, which lets the cases below show the group's id as a channel. Without a last entry
    // the row stands for a chat with no messages.
    ChatListRow row(qint64 chatId, v1::ChatType type, std::optional<ChatEntry> last = std::nullopt) {
        ChatListRow out;
        out.chatId = chatId;
        out.chat.set_id(chatId);
        out.chat.set_type(type);
        out.last = std::move(last);
        return out;
    }
    // Whether the entry is Bob's own follows from the sender, and only his own get a send status,
    // as in a real chat.
    ChatEntry entry(qint64 chatId, qint64 sender, const QString& text, v1::MessageKind kind = v1::MESSAGE_KIND_TEXT) {
        ChatEntry e;
        e.chatId = chatId;
        e.senderId = sender;
        e.mine = sender == bob;
        e.text = text;
        e.kind = kind;
        e.createdAt = QDateTime::currentDateTime();
        if (e.mine)
            e.status = SendStatus::read;
        return e;
    }
    qint64 uncached = 0;
};

TEST_F(ChatRowViewTest, PreviewsFollowKindSenderAndDeletion) {
    ChatEntry deletedVideo = entry(team, anna, QStringLiteral("gone"), v1::MESSAGE_KIND_VIDEO);
    // The text and the video kind are left in place, so the case shows that the deletion mark wins
    // over both.
    deletedVideo.deleted = true;
    struct Case {
        const char* name;
        ChatListRow row;
        QString preview;
    };
    // Several rules meet here. A deletion comes first, then the message's text, and the label of
    // its kind stands in when there is no text. A group puts the sender's name in front, or the
    // @username when the display name is empty, or nothing when the members are not cached. Own
    // messages get "You:", system lines and channel posts no prefix. Without messages a group or
    // channel shows its type, and a private chat stays blank.
    const std::vector<Case> cases = {
        {"group photo without text", row(team, v1::CHAT_TYPE_GROUP, entry(team, anna, {}, v1::MESSAGE_KIND_PHOTO)),
         QStringLiteral("Anna Petrova: 🖼 Photo")},
        {"group photo with caption",
         row(team, v1::CHAT_TYPE_GROUP, entry(team, anna, QStringLiteral("look"), v1::MESSAGE_KIND_PHOTO)),
         QStringLiteral("Anna Petrova: look")},
        {"member without a display name", row(team, v1::CHAT_TYPE_GROUP, entry(team, carl, QStringLiteral("yo"))),
         QStringLiteral("@carl: yo")},
        {"members not cached", row(uncached, v1::CHAT_TYPE_GROUP, entry(uncached, anna, QStringLiteral("yo"))),
         QStringLiteral("yo")},
        {"deleted, whatever its kind", row(team, v1::CHAT_TYPE_GROUP, deletedVideo),
         QStringLiteral("Anna Petrova: message deleted")},
        {"system line", row(team, v1::CHAT_TYPE_GROUP, entry(team, anna, QStringLiteral("joined"), v1::MESSAGE_KIND_SYSTEM)),
         QStringLiteral("joined")},
        {"private, theirs", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, QStringLiteral("hey"))),
         QStringLiteral("hey")},
        {"private, mine", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, bob, QStringLiteral("hi"))),
         QStringLiteral("You: hi")},
        {"saved messages, mine", row(fav, v1::CHAT_TYPE_FAVORITES, entry(fav, bob, QStringLiteral("note"))),
         QStringLiteral("You: note")},
        {"document without text",
         row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, {}, v1::MESSAGE_KIND_DOCUMENT)),
         QStringLiteral("📎 File")},
        {"voice", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, {}, v1::MESSAGE_KIND_AUDIO)),
         QStringLiteral("🎤 Voice message")},
        {"circle", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, {}, v1::MESSAGE_KIND_VIDEO_NOTE)),
         QStringLiteral("📹 Video message")},
        {"channel post, no prefix", row(team, v1::CHAT_TYPE_CHANNEL, entry(team, anna, QStringLiteral("news"))),
         QStringLiteral("news")},
        {"location in a channel", row(team, v1::CHAT_TYPE_CHANNEL, entry(team, anna, {}, v1::MESSAGE_KIND_LOCATION)),
         QStringLiteral("📍 Location")},
        {"poll in a group", row(team, v1::CHAT_TYPE_GROUP, entry(team, anna, {}, v1::MESSAGE_KIND_POLL)),
         QStringLiteral("Anna Petrova: 📊 Poll")},
        {"task list", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, {}, v1::MESSAGE_KIND_TASK_LIST)),
         QStringLiteral("✅ Task list")},
        {"call, mine", row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, bob, {}, v1::MESSAGE_KIND_CALL)),
         QStringLiteral("You: Call")},
        {"poll with its question as text",
         row(team, v1::CHAT_TYPE_GROUP, entry(team, anna, QStringLiteral("Lunch?"), v1::MESSAGE_KIND_POLL)),
         QStringLiteral("Anna Petrova: Lunch?")},
        {"group without messages", row(uncached, v1::CHAT_TYPE_GROUP), QStringLiteral("group")},
        {"channel without address or messages", row(uncached, v1::CHAT_TYPE_CHANNEL), QStringLiteral("channel")},
        {"private without messages", row(987654, v1::CHAT_TYPE_PRIVATE), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatRowView(*session, c.row).preview, c.preview) << c.name;

    // With an address set, an empty channel shows it after the type.
    ChatListRow addressed = row(uncached, v1::CHAT_TYPE_CHANNEL);
    addressed.chat.set_username("news");
    EXPECT_EQ(chatRowView(*session, addressed).preview, QStringLiteral("channel · @news"));
}

TEST_F(ChatRowViewTest, SavedMessagesUnknownTitlesAvatarsAndMarks) {
    // The title and the bookmark icon come from the chat's type, as the row made here has no
    // title. The status is the one the entry helper gives to Bob's own messages.
    const ChatRowView saved = chatRowView(*session, row(fav, v1::CHAT_TYPE_FAVORITES, entry(fav, bob, QStringLiteral("n"))));
    EXPECT_EQ(saved.title, QStringLiteral("Saved messages"));
    EXPECT_EQ(saved.avatarIcon, QStringLiteral("bookmark"));
    EXPECT_FALSE(saved.muted);
    EXPECT_EQ(saved.lastStatus, SendStatus::read);

    // A chat the session knows nothing about still needs a title, so its id is used. With no last
    // message there is no time to show either.
    const ChatRowView unknown = chatRowView(*session, row(987654, v1::CHAT_TYPE_PRIVATE));
    EXPECT_EQ(unknown.title, QStringLiteral("Chat 987654"));
    EXPECT_FALSE(unknown.avatarIcon);
    EXPECT_FALSE(unknown.hasMark());
    EXPECT_FALSE(unknown.lastTime);

    // The same id is given two types: the icon follows the type in the row and not the chat behind
    // the id.
    EXPECT_EQ(chatRowView(*session, row(team, v1::CHAT_TYPE_GROUP)).avatarIcon, QStringLiteral("group"));
    EXPECT_EQ(chatRowView(*session, row(team, v1::CHAT_TYPE_CHANNEL)).avatarIcon, QStringLiteral("campaign"));
    // Their last message carries no status of mine.
    EXPECT_FALSE(chatRowView(*session, row(withAnna, v1::CHAT_TYPE_PRIVATE, entry(withAnna, anna, QStringLiteral("x"))))
                     .lastStatus);
}

TEST_F(ChatRowViewTest, TheLanguageSwitchRewordsTheRows) {
    ChatListModel model(*session);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model.viewAt(0).title, QStringLiteral("Saved messages"));
    {
        // There is no wait after the switch, so the model has to send dataChanged while the
        // language is being set, not later from the event loop.
        testsupport::ScopedLocale russian(QStringLiteral("ru"));
        EXPECT_GE(changes.size(), 1);
        EXPECT_EQ(model.viewAt(0).title, QStringLiteral("Избранное"));
    }
    // The end of the block puts English back, and the model that lived through both switches must
    // word its rows anew again rather than keep the Russian title.
    EXPECT_EQ(model.viewAt(0).title, QStringLiteral("Saved messages"));
}

} // namespace
