#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QTextLayout;

namespace zuno {

struct SearchRow;

// Paints the rows of a SearchResultsModel: headings, notes, chat and person
// rows (avatar, highlighted name and second line, kind badge), community rows,
// message rows (chat, time, two highlighted lines of text) and the dividers
// between rows. Only visible rows are laid out and painted.
class SearchResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchResultsDelegate(QObject* parent = nullptr);

    // The height of the directory status widget that covers the status row.
    void setStatusHeight(std::function<int()> height) { _statusHeight = std::move(height); }

    static qreal avatarRadius(const SearchRow& row);
    // Where the text starts: the dividers between rows begin there.
    static qreal textLeft(const SearchRow& row);
    int heightOf(const SearchRow& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<int()> _statusHeight;
};

// Lays `text` out in `font` with every occurrence of `query` in the primary
// colour at weight 600, over at most `maxLines` lines of `width`, the last one
// ending in "…" when the text goes on. Plain text: markup is never read.
void layoutHighlighted(QTextLayout& layout, const QString& text, const QString& query, const QFont& font, qreal width,
                       int maxLines);

} // namespace zuno
