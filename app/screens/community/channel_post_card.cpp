#include "screens/community/channel_post_card.h"

#include "kit/icons.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/community/channel_post_views.h"
#include "session/session.h"
#include "ui/avatar.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The post's media: its thumbnail when it has one, else a box with the kind's icon.
QWidget* mediaBlock(const ChatEntry& entry, ZunoSession& session) {
    const v1::Attachment& a = *entry.attachment;
    if (session.mediaExpired(a)) {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(12, 10, 12, 0);
        auto* icon = new kit::IconView(QStringLiteral("broken_image"), 24);
        icon->setColorRole(int(kit::ColorRole::onSurfaceVariant));
        l->addWidget(icon);
        auto* text = kit::makeLabel(L::expiredMedia(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
        text->setWordWrap(true);
        l->addWidget(text, 1);
        return row;
    }
    const bool video = entry.kind == v1::MESSAGE_KIND_VIDEO;
    const bool tile = entry.kind == v1::MESSAGE_KIND_AUDIO || entry.kind == v1::MESSAGE_KIND_DOCUMENT;
    const QImage thumb = tile ? QImage() : QImage::fromData(QByteArray::fromStdString(a.thumb()));
    auto* box = new kit::Surface(kit::ColorRole::surfaceContainerHighest, 0);
    box->setObjectName(QStringLiteral("postCardMedia"));
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(12, 8, 12, 8);
    if (!thumb.isNull()) {
        auto* picture = new QLabel;
        picture->setPixmap(QPixmap::fromImage(thumb.scaledToHeight(std::min(thumb.height(), 220), Qt::SmoothTransformation)));
        picture->setAlignment(Qt::AlignCenter);
        l->addWidget(picture, 1);
        box->setFixedHeight(std::min(260, picture->pixmap().height() + 16));
        return box;
    }
    const QString icon = video ? QStringLiteral("play_circle_filled")
                         : tile ? (entry.kind == v1::MESSAGE_KIND_AUDIO ? QStringLiteral("mic") : QStringLiteral("insert_drive_file"))
                                : QStringLiteral("photo");
    auto* view = new kit::IconView(icon, tile ? 28 : 52);
    view->setColorRole(int(kit::ColorRole::primary));
    l->addWidget(view);
    if (tile) {
        auto* name = kit::makeLabel(QString::fromStdString(a.name()), kit::TextStyle::bodyMedium, kit::ColorRole::onSurface);
        l->addWidget(name, 1);
        box->setFixedHeight(56);
    } else {
        l->setAlignment(view, Qt::AlignCenter);
        box->setFixedHeight(video ? 180 : 140);
    }
    return box;
}

} // namespace

PostCard::PostCard(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _entry(entry) {
    setObjectName(QStringLiteral("postCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    if (entry.attachment && !entry.deleted)
        column->addWidget(mediaBlock(entry, session));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, entry.attachment && !entry.deleted ? 0 : 10, 12, 0);
    header->setSpacing(8);
    const QString title = session.chatTitle(chatId).value_or(L::channel());
    const v1::Chat* chat = session.chatOf(chatId);
    std::optional<QString> avatarFile;
    if (chat && !chat->avatar_file_id().empty())
        avatarFile = QString::fromStdString(chat->avatar_file_id());
    header->addWidget(new ZunoAvatar({.name = title,
                                      .radius = 15,
                                      .session = &session,
                                      .avatarFileId = avatarFile,
                                      .icon = avatarFile ? std::nullopt : std::optional(QStringLiteral("campaign"))}));
    auto* name = kit::makeLabel(title, kit::TextStyle::labelLarge, kit::ColorRole::primary);
    QFont f = name->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    header->addWidget(name, 1);
    column->addLayout(header);

    if (!entry.text.isEmpty() && !entry.deleted) {
        auto* text = kit::makeLabel(entry.text, kit::TextStyle::bodyMedium, kit::ColorRole::onSurface);
        text->setObjectName(QStringLiteral("postCardText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setContentsMargins(12, 0, 12, 0);
        column->addWidget(text);
    }
    if (entry.seq && !entry.deleted) {
        auto* strip = new ReactionStrip(session, chatId, *entry.seq);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(strip, 1);
        column->addLayout(row);
    }
}

void PostCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -10 + 10), 16, 16);
    p.fillPath(path, kit::theme().isDark() ? QColor(0xFF182533u) : QColor(Qt::white));
}

void PostCard::contextMenuEvent(QContextMenuEvent* e) {
    if (!_entry.seq || _entry.deleted)
        return;
    showChannelPostMenu(this, _session, _entry, e->globalPos());
}

} // namespace zuno
