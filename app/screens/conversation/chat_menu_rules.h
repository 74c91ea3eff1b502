#pragma once

#include "zuno/v1/model.pb.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

namespace chat_menu {

// What the chat menu, the call button and the title tap depend on, read from
// the session when the header is built.
struct ChatFacts {
    bool group = false;
    bool channel = false;
    bool favourites = false;
    bool canPublish = true;
    bool discussionOfChannel = false;
    bool muted = false;
    std::optional<v1::Account> peer; // never the signed-in account itself
    bool peerBlocked = false;
};
ChatFacts factsOf(const ZunoSession& session, qint64 chatId);

struct MenuEntry {
    QString value; // "chat_tabs", "chat_appearance", "invite", "suggest", "settings", "mute", "auto_delete", "block"
    QString icon;
    QString title;
};
std::vector<MenuEntry> menuEntries(const ChatFacts& facts);

// The header's call button: none, or its tooltip.
std::optional<QString> callButtonTooltip(const ChatFacts& facts);

// What a tap on the header title opens.
enum class InfoTarget { none, profile, channelSettings, groupSettings };
InfoTarget infoTarget(const ChatFacts& facts);

// The name a block dialog asks about: the display name, else the user name.
QString blockName(const v1::Account& account);

// ---- auto-delete ----
// The periods the dialog offers, in seconds, "off" first.
inline constexpr std::array<quint32, 9> autoDeletePeriods = {0,      3600,    21600,   43200,  86400,
                                                             259200, 604800, 1209600, 2592000};
inline constexpr quint32 minAutoDelete = 3600;
inline constexpr quint32 maxAutoDelete = 2592000;
// "Off", whole hours under a day, whole days under a week, whole weeks under a month, "1 month".
QString autoDeleteLabel(std::optional<quint32> seconds);

enum class PeriodUnit { hours, days, weeks };
inline constexpr qint64 maxCustomNumber = 10000;
// The number typed in the custom dialog: from 1 to 10000, else none.
std::optional<qint64> customNumber(const QString& typed);
// The custom period in seconds when it lies from one hour to a month, else none.
std::optional<quint32> customPeriod(qint64 number, PeriodUnit unit);

} // namespace chat_menu
} // namespace zuno
