#include "screens/community/channel_post_card.h"

#include "kit/icons.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/community/channel_post_views.h"
#include "session/session.h"
#include "screens/community/post_media_view.h"
#include "ui/avatar.h"
#include "ui/emoji_pictures.h"
#include "ui/rich_text_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

namespace {

// An audio file's or a document's tile: the kind's icon and the file's name.
QWidget* fileTile(const ChatEntry& entry) {
    auto* box = new kit::Surface(kit::ColorRole::surfaceContainerHighest, 12);
    box->setObjectName(QStringLiteral("postCardFile"));
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(12, 8, 12, 8);
    auto* view = new kit::IconView(entry.kind == v1::MESSAGE_KIND_AUDIO ? QStringLiteral("mic")
                                                                         : QStringLiteral("insert_drive_file"),
                                   28);
    view->setColorRole(int(kit::ColorRole::primary));
    l->addWidget(view);
    auto* name = kit::makeLabel(QString::fromStdString(entry.attachment->name()), kit::TextStyle::bodyMedium,
                                kit::ColorRole::onSurface);
    l->addWidget(name, 1);
    box->setFixedHeight(56);
    auto* row = new QWidget;
    auto* around = new QHBoxLayout(row);
    around->setContentsMargins(12, 10, 12, 0);
    around->addWidget(box);
    return row;
}

} // namespace

PostCard::PostCard(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _entry(entry) {
    setObjectName(QStringLiteral("postCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    // Rows keep their own heights; any height left over goes below them.
    column->setAlignment(Qt::AlignTop);
    _pictures = new EmojiPictures(session, this);
    if (entry.attachment && !entry.deleted) {
        const bool file = entry.kind == v1::MESSAGE_KIND_AUDIO || entry.kind == v1::MESSAGE_KIND_DOCUMENT;
        if (file && !session.mediaExpired(*entry.attachment)) {
            column->addWidget(fileTile(entry));
        } else {
            _media = new PostMediaView(session, entry, chatId);
            _media->setPictureCorners(16, true);
            column->addWidget(_media);
        }
    }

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
        _text = richMessageText(session, entry.text, entry.entities, _pictures);
        _text->setObjectName(QStringLiteral("postCardText"));
        _text->setBackground(cardColor());
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(_text, 1);
        column->addLayout(row);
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
    p.fillPath(path, cardColor());
}

QColor PostCard::cardColor() { return kit::theme().isDark() ? QColor(0xFF182533u) : QColor(Qt::white); }

void PostCard::contextMenuEvent(QContextMenuEvent* e) {
    if (!_entry.seq || _entry.deleted)
        return;
    std::optional<QString> selected;
    if (_text && !_text->selectedText().isEmpty())
        selected = _text->selectedText();
    showChannelPostMenu(this, _session, _entry, e->globalPos(), std::move(selected));
}

} // namespace zuno
