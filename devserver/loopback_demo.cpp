#include "devserver/loopback_demo.h"
#include "devserver/loopback_channel_admin_demo.h"
#include "devserver/loopback_posts_demo.h"

#include "core/clock.h"
#include "devserver/loopback_bot_demo.h"
#include "devserver/loopback_demo_history.h"
#include "devserver/loopback_demo_specials.h"
#include "devserver/loopback_media.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

namespace testsupport {

namespace v1 = zuno::v1;
using ChatRecord = LoopbackChats::ChatRecord;

namespace {

enum Person { alice, bob, carol };
enum DemoChat { aliceBob, aliceCarol, bobCarol, group, channel, routes, chatCount };

const QString kGroupTitle = QStringLiteral("Поход в выходные");
const QString kChannelTitle = QStringLiteral("Новости Zuno");
// A public channel Alice is not in yet: she finds it by search and joins.
const QString kRoutesTitle = QStringLiteral("Маршруты выходного дня");
constexpr const char* kRoutesUsername = "weekend_routes";

struct Line {
    DemoChat chat;
    Person sender;
    qint64 minutesAgo;
    const char* text;
};

constexpr qint64 kDay = 24 * 60;

// Spread over the last four days, each chat in order.
constexpr std::array kHistory = {
    Line{channel, alice, 4 * kDay + 30, "Добро пожаловать в канал Zuno! Здесь рассказываем о новых версиях."},
    Line{aliceBob, bob, 3 * kDay + 120, "Привет! Ты посмотрела макет экрана входа?"},
    Line{aliceBob, alice, 3 * kDay + 95, "Да, выглядит хорошо. Поправлю пару отступов."},
    Line{channel, alice, 3 * kDay, "Вышла версия 1.0.91: синхронизация быстрее, список чатов аккуратнее."},
    Line{group, carol, 2 * kDay + 300, "Кто едет в субботу за город?"},
    Line{group, bob, 2 * kDay + 290, "Я! Возьму палатку."},
    Line{group, alice, 2 * kDay + 280, "Я тоже. Выезжаем в восемь?"},
    Line{group, carol, 2 * kDay + 270, "Давайте в девять, в восемь рано."},
    Line{group, bob, 2 * kDay + 265, "Договорились: в девять у станции."},
    Line{aliceCarol, alice, 2 * kDay + 60, "Карина, пришлёшь список покупок для похода?"},
    Line{aliceCarol, carol, 2 * kDay + 40, "Пришлю вечером."},
    Line{bobCarol, carol, kDay + 200, "Борис, у тебя есть второй спальник?"},
    Line{bobCarol, bob, kDay + 180, "Есть, привезу."},
    Line{aliceBob, bob, kDay + 60, "Спасибо! Завтра соберу новую версию."},
    Line{channel, alice, kDay, "Совет: сообщения, отправленные без сети, уйдут сами, когда связь вернётся."},
    Line{aliceCarol, carol, 90, "Хлеб, сыр, чай и фонарик, остальное есть."},
    Line{aliceBob, alice, 45, "Новая версия работает, проверила на ноутбуке."},
    Line{routes, carol, 3 * kDay + 600, "Маршрут на субботу: от станции вдоль реки до старой мельницы, 14 км."},
    Line{routes, carol, kDay + 400, "В воскресенье идём на озеро. Возьмите воду и дождевики."},
};

// A few finished calls, so the calls tab has a history with a missed call of Alice's.
// Those of private chats leave their summaries in the chats too, as the server
// writes them, at the same times.
struct Call {
    DemoChat chat;
    Person caller;
    v1::CallType type;
    v1::CallEndReason reason;
    qint64 minutesAgo;
    qint64 durationSecs;
};

constexpr std::array kCalls = {
    Call{group, carol, v1::CALL_TYPE_VIDEO, v1::CALL_END_REASON_HUNG_UP, 2 * kDay + 260, 1240},
    Call{aliceBob, bob, v1::CALL_TYPE_AUDIO, v1::CALL_END_REASON_HUNG_UP, 42, 312},
    Call{aliceBob, alice, v1::CALL_TYPE_VIDEO, v1::CALL_END_REASON_CANCELLED, 38, 0},
    Call{aliceBob, bob, v1::CALL_TYPE_AUDIO, v1::CALL_END_REASON_CANCELLED, 36, 0},
    Call{aliceCarol, carol, v1::CALL_TYPE_AUDIO, v1::CALL_END_REASON_MISSED, 20, 0},
};

// A call's summary in its chat, in the words the server writes them.
QString callSummary(const Call& call) {
    const bool video = call.type == v1::CALL_TYPE_VIDEO;
    switch (call.reason) {
    case v1::CALL_END_REASON_CANCELLED: return video ? u"Отменённый видеозвонок"_qs : u"Отменённый аудиозвонок"_qs;
    case v1::CALL_END_REASON_MISSED: return video ? u"Пропущенный видеозвонок"_qs : u"Пропущенный аудиозвонок"_qs;
    case v1::CALL_END_REASON_DECLINED: return video ? u"Отклонённый видеозвонок"_qs : u"Отклонённый аудиозвонок"_qs;
    default: break;
    }
    const qint64 m = call.durationSecs / 60;
    const QString length = m >= 60   ? u"%1 ч %2 мин"_qs.arg(m / 60).arg(m % 60)
                           : m >= 1 ? u"%1 мин %2 с"_qs.arg(m).arg(call.durationSecs % 60)
                                    : u"%1 с"_qs.arg(call.durationSecs);
    return (video ? u"Видеозвонок · "_qs : u"Аудиозвонок · "_qs) + length;
}

// The chats come into being a little before their first message.
constexpr qint64 kCreatedBeforeFirstMinutes = 10;

// One message to seed. The long conversations' older part is history only: a
// new device's sync brings the recent lines, and the rest comes page by page.
struct SeedLine {
    DemoChat chat;
    Person sender;
    qint64 minutesAgo;
    QString text;
    bool historyOnly = false;
};

std::vector<SeedLine> seedLines() {
    std::vector<SeedLine> lines;
    qint64 oldestGroup = 0;
    qint64 oldestPrivate = 0;
    for (const Line& line : kHistory) {
        lines.push_back({line.chat, line.sender, line.minutesAgo, QString::fromUtf8(line.text)});
        if (line.chat == group)
            oldestGroup = std::max(oldestGroup, line.minutesAgo);
        if (line.chat == aliceBob)
            oldestPrivate = std::max(oldestPrivate, line.minutesAgo);
    }
    for (auto& line : demoGroupPlanning(oldestGroup + 60))
        lines.push_back({group, Person(line.sender), line.minutesAgo, std::move(line.text), true});
    for (auto& line : demoDesignReview(oldestPrivate + 60))
        lines.push_back({aliceBob, Person(line.sender), line.minutesAgo, std::move(line.text), true});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const SeedLine& a, const SeedLine& b) { return a.minutesAgo > b.minutesAgo; });
    return lines;
}

