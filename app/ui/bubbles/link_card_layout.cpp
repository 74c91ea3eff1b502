/*
 * Finds an invite or emoji-set link in a message's text, turns it into a card and paints that
 * card. linkCardOf settles the texts and rectangles up front, starting from x = 0; moveBy can then
 * shift the finished geometry, and paintLinkCard draws from what was stored. The kind held in tap
 * picks one of two looks, a button for invites and a download icon for emoji sets, in both layout
 * and painting, so the two steps must keep using the same fonts and gaps.
 */
#include "ui/bubbles/link_card_layout.h"

#include "domain/emoji_links.h"
#include "domain/invites.h"
#include "domain/join_links.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "ui/avatars/avatar.h"
#include "ui/bubbles/special_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

constexpr qreal kPadH = 12;
constexpr qreal kPadV = 10;
constexpr qreal kLead = 32; // the avatar's or icon's column
constexpr qreal kIcon = 28;
constexpr qreal kButtonW = 96;
constexpr qreal kButtonH = 44;
constexpr qreal kDownload = 20;
constexpr qreal kCardW = 420;

// Used both to measure and to draw the title, so both callers must pass the same flag or the text
// no longer fits its column.
QFont titleFont(const kit::Theme& theme, bool emoji) {
    if (!emoji)
        return theme.font(kit::TextStyle::titleSmall);
    QFont f = theme.font(kit::TextStyle::bodyMedium);
    f.setWeight(QFont::Medium);
    return f;
}

} // namespace

QString invitePreviewSubtitle(const v1::InvitePreview& preview) {
    QString out = invites::previewIsChannel(preview) ? L::channel() : L::group();
    if (invites::previewShowsMemberCount(preview))
        out += QStringView(invites::separator).toString() + L::membersCount(preview.member_count());
    return out;
}

QString emojiSetInstallAsk(const QString& name) {
    return L::installTheEmojiSet1().arg(name);
}

// The four rectangles share one coordinate system; a rectangle added to the card must be shifted
// here too, or it stays behind when the card moves.
void LinkCardLayout::moveBy(QPointF delta) {
    rect.translate(delta);
    avatar.translate(delta);
    textRect.translate(delta);
    trailing.translate(delta);
}

