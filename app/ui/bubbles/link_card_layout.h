#pragma once

#include "session/chat_entry.h"
#include "ui/feed_tap.h"

#include "zuno/v1/chat.pb.h"

#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// The subtitle of an invite card: the channel or group word, then, for a
// public chat with members, " · " and the member count.
QString invitePreviewSubtitle(const v1::InvitePreview& preview);

// "Install the emoji set “{1}”?" for a set's name.
QString emojiSetInstallAsk(const QString& name);

// The card the feed adds under a message whose text holds an invite link
// (first) or else an emoji-set link, in bubble coordinates.
struct LinkCardLayout {
    FeedTap tap; // the invite or emoji-set token the whole card opens
    QRectF rect;
    QRectF avatar;
    std::optional<QString> avatarName; // a preview's letter avatar; else the kind's icon
    QString icon;
    bool channel = false;
    QString title;
    QString subtitle;
    QRectF textRect;
    QRectF trailing; // the invite's button, or the emoji card's download icon
    QString buttonText;

    void moveBy(QPointF delta);
};

// The card for the entry's text, at most `maxWidth` wide at the origin; none
// when the text holds neither link. The text is read when the entry has no
// attachment or a non-empty text.
std::optional<LinkCardLayout> linkCardOf(const ChatEntry& entry, const LinkLookups& lookups, const kit::Theme& theme,
                                         qreal maxWidth);
void paintLinkCard(QPainter& p, const LinkCardLayout& card, const kit::Theme& theme);

} // namespace zuno