// Shown over the feed of the group and the channel.
const QString kGroupPinned = QStringLiteral("Договорились: в девять у станции.");
const QString kChannelPinned = QStringLiteral("Добро пожаловать в канал Zuno! Здесь рассказываем о новых версиях.");

ChatRecord* titledChat(LoopbackState& state, qint64 member, v1::ChatType type, const QString& title) {
    for (const auto* chat : state.chats.chatsOf(member))
        if (chat->chat.type() == type && QString::fromStdString(chat->chat.title()) == title)
            return state.chats.find(chat->chat.id());
    return nullptr;
}

// A poll after the chat's last line, with the other member's vote, so the poll views have one to show.
void addDemoPoll(LoopbackState& state, ChatRecord& chat, qint64 author, qint64 voter, const QDateTime& at) {
    const QStringList options{QStringLiteral("Гречка"), QStringLiteral("Макароны"), QStringLiteral("Плов")};
    v1::Message message;
    message.set_sender_id(author);
    message.set_kind(v1::MESSAGE_KIND_POLL);
    message.set_text("Что готовим на ужин в походе?");
    const v1::Message& stored = state.store(chat, std::move(message), at);
    v1::PollResults poll;
    poll.set_chat_id(stored.chat_id());
    poll.set_seq(stored.seq());
    poll.set_poll_id(state.polls.nextPollId());
    poll.set_question(stored.text());
    for (qsizetype i = 0; i < options.size(); ++i) {
        poll.add_options(options[i].toStdString());
        poll.add_results()->set_idx(int(i));
    }
    poll.mutable_results(2)->add_voter_ids(voter);
    poll.mutable_results(2)->set_count(1);
    poll.set_total_voters(1);
    state.polls.polls[{stored.chat_id(), stored.seq()}] = poll;
}

