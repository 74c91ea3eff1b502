#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace zuno {

// A camera as the QR scanner uses it: frames while started, and a failure
// with a code and, when the platform gave one, a message.
class QrCamera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;

    // The system's default camera (Qt Multimedia); fails at start when there is none.
    static std::unique_ptr<QrCamera> system();

Q_SIGNALS:
    void frame(const QImage& image);
    void failed(const QString& code, const QString& message);
};

} // namespace zuno
