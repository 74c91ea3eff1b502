#pragma once

#include "zuno/v1/model.pb.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

class ZunoSession;

// A font that draws emoji in colour: the colour emoji families first, the
// application font for anything they lack.
QFont emojiFont(int pixelSize);

// The picture of an emoji of the server's default set, `px` pixels square: the
// app's own picture, else the ordinary emoji it stands for drawn; null for an
// id of any other set (those are fetched, as EmojiThumb does).
QImage defaultEmojiPicture(ZunoSession& session, const QString& fileId, int px);

// Lays its items out left to right and wraps them into rows, like words.
class EmojiWrapLayout : public QLayout {
public:
    explicit EmojiWrapLayout(QWidget* parent = nullptr, int spacing = 4, int runSpacing = 4);
    ~EmojiWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _spacing;
    int _runSpacing;
};

// The title over one group of emoji.
class EmojiSectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit EmojiSectionLabel(const QString& text, QWidget* parent = nullptr);
};

// A square tap target with a rounded ink area behind its content.
class EmojiInkCell : public QAbstractButton {
    Q_OBJECT
public:
    explicit EmojiInkCell(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The content, drawn over the ink in `box` (the cell less its padding).
    virtual void paintContent(QPainter& p, const QRect& box) = 0;

    static constexpr int kPadding = 8;
    static constexpr int kRadius = 10;
};

// One ordinary emoji; a tap runs the callback.
class BasicEmojiCell : public EmojiInkCell {
    Q_OBJECT
public:
    static constexpr int kFontSize = 26;

    BasicEmojiCell(const QString& emoji, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& emoji() const { return _emoji; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p, const QRect& box) override;

private:
    QString _emoji;
};

// The picture of one custom emoji by file id, `size` × `size`. An emoji of the
// server's default set is drawn from the app's own pictures, or, without one,
// as the ordinary emoji it stands for; any other is fetched as an emoji
// sticker. A spinner shows while it loads, a broken-image icon when it can't.
class EmojiThumb : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    EmojiThumb(ZunoSession& session, const QString& fileId, int size, QWidget* parent = nullptr);

    State state() const { return _state; }
    const QString& fileId() const { return _fileId; }
    // The ordinary emoji drawn in place of a default-set picture; empty otherwise.
    const QString& standIn() const { return _standIn; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> _fetch();
    // Decoded off the UI thread, at most `widthLimit` pixels wide.
    void _showFile(const QString& path, int widthLimit);
    void _fail();
    int _decodeWidth(int limit) const;

    ZunoSession& _session;
    QString _fileId;
    int _size;
    State _state = State::loading;
    QString _standIn;
    QImage _image;
    QWidget* _content = nullptr;
};

// One custom emoji of a set: its picture at size 30; a tap runs the callback.
class CustomEmojiCell : public EmojiInkCell {
    Q_OBJECT
public:
    static constexpr int kThumbSize = 30;

    CustomEmojiCell(ZunoSession& session, const v1::EmojiItem& item, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    EmojiThumb* thumb() const { return _thumb; }
    QSize sizeHint() const override { return {kThumbSize + 2 * kPadding, kThumbSize + 2 * kPadding}; }

protected:
    void paintContent(QPainter&, const QRect&) override {}
    void resizeEvent(QResizeEvent*) override;

private:
    EmojiThumb* _thumb;
};

// One custom emoji set: its name, then its emoji in the set's order; a tap
// picks the emoji's file id.
class CustomEmojiSetSection : public QWidget {
    Q_OBJECT
public:
    CustomEmojiSetSection(ZunoSession& session, const v1::EmojiSet& set, std::function<void(const QString&)> onPick,
                          QWidget* parent = nullptr);
};

} // namespace zuno