// Alice's own set of custom emoji, published and installed by Bob and Carol,
// so that the emoji panel and the messages have pictures to show.
const QString kEmojiSetTitle = QStringLiteral("Колобки");

void addDemoEmojiSet(LoopbackState& state, qint64 owner, std::initializer_list<qint64> installers) {
    if (!state.media)
        return;
    for (const auto* set : state.emojiSets.ownedBy(owner))
        if (QString::fromStdString(set->name()) == kEmojiSetTitle)
            return;
    static const std::array<const char*, kDemoEmojiCount> names = {
        "улыбка", "смех", "подмигивание", "влюблённость", "грусть", "удивление", "спокойствие", "круто"};
    auto& set = state.emojiSets.create(owner, kEmojiSetTitle);
    for (int i = 0; i < kDemoEmojiCount; ++i)
        state.emojiSets.addItem(set, state.media->storePublic(owner, demoEmojiPng(i), QStringLiteral("image/png")),
                                QString::fromUtf8(names[size_t(i)]));
    set.set_published(true);
    for (qint64 account : installers)
        state.emojiSets.install(account, set.id());
}

} // namespace

QList<DemoAccount> demoAccounts() {
    return {
        {QStringLiteral("alice"), QStringLiteral("Алиса Воронова"), QStringLiteral("alice@example.com"),
         QStringLiteral("alice-demo-pass")},
        {QStringLiteral("bob"), QStringLiteral("Борис Ким"), QStringLiteral("bob@example.com"),
         QStringLiteral("bob-demo-pass")},
        {QStringLiteral("carol"), QStringLiteral("Карина Лебедева"), QStringLiteral("carol@example.com"),
         QStringLiteral("carol-demo-pass")},
    };
}

