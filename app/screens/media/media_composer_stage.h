#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace kit {
class ProgressRing;
}

namespace zuno {

namespace dark {
class IconButton;
}

// The composer's stage when it shows no editable photo: a picture drawn whole
// (a GIF, a photo still decoding or one that did not decode), a video's cover
// with its play control and length, or the card of an audio file or document.
class ComposerStage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { picture, video, card };
    ComposerStage(Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    void setImage(const QImage& image) { _image = image, update(); }
    // No picture to draw: a broken-picture icon (picture) or the camera icon (video).
    void setBroken(bool broken) { _broken = broken, update(); }
    void setNote(const QString& note) { _note = note, update(); }
    void setLoading(bool loading);
    void setDurationMs(qint64 ms) { _durationMs = ms, update(); }
    void setPlayable(bool playable);
    // The card: the square's icon (or the image) over the name and size.
    void setCard(const QString& icon, const QString& name, const QString& size);
    QString note() const { return _note; }

Q_SIGNALS:
    void playClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRectF _contentRect() const;

    Mode _mode;
    QImage _image;
    bool _broken = false;
    QString _note;
    qint64 _durationMs = 0;
    QString _icon, _name, _size;
    kit::ProgressRing* _ring = nullptr;
    dark::IconButton* _play = nullptr;
};

} // namespace zuno
