#pragma once

#include "models/chat_background.h"

#include <QImage>
#include <QPixmap>
#include <QObject>
#include <QPointer>
#include <QString>

class QPainter;
class QVariantAnimation;
class QWidget;

namespace zuno {

// A copy of `image` blurred like a Gaussian of this sigma (three box passes).
QImage blurredImage(const QImage& image, qreal sigma);
// The picture of an image background, decoded as the painter draws it: base64
// data at `dataWidth` wide, else the file at its own size; null when there is none.
QImage decodeBackgroundPicture(const ChatBackground& bg, int dataWidth);
// The plain fill of the standard background in either theme.
QColor standardBackgroundColor(bool dark);

// Draws one chat background over a host widget's area: the base layer by
// type, the dimming on top, and, for motion, a slow vertical drift. Pictures
// are decoded and blurred off the UI thread; until one is ready (or when it
// fails) the standard fill shows.
class ChatBackgroundPainter : public QObject {
    Q_OBJECT
public:
    // Repaints `host` whenever the drawing changes; drifts only while it is shown.
    explicit ChatBackgroundPainter(QWidget* host);
    ~ChatBackgroundPainter() override;

    void setBackground(const ChatBackground& bg);
    const ChatBackground& background() const { return _bg; }
    void paint(QPainter& p, const QRectF& area);

    bool drifting() const;
    // The vertical drift now, −8 to +8 (0 without motion).
    qreal driftOffset() const;
    // The picture in use; null while it loads or when there is none.
    const QImage& picture() const { return _picture; }
    bool pictureLoading() const { return _loading; }

Q_SIGNALS:
    void pictureReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _paintStatic(QPainter& p, const QRectF& area);
    void _syncDrift();
    void _ensurePicture(int dataWidth);

    QPointer<QWidget> _host;
    ChatBackground _bg;
    QVariantAnimation* _drift = nullptr;
    QImage _picture;
    QPixmap _scaled;     // _picture at the size it was last drawn
    QString _scaledFrom; // the picture key _scaled was made from
    QString _pictureSource; // what the current value's picture is made from
    QString _pictureKey;    // what _picture (or the decode under way) was made from
    bool _loading = false;
    quint64 _generation = 0;
};

} // namespace zuno
