/*
 * Builds a card for one channel post, once, from the entry it is given. The constructor stacks the
 * attachment, the header, the text and the reaction strip in one column and leaves out the parts
 * the entry doesn't have. An attachment becomes either a file tile or a media view, so at most one
 * of the two pointers is set. Right clicks on the card and menu requests from the file tile end in
 * the same method, which works from the stored copy of the entry.
 */
#include "screens/community/channel_post_card.h"

#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "screens/community/channel_post_views.h"
#include "session/session.h"
#include "screens/community/post_media_view.h"
#include "ui/avatars/avatar.h"
#include "ui/bubbles/chat_voice_or_document.h"
#include "ui/emoji_pictures.h"
#include "ui/rich_text_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

PostCard::PostCard(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _entry(entry) {
    setObjectName(QStringLiteral("postCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(8);
    // Rows keep their own heights; any height left over goes below them.
    column->setAlignment(Qt::AlignTop);
    // Made before the text below, which is handed this object for its custom emoji.
    _pictures = new EmojiPictures(session, this);
    if (entry.attachment && !entry.deleted) {
        const bool file = entry.kind == v1::MESSAGE_KIND_AUDIO || entry.kind == v1::MESSAGE_KIND_DOCUMENT;
        // Only an audio or document that hasn't expired gets the file tile. An expired one goes to
        // the media view, like photos and videos.
        if (file && !session.mediaExpired(*entry.attachment)) {
            // The tile keeps this callback, so it holds a guarded pointer and does nothing once
            // the card is gone.
            const QPointer<PostCard> self(this);
            _file = chatVoiceOrDocument(entry, session, [self](QPoint at) {
                if (self)
                    self->_showMenu(at);
            });
            _file->setBackground(cardColor());
            auto* row = new QHBoxLayout;
            row->setContentsMargins(12, 10, 12, 0);
            // A player takes the card's width (up to its own most), a tile only its own.
            if (_file->voice())
                row->addWidget(_file, 1);
            else
                row->addWidget(_file, 0, Qt::AlignLeft);
            column->addLayout(row);
        } else {
            _media = new PostMediaView(session, entry, chatId);
            _media->setPictureCorners(16, true);
            column->addWidget(_media);
        }
    }

    auto* header = new QHBoxLayout;
    // Media above already sets the header apart through the column's spacing of 8; without it the
    // header needs its own 10 from the card's top edge.
    header->setContentsMargins(12, entry.attachment && !entry.deleted ? 0 : 10, 12, 0);
    header->setSpacing(8);
    const QString title = session.chatTitle(chatId).value_or(L::channel());
    const v1::Chat* chat = session.chatOf(chatId);
    // Stays empty when the chat is unknown or has no avatar; the avatar then gets the "campaign"
    // icon.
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
    // Reactions are looked up by sequence number, so an entry without one gets no strip.
    if (entry.seq && !entry.deleted) {
        auto* strip = new ReactionStrip(session, chatId, *entry.seq);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 12, 0);
        row->addWidget(strip, 1);
        column->addLayout(row);
    }
}

// Uses the radius of 16 that the media's corners have, so the two outlines meet.
void PostCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -10 + 10), 16, 16);
    p.fillPath(path, cardColor());
}

QColor PostCard::cardColor() { return kit::theme().isDark() ? QColor(0xFF182533u) : QColor(Qt::white); }

void PostCard::contextMenuEvent(QContextMenuEvent* e) { _showMenu(e->globalPos()); }

// Without a sequence number, or for a deleted post, no menu opens.
void PostCard::_showMenu(QPoint at) {
    if (!_entry.seq || _entry.deleted)
        return;
    // An empty selection is passed on as none, not as an empty string.
    std::optional<QString> selected;
    if (_text && !_text->selectedText().isEmpty())
        selected = _text->selectedText();
    showChannelPostMenu(this, _session, _entry, at, std::move(selected));
}

} // namespace zuno
