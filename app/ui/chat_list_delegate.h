#pragma once

#include "models/chat_list_model.h"
#include "ui/avatars/avatar_pictures.h"

#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>
#include <unordered_map>
#include <utility>

namespace zuno {

// Paints the rows of a ChatListModel: avatar, title, mute bell and time on the
// first line, preview and unread badge (or my last message's status) on the
// second, and a divider under the text. Wide pages get compact rows.
//
// Each row is laid out and drawn once into a picture of its own, kept while what
// it shows stays the same (its texts, marks, size, hover and focus, the avatar
// picture): a repaint of the list, as a catch-up moves rows around, copies the
// rows it already has instead of shaping their texts again.
class ChatListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChatListDelegate(QObject* parent = nullptr);

    void setWide(bool wide) { _wide = wide; }
    // Where avatar pictures come from; without one every row shows its letter.
    void setPictures(AvatarPictures* pictures) { _pictures = pictures; }
    bool wide() const { return _wide; }
    qreal avatarRadius() const { return _wide ? 22 : 26; }
    int dividerIndent() const { return _wide ? 72 : 80; }
    int rowHeight() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The avatar without a picture: the gradient circle with the initial or the icon.
    static void paintAvatar(QPainter& p, const QRectF& circle, const ChatRowView& view);
    // The row's picture in the circle when it is loaded, else the letter avatar.
    void paintRowAvatar(QPainter& p, const QRectF& circle, const ChatRowView& view) const;

    // How many rows are kept drawn now, at most kKeptRows; how many were drawn
    // afresh so far (a repaint of rows that did not change draws none).
    int keptRows() const { return int(_kept.size()); }
    quint64 drawnRows() const { return _drawn; }
    static constexpr int kKeptRows = 40;

private:
    // Everything a row's picture depends on.
    struct Look {
        ChatRowView view;
        QString time;
        QSize size;
        qreal dpr = 1;
        qint64 avatarPicture = 0; // the loaded picture's cache key, 0 for the letter
        bool hover = false;
        bool selected = false;
        bool focusRing = false;
        bool divider = false;
        bool operator==(const Look& other) const {
            return view == other.view && time == other.time && size == other.size && dpr == other.dpr &&
                   avatarPicture == other.avatarPicture && hover == other.hover && selected == other.selected &&
                   focusRing == other.focusRing && divider == other.divider;
        }
        qint64 minute = 0; // of the clock when `time` was worded; not part of the look
    };
    struct Kept {
        Look look;
        QPixmap picture;
        quint64 used = 0;
    };
    void _paintRow(QPainter& p, const QRectF& r, const Look& look) const;
    // The text elided to `width` (none: whole) and laid out once; valid until the next call.
    const QStaticText& _laidOut(const QString& text, const QFont& font, std::optional<qreal> width = {}) const;
    QPixmap _avatarPicture(const ChatRowView& view, qreal side, qreal dpr) const;
    void _keep(qint64 chatId, Look look, QPixmap picture) const;

    bool _wide = false;
    QPointer<AvatarPictures> _pictures;
    mutable std::unordered_map<qint64, Kept> _kept; // by chat id
    // Texts of the rows drawn lately, by font, width and text: a row drawn again for
    // a new count or preview lays out only those.
    mutable QHash<QString, std::pair<QFont, QStaticText>> _texts;
    static constexpr int kKeptTexts = 512;
    static constexpr qsizetype kLongestLine = 400;
    mutable quint64 _paints = 0;
    mutable quint64 _drawn = 0;
};

} // namespace zuno
