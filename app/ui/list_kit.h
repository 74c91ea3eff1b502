#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace kit {
class ClampedLabel;
}

namespace zuno {

// The placeholder of an empty or failed list: a tinted circle with the icon,
// the title, an optional subtitle and an optional action, centred and at most
// 400 wide; scrolls when the space is too small.
class EmptyState : public QScrollArea {
    Q_OBJECT
public:
    EmptyState(const QString& icon, const QString& title, const QString& subtitle = {}, QWidget* action = nullptr,
               QWidget* parent = nullptr);

    kit::ClampedLabel* titleLabel() const { return _title; }
    kit::ClampedLabel* subtitleLabel() const { return _subtitle; }
    QWidget* action() const { return _action; }

private:
    kit::ClampedLabel* _title;
    kit::ClampedLabel* _subtitle = nullptr;
    QWidget* _action;
};

// A small label on a rounded box, naming the kind of a search result.
class SearchKindBadge : public QWidget {
    Q_OBJECT
public:
    explicit SearchKindBadge(const QString& label, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
};

// An upper-case section heading of list screens.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, bool accent = false, QWidget* parent = nullptr);
    QLabel* label() const { return _label; }

private:
    QLabel* _label;
};

// A 1-high line inset by `indent` on the left only (72, 76 or 80: under the text, not the avatar).
class RowDivider : public QWidget {
    Q_OBJECT
public:
    explicit RowDivider(int indent, QWidget* parent = nullptr);
    int indent() const { return _indent; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _indent;
};

// One piece of a highlighted text: the characters as they are, and whether
// they are the matched part.
struct TextPiece {
    QString text;
    bool highlight = false;
    bool operator==(const TextPiece&) const = default;
};

// Splits `text` at every case-insensitive, non-overlapping occurrence of the
// trimmed query. An empty query, or one whose lower-casing changes the length
// of the text or the query, gives the whole text as one plain piece.
std::vector<TextPiece> highlightMatch(const QString& text, const QString& query);

// Draws highlighted pieces as plain text: the matched parts in the primary
// colour (bold when asked), the rest in the label's own style.
class HighlightLabel : public QWidget {
    Q_OBJECT
public:
    explicit HighlightLabel(QWidget* parent = nullptr);

    void setText(const QString& text, const QString& query);
    void setBoldMatches(bool bold);
    QString text() const { return _text; }
    const std::vector<TextPiece>& pieces() const { return _pieces; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    std::vector<TextPiece> _pieces;
    bool _bold = false;
};

} // namespace zuno
