#pragma once

#include "ui/avatars/avatar_pictures.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace zuno {

struct ChatRowView;

// Paints the rows of a ChatListModel: avatar, title, mute bell and time on the
// first line, preview and unread badge (or my last message's status) on the
// second, and a divider under the text. Wide pages get compact rows.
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

private:
    bool _wide = false;
    QPointer<AvatarPictures> _pictures;
};

} // namespace zuno