std::optional<LinkCardLayout> linkCardOf(const ChatEntry& e, const LinkLookups& lookups, const kit::Theme& theme,
                                         qreal maxWidth) {
    // A deleted entry gets no card even if its text still holds a link.
    if (e.deleted || (e.attachment && e.text.isEmpty()))
        return std::nullopt;
    LinkCardLayout card;
    // Fills tap and subtitle on the way and returns true just for an emoji set. An invite wins
    // even when an emoji-set link stands earlier in the text.
    const bool emoji = [&] {
        if (const auto invite = JoinLink::firstFromText(e.text)) {
            card.tap = {FeedTap::Kind::invite, invite->token};
            card.subtitle = invite->text;
            return false;
        }
        if (const auto set = EmojiSetLink::firstFromText(e.text)) {
            card.tap = {FeedTap::Kind::emojiSet, set->token};
            card.subtitle = set->text;
            return true;
        }
        // Marks that neither link was found; the check after the lambda turns it into no card, so
        // this kind never reaches a caller.
        card.tap.kind = FeedTap::Kind::link;
        return false;
    }();
    if (card.tap.kind == FeedTap::Kind::link)
        return std::nullopt;

    if (emoji) {
        // The lookup may be unset or know no name yet; both cases, and an empty name, fall back to
        // the general wording.
        const std::optional<QString> name = lookups.emojiSetName ? lookups.emojiSetName(card.tap.value) : std::nullopt;
        card.title = name && !name->isEmpty() ? emojiSetInstallAsk(*name)
                                              : L::emojiInstallByLink();
        card.icon = QStringLiteral("sentiment_satisfied_alt");
    } else {
        const std::optional<v1::InvitePreview> preview =
            lookups.invitePreview ? lookups.invitePreview(card.tap.value) : std::nullopt;
        card.title = preview && !preview->title().empty() ? QString::fromStdString(preview->title()) : L::communityInvite();
        // Without a preview the subtitle stays the link's own text and avatarName stays unset,
        // which makes painting fall back to the icon.
        if (preview) {
            card.subtitle = invitePreviewSubtitle(*preview);
            card.channel = invites::previewIsChannel(*preview);
            if (!preview->avatar_file_id().empty())
                card.avatarName = card.title;
        }
        card.icon = QStringLiteral("groups");
        card.buttonText = L::permOpen();
    }

    const QFontMetricsF tfm(titleFont(theme, emoji));
    const QFontMetricsF sfm(theme.font(kit::TextStyle::bodySmall));
    const qreal trailingW = emoji ? kDownload : kButtonW;
    // Never wider than the bubble allows: on a narrow one the title column gives way.
    const qreal w = std::min(maxWidth, kCardW);
    // The 2 is the gap between title and subtitle; paintLinkCard repeats it when it splits
    // textRect.
    const qreal textH = tfm.height() + 2 + sfm.height();
    // The tallest part sets the row: an invite is at least 44, so its card is at least 64 high
    // with the paddings, while an emoji card is at least 32 and so 52.
    const qreal rowH = std::max({textH, emoji ? kIcon : kButtonH, kLead});
    card.rect = QRectF(0, 6, w, std::ceil(rowH + 2 * kPadV));
    const qreal midY = card.rect.center().y();
    card.avatar = QRectF(kPadH, midY - kLead / 2, kLead, kLead);
    const qreal textLeft = kPadH + kLead + 10;
    // At the full width of 420 an invite's text runs from 54 to 304, and an emoji card's from 54
    // to 380.
    const qreal textRight = w - kPadH - trailingW - 8;
    // The floor of 20 keeps the width positive on a narrow bubble; for an invite it takes over
    // once the card is less than 190 wide.
    card.textRect = QRectF(textLeft, midY - textH / 2, std::max<qreal>(textRight - textLeft, 20), textH);
    const qreal th = emoji ? kDownload : kButtonH;
    card.trailing = QRectF(w - kPadH - trailingW, midY - th / 2, trailingW, th);
    return card;
}

void paintLinkCard(QPainter& p, const LinkCardLayout& card, const kit::Theme& theme) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool emoji = card.tap.kind == FeedTap::Kind::emojiSet;
    QPainterPath box;
    box.addRoundedRect(card.rect, 12, 12);
    p.fillPath(box, theme.color(kit::ColorRole::surfaceContainerHighest));
    const QColor primary = theme.color(kit::ColorRole::primary);
    if (card.avatarName)
        Vyl::paintLetterAvatar(p, card.avatar, *card.avatarName,
                               card.channel ? QStringLiteral("campaign") : QStringLiteral("group"),
                               theme.font(kit::TextStyle::labelLarge));
    else
        special::drawIcon(p, card.icon, primary,
                          QRectF(card.avatar.center() - QPointF(kIcon / 2, kIcon / 2), QSizeF(kIcon, kIcon)));
    const QFont tf = titleFont(theme, emoji);
    // The title's height is not stored but measured again; the subtitle gets what textRect has
    // left after it and the gap.
    const qreal th = QFontMetricsF(tf).height();
    special::drawLine(p, QRectF(card.textRect.left(), card.textRect.top(), card.textRect.width(), th), card.title, tf,
                      theme.color(kit::ColorRole::onSurface));
    special::drawLine(p, QRectF(card.textRect.left(), card.textRect.top() + th + 2, card.textRect.width(),
                                card.textRect.height() - th - 2),
                      card.subtitle, theme.font(kit::TextStyle::bodySmall),
                      emoji ? theme.color(kit::ColorRole::onSurfaceVariant) : primary);
    if (emoji) {
        special::drawIcon(p, QStringLiteral("download"), primary, card.trailing);
    } else {
        QPainterPath button;
        // A radius of half the height rounds the ends fully, giving a pill.
        button.addRoundedRect(card.trailing, card.trailing.height() / 2, card.trailing.height() / 2);
        p.fillPath(button, primary);
        special::drawLine(p, card.trailing, card.buttonText, theme.font(kit::TextStyle::labelLarge),
                          theme.color(kit::ColorRole::onPrimary), Qt::AlignHCenter);
    }
    p.restore();
}

} // namespace zuno
