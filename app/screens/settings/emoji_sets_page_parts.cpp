/*
 * Checks that picture bytes decode as one of a few image types, proposes an emoji name from a file
 * path, and lays child widgets out in wrapping rows. The picture check has a direct form and one
 * that runs it on a pool thread. WrapRow does its row arithmetic in one routine, which only
 * measures for the size queries and also moves the children on a resize.
 */
#include "screens/settings/emoji_sets_page_parts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace zuno {

std::optional<QString> emojiImageType(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    static const std::pair<const char*, const char*> known[] = {
        {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"gif", "image/gif"}, {"webp", "image/webp"}};
    const auto it = std::find_if(std::begin(known), std::end(known), [&](const auto& k) { return format == k.first; });
    if (it == std::end(known))
        return std::nullopt;
    // A header alone is not a picture: the whole first frame must decode.
    if (reader.read().isNull())
        return std::nullopt;
    return QString::fromLatin1(it->second);
}

// The bytes are taken by value and copied into the lambda, so the worker does not depend on the
// caller's buffer.
QCoro::Task<std::optional<QString>> emojiImageTypeAsync(QByteArray bytes) {
    QFuture<std::optional<QString>> checking = QtConcurrent::run([bytes] { return emojiImageType(bytes); });
    co_return co_await checking;
}

QString proposedEmojiName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the last dot counts: "a.tar.gz" gives "a.tar", ".png" gives an empty name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

WrapRow::WrapRow(const QList<QWidget*>& children, int gap, QWidget* parent)
    : QWidget(parent), _children(children), _gap(gap) {
    for (QWidget* child : _children)
        child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrapRow::_place(int width, bool apply) const {
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* child : _children) {
        const QSize size = child->sizeHint().expandedTo(child->minimumSize());
        // x > 0 keeps a child wider than the whole row from wrapping forever onto empty rows. With
        // width 100, gap 8 and two children 60 wide, the second would span 68 to 128, so it starts
        // a new row.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (apply)
            child->setGeometry(x, y, std::min(size.width(), std::max(width, 1)), size.height());
        x += size.width() + _gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

int WrapRow::heightForWidth(int w) const { return _place(w, false); }

QSize WrapRow::sizeHint() const {
    int w = 0;
    for (QWidget* child : _children)
        w += child->sizeHint().width() + _gap;
    return {std::max(0, w - _gap), _place(std::max(w, 1), false)};
}

QSize WrapRow::minimumSizeHint() const {
    int w = 0;
    for (QWidget* child : _children)
        w = std::max(w, child->sizeHint().width());
    return {w, 0};
}

void WrapRow::resizeEvent(QResizeEvent*) {
    // Enclosing layouts do not all ask for the height at a width: the row
    // claims it as its minimum height once it knows its width.
    const int needed = _place(width(), true);
    // The comparison ends the cycle: a new minimum height can resize the row again.
    if (minimumHeight() != needed) {
        setMinimumHeight(needed);
        updateGeometry();
    }
}

} // namespace zuno