DemoSeedResult seedDemo(LoopbackState& state) {
    DemoSeedResult result;
    const QDateTime now = core::Clock::I().now();

    std::array<qint64, 3> ids{};
    std::array<bool, 3> createdNow{};
    const QList<DemoAccount> people = demoAccounts();
    for (qsizetype i = 0; i < people.size(); ++i) {
        if (const auto* existing = state.accounts.findByUsername(people[i].username)) {
            ids[size_t(i)] = existing->account.id();
            if (!state.accounts.passwordMatches(*existing, people[i].password))
                result.otherPasswords.push_back(people[i].username);
            continue;
        }
        ids[size_t(i)] = state.accounts.create({people[i].username, people[i].email, people[i].password,
                                                people[i].displayName});
        createdNow[size_t(i)] = true;
        ++result.accounts;
    }

    // Pictures for Alice and Bob when they are new, before any chat shows them; Carol keeps her letter.
    if (state.media)
        for (Person person : {alice, bob})
            if (createdNow[person])
                if (auto* record = state.accounts.find(ids[person]))
                    record->account.set_avatar_file_id(
                        state.media->storePublic(ids[person], demoAvatarPng(person), QStringLiteral("image/png"))
                            .toStdString());

    // A new Алиса starts with her friends as contacts; a kept one keeps her own list.
    if (createdNow[alice])
        for (Person friendOf : {bob, carol})
            LoopbackSocial::addOnce(state.social.of(ids[alice]).contacts, ids[friendOf]);

    const std::vector<SeedLine> lines = seedLines();
    std::array<qint64, chatCount> firstMinutesAgo{};
    for (const SeedLine& line : lines)
        firstMinutesAgo[line.chat] = std::max(firstMinutesAgo[line.chat], line.minutesAgo);
    auto createdAt = [&](DemoChat chat) {
        return now.addSecs(-60 * (firstMinutesAgo[chat] + kCreatedBeforeFirstMinutes));
    };

    // Chats found already keep their history; only new ones get the demo lines.
    std::array<ChatRecord*, chatCount> made{};
    auto pair = [&](DemoChat chat, Person a, Person b) {
        if (!state.chats.privateChat(ids[a], ids[b]))
            made[chat] = &state.createChat(v1::CHAT_TYPE_PRIVATE, {ids[a], ids[b]}, {}, createdAt(chat));
    };
    pair(aliceBob, alice, bob);
    pair(aliceCarol, alice, carol);
    pair(bobCarol, bob, carol);
    if (!titledChat(state, ids[alice], v1::CHAT_TYPE_GROUP, kGroupTitle))
        made[group] = &state.createChat(v1::CHAT_TYPE_GROUP, {ids[alice], ids[bob], ids[carol]}, kGroupTitle,
                                        createdAt(group));
    if (!titledChat(state, ids[alice], v1::CHAT_TYPE_CHANNEL, kChannelTitle))
        made[channel] = &state.createChat(v1::CHAT_TYPE_CHANNEL, {ids[alice], ids[bob], ids[carol]}, kChannelTitle,
                                          createdAt(channel));
    if (made[channel])
        seedChannelAdminDemo(state, *made[channel], ids[alice], ids[carol], now);
    if (made[group])
        seedGroupAdminDemo(state, *made[group], ids[alice], ids[bob], now);
    // The new group and channel get pictures; their members hear of it as of any change.
    const std::pair<DemoChat, Person> pictured[] = {{group, carol}, {channel, alice}};
    for (const auto& [which, owner] : pictured) {
        ChatRecord* chat = made[which];
        if (!chat || !state.media)
            continue;
        chat->chat.set_avatar_file_id(
            state.media->storePublic(ids[owner], demoAvatarPng(which == group ? 2 : 3), QStringLiteral("image/png"))
                .toStdString());
        for (qint64 member : chat->memberIds()) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
            update.set_chat_id(chat->chat.id());
            *update.mutable_chat() = chat->chat;
            state.logAndPush(member, std::move(update));
        }
    }
    if (!titledChat(state, ids[carol], v1::CHAT_TYPE_CHANNEL, kRoutesTitle)) {
        made[routes] = &state.createChat(v1::CHAT_TYPE_CHANNEL, {ids[carol], ids[bob]}, kRoutesTitle, createdAt(routes));
        auto& chat = made[routes]->chat;
        chat.set_is_public(true);
        chat.set_username(kRoutesUsername);
        chat.set_description("Пешие маршруты на выходные: куда, сколько идти и что взять.");
        for (qint64 member : made[routes]->memberIds()) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_CHAT_UPDATED);
            update.set_chat_id(chat.id());
            *update.mutable_chat() = chat;
            state.logAndPush(member, std::move(update));
        }
    }
    result.chats = int(std::count_if(made.begin(), made.end(), [](const ChatRecord* c) { return c != nullptr; }));
    // Not counted: they belong to none of the demo people.
    seedCommunityCatalogDemo(state, now);

    std::array<qint64, chatCount> pinnedSeq{};
    for (const SeedLine& line : lines) {
        ChatRecord* chat = made[line.chat];
        if (!chat)
            continue;
        v1::Message message;
        message.set_sender_id(ids[line.sender]);
        message.set_kind(v1::MESSAGE_KIND_TEXT);
        message.set_text(line.text.toStdString());
        message.set_reply_to_seq(0);
        const QDateTime at = now.addSecs(-60 * line.minutesAgo);
        qint64 seq;
        if (line.historyOnly) {
            setTimestamp(message.mutable_created_at(), at);
            seq = state.chats.append(*chat, std::move(message)).seq();
        } else {
            seq = state.store(*chat, std::move(message), at).seq();
        }
        if ((line.chat == group && line.text == kGroupPinned) || (line.chat == channel && line.text == kChannelPinned))
            pinnedSeq[line.chat] = seq;
        ++result.messages;
    }
    for (DemoChat which : {group, channel})
        if (made[which] && pinnedSeq[which] > 0)
            state.pin(*made[which], pinnedSeq[which]);
    // The group's plan has its reactions already, so the chips show from the start.
    if (made[group] && pinnedSeq[group] > 0) {
        state.react(*made[group], pinnedSeq[group], ids[1], "👍");
        state.react(*made[group], pinnedSeq[group], ids[2], "👍");
        state.react(*made[group], pinnedSeq[group], ids[0], "🔥");
    }

    if (ChatRecord* chat = made[aliceCarol])
        addDemoPoll(state, *chat, ids[alice], ids[carol], now.addSecs(-60 * 80));
    // Filed with their chats: seeding again files no call twice. After the poll, so each
    // chat's history stays in order.
    for (const Call& call : kCalls) {
        ChatRecord* chat = made[call.chat];
        if (!chat)
            continue;
        LoopbackCallHistory::FinishedCall finished;
        finished.chatId = chat->chat.id();
        finished.callerId = ids[call.caller];
        for (qint64 member : chat->memberIds())
            if (member != finished.callerId)
                finished.calleeIds.push_back(member);
        finished.type = call.type;
        finished.reason = call.reason;
        finished.durationMs = call.durationSecs * 1000;
        finished.startedAt = now.addSecs(-60 * call.minutesAgo);
        finished.isGroup = chat->chat.type() == v1::CHAT_TYPE_GROUP;
        finished.chatTitle = QString::fromStdString(chat->chat.title());
        state.callHistory.file(finished);
        if (!finished.isGroup) {
            v1::Message summary;
            summary.set_sender_id(finished.callerId);
            summary.set_kind(v1::MESSAGE_KIND_CALL);
            summary.set_text(callSummary(call).toStdString());
            state.store(*chat, std::move(summary), finished.startedAt);
            ++result.messages;
        }
    }
    addDemoEmojiSet(state, ids[alice], {ids[bob], ids[carol]});
    result.messages +=
        addDemoSpecials(state, {made[aliceBob], made[group], made[routes], ids[alice], ids[bob], ids[carol]}, now);
    seedDemoBot(state, ids[alice], now, result);

    // Bob and Carol are in a group call of the group, for the banner that offers it. A running
    // call does not outlive the process, so it is put in place on every start. Nobody's client
    // is behind their seats: unless their own clients take them within the ring limit, they
    // leave, and the call ends as any does with nobody left in it.
    if (const ChatRecord* chat = titledChat(state, ids[alice], v1::CHAT_TYPE_GROUP, kGroupTitle)) {
        state.conferenceAdmission = true;
        v1::ConferencePreview running;
        running.mutable_call()->set_id(chat->chat.id() * 1000 + 1);
        running.mutable_call()->set_chat_id(chat->chat.id());
        running.mutable_call()->set_caller_id(ids[carol]);
        running.mutable_call()->set_type(v1::CALL_TYPE_AUDIO);
        running.mutable_call()->set_is_group(true);
        running.mutable_call()->add_participants(ids[carol]);
        running.mutable_call()->add_participants(ids[bob]);
        running.set_title(kGroupTitle.toStdString());
        running.set_occupied(2);
        running.set_capacity(8);
        running.set_full(false);
        state.calls.script(chat->chat.id(), running);
        letUnconnectedScriptedSeatsGo(state, running.call().id(), relayedcall::ringMs);
    }

    return result;
}

} // namespace testsupport
