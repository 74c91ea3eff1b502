#pragma once

#include "domain/link_types.h"
#include "kit/theme.h"
#include "ui/bubbles/message_body_layout.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

class EmojiPictures;

// A message text as the feed draws it, in a widget: its formatting entities,
// links and mentions, spoilers (a click reveals them) and custom emoji when
// given the pictures. The text is never read as markup. Wraps to its width and
// hugs a short text. A selectable view selects by dragging and copies with the
// copy shortcut; an unselectable one leaves presses off its links to its parent.
class RichTextView : public QWidget {
    Q_OBJECT
public:
    RichTextView(QString text, std::vector<v1::Entity> entities, QWidget* parent = nullptr);

    // The type style and colour of the plain text; links follow `background`.
    void setTextStyle(kit::TextStyle style, kit::ColorRole color = kit::ColorRole::onSurface);
    void setBackground(std::optional<QColor> background);
    // Custom emoji drawn from these pictures; redrawn as each arrives.
    void setEmojiPictures(EmojiPictures* pictures);
    void setSelectable(bool selectable);

    const QString& text() const { return _text; }
    QString selectedText() const;
    // The link under a point of the widget, if any.
    std::optional<TextLink> linkAt(QPoint pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkActivated(const TextLink& link);
    // A right click on a link: its menu at this global position.
    void linkMenuRequested(const TextLink& link, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    MessageBodyLayout& _laidOut(qreal width) const;
    void _invalidate();
    int _position(QPoint pos) const;

    QString _text;
    std::vector<v1::Entity> _entities;
    kit::TextStyle _style = kit::TextStyle::bodyMedium;
    kit::ColorRole _color = kit::ColorRole::onSurface;
    std::optional<QColor> _background;
    QPointer<EmojiPictures> _pictures;
    bool _selectable = true;
    bool _revealed = false;
    // The layout for the last width asked; rebuilt when the look changes.
    mutable std::unique_ptr<MessageBodyLayout> _layout;
    mutable qreal _layoutWidth = -1;
    mutable std::optional<QSizeF> _natural; // its size on one unbounded line per paragraph
    std::optional<int> _anchor;
    std::optional<std::pair<int, int>> _selection;
    std::optional<TextLink> _pressedLink;
    bool _dragged = false;
};

} // namespace zuno
