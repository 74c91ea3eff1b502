#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace kit {
class Button;
class IconView;
} // namespace kit

namespace zuno {

// The zoom range of the map viewer.
inline constexpr double kViewerMinZoom = 13;
inline constexpr double kViewerMaxZoom = 17;

// A round button over the map: 46 across, a 22-pixel icon, the surface colour.
class MapButton : public QAbstractButton {
    Q_OBJECT
public:
    MapButton(const QString& icon, bool shadow, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 46}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString _icon;
};

// The zoom ruler: a track from zoom 17 at the top to 13 at the bottom, five
// ticks and a thumb at the zoom; dragging or tapping sets a zoom (not snapped).
class ZoomRuler : public QWidget {
    Q_OBJECT
public:
    explicit ZoomRuler(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 160}; }
    void setZoom(double zoom);
    double zoom() const { return _zoom; }

    // Where the thumb sits for a zoom: 0 at 13, 1 at 17.
    static double fraction(double zoom);
    // The zoom at height y of a ruler `height` high.
    static double zoomFor(double y, double height);

Q_SIGNALS:
    void zoomPicked(double zoom);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double _zoom = 15;
    bool _dragging = false;
};

// Zoom in, the ruler, zoom out, in one rounded box.
class ZoomCluster : public QWidget {
    Q_OBJECT
public:
    explicit ZoomCluster(QWidget* parent = nullptr);
    void setZoom(double zoom) { _ruler->setZoom(zoom); }
    MapButton* zoomIn() const { return _in; }
    MapButton* zoomOut() const { return _out; }
    ZoomRuler* ruler() const { return _ruler; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MapButton* _in;
    ZoomRuler* _ruler;
    MapButton* _out;
};

// The card under the map: the live status (with "Stop" for my own live
// location), the address, the accuracy and time, and who receives it.
class MapInfoCard : public QWidget {
    Q_OBJECT
public:
    explicit MapInfoCard(QWidget* parent = nullptr);

    struct Content {
        bool live = false;
        QString status;
        bool showStop = false;
        bool stopping = false;
        QString address;
        QString detail;
        QString recipients; // empty: no line
    };
    void setContent(const Content& content);
    kit::Button* stopButton() const { return _stop; }
    QLabel* addressLabel() const { return _address; }
    QLabel* statusLabel() const { return _status; }
    QLabel* detailLabel() const { return _detail; }
    QLabel* recipientsLabel() const { return _recipients; }

Q_SIGNALS:
    void stopRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::IconView* _icon;
    QLabel* _status;
    kit::Button* _stop;
    QLabel* _address;
    QLabel* _detail;
    QLabel* _recipients;
};

} // namespace zuno
