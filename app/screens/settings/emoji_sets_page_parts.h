#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// The MIME type of an emoji picture, read from its content (never from its
// name): PNG, JPEG, GIF or WebP that decodes whole; none for anything else.
std::optional<QString> emojiImageType(const QByteArray& bytes);
// The same off the UI thread.
QCoro::Task<std::optional<QString>> emojiImageTypeAsync(QByteArray bytes);

// The name proposed for an emoji from its file: the file name without its last extension.
QString proposedEmojiName(const QString& path);

// Children laid out left to right, wrapping onto new rows, `gap` apart both ways.
class WrapRow : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(const QList<QWidget*>& children, int gap, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int _place(int width, bool apply) const;
    QList<QWidget*> _children;
    int _gap;
};

} // namespace zuno
