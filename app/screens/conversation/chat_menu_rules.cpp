/*
 * Decides what a chat's menu, call button and title offer, and converts auto-delete periods to
 * labels and typed input to seconds. factsOf takes a snapshot of the session, and the other
 * functions work only on the values they are given. For a custom period, customNumber comes first:
 * its upper limit keeps the multiplication in customPeriod small.
 */
#include "screens/conversation/chat_menu_rules.h"

#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "session/session.h"

namespace zuno::chat_menu {

ChatFacts factsOf(const ZunoSession& session, qint64 chatId) {
    ChatFacts facts;
    const v1::ChatType type = session.chatTypeOf(chatId);
    facts.group = type == v1::CHAT_TYPE_GROUP;
    facts.channel = type == v1::CHAT_TYPE_CHANNEL;
    facts.favourites = type == v1::CHAT_TYPE_FAVORITES;
    facts.canPublish = session.canPublishIn(chatId);
    facts.discussionOfChannel = session.isDiscussionOfChannel(chatId);
    facts.muted = session.isChatMuted(chatId);
    // One's own account is left out, so nobody is offered to block or call themselves. The peer is
    // copied, so the facts do not point into the session.
    if (const v1::Account* peer = session.peerOf(chatId); peer && peer->id() != session.myAccountId()) {
        facts.peer = *peer;
        facts.peerBlocked = session.isBlocked(peer->id());
    }
    return facts;
}

// The order of the pushes is the order of the menu, and each value must have its branch in
// ChatMenu::select. A private chat with a known peer gets chat_tabs, chat_appearance, mute,
// auto_delete and block.
std::vector<MenuEntry> menuEntries(const ChatFacts& facts) {
    std::vector<MenuEntry> entries;
    entries.push_back({QStringLiteral("chat_tabs"), QStringLiteral("tab"), L::tabsChoose()});
    entries.push_back({QStringLiteral("chat_appearance"), QStringLiteral("wallpaper"), L::chatAppearance()});
    if (facts.group || facts.channel)
        entries.push_back({QStringLiteral("invite"), QStringLiteral("link"), L::inviteByLink()});
    if (facts.channel && !facts.canPublish)
        entries.push_back({QStringLiteral("suggest"), QStringLiteral("rate_review"), L::suggestAPost()});
    if (facts.channel || facts.group)
        entries.push_back({QStringLiteral("settings"), QStringLiteral("settings"),
                           facts.channel ? L::channelSettings() : L::groupSettings()});
    // Icon and title name what a tap will do, not the present state: a muted chat offers to turn
    // notifications on.
    entries.push_back({QStringLiteral("mute"),
                       facts.muted ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off"),
                       facts.muted ? L::turnNotificationsOn() : L::turnNotificationsOff()});
    entries.push_back({QStringLiteral("auto_delete"), QStringLiteral("auto_delete"),
                       L::autoDeleteMessages()});
    if (facts.peer)
        entries.push_back({QStringLiteral("block"),
                           facts.peerBlocked ? QStringLiteral("lock_open") : QStringLiteral("block"),
                           facts.peerBlocked ? L::privUnblock() : L::contactsBlock()});
    return entries;
}

std::optional<QString> callButtonTooltip(const ChatFacts& facts) {
    // No call in a channel, in a channel's discussion group, or in a non-group chat without a
    // known peer.
    if (facts.channel || (facts.group && facts.discussionOfChannel) || (!facts.group && !facts.peer))
        return std::nullopt;
    return facts.group ? L::groupAudioCall() : L::contactsAudioCall();
}

InfoTarget infoTarget(const ChatFacts& facts) {
    // Tested first, so this chat opens nothing even if a peer is set.
    if (facts.favourites)
        return InfoTarget::none;
    if (facts.channel)
        return InfoTarget::channelSettings;
    if (facts.group)
        return InfoTarget::groupSettings;
    // Any other kind is a private chat: its peer's profile, when the peer is known.
    return facts.peer ? InfoTarget::profile : InfoTarget::none;
}

QString blockName(const v1::Account& account) {
    const QString name = QString::fromStdString(account.display_name());
    return name.isEmpty() ? QString::fromStdString(account.username()) : name;
}

QString autoDeleteLabel(std::optional<quint32> seconds) {
    // No value and 0 both read as off.
    const quint32 s = seconds.value_or(0);
    if (s == 0)
        return L::deviceAutoOff();
    if (s < 86400)
        return L::privAutoHours(s / 3600);
    if (s < 604800)
        return L::privAutoDays(s / 86400);
    // Must precede the weeks: 2592000 / 604800 would give 4 weeks instead of a month. 1209600
    // passes on and gives 2.
    if (s >= maxAutoDelete)
        return L::privAutoMonth();
    return L::privAutoWeeks(s / 604800);
}

std::optional<qint64> customNumber(const QString& typed) {
    bool ok = false;
    const qint64 n = typed.trimmed().toLongLong(&ok);
    // `ok` is false for empty text, non-digits and numbers too large for 64 bits. " 12 " gives 12;
    // "0" and "10001" give none.
    if (!ok || n < 1 || n > maxCustomNumber)
        return std::nullopt;
    return n;
}

std::optional<quint32> customPeriod(qint64 number, PeriodUnit unit) {
    const qint64 unitSeconds = unit == PeriodUnit::hours ? 3600 : unit == PeriodUnit::days ? 86400 : 604800;
    // Computed in 64 bits: 10000 weeks are 6048000000 seconds, more than quint32 holds. The range
    // check therefore comes before the narrowing. 30 days, exactly 2592000, pass; 5 weeks,
    // 3024000, do not.
    const qint64 period = number * unitSeconds;
    if (period < minAutoDelete || period > maxAutoDelete)
        return std::nullopt;
    return quint32(period);
}

} // namespace zuno::chat_menu
