#pragma once

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>

namespace zuno {

// One network the device is on, as the platform reports it.
enum class ConnectivityResult { wifi, ethernet, mobile, vpn, bluetooth, other, none };
using ConnectivityResults = QList<ConnectivityResult>;

// The platform's connectivity service: the current networks on request, and
// `changed` whenever they change.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<ConnectivityResults> check() = 0;

    static Connectivity& I();
    // nullptr puts the system's service back.
    static void setInstance(Connectivity* connectivity);

Q_SIGNALS:
    void changed(const zuno::ConnectivityResults& results);
};

// Backed by QNetworkInformation; reports [other] while the platform tells nothing.
class SystemConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject* parent = nullptr);
    QCoro::Task<ConnectivityResults> check() override;

private:
    ConnectivityResults _current() const;
};

// Whatever a test sets; it can also answer late or fail.
class SettableConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SettableConnectivity(ConnectivityResults results = {}, QObject* parent = nullptr);
    QCoro::Task<ConnectivityResults> check() override;

    void set(ConnectivityResults results); // emits `changed`
    void setAnswerDelay(std::chrono::milliseconds delay) { _delay = delay; } // on the app's clock
    void setFailing(bool failing) { _failing = failing; }

private:
    ConnectivityResults _results;
    std::chrono::milliseconds _delay{0};
    bool _failing = false;
};

} // namespace zuno

Q_DECLARE_METATYPE(zuno::ConnectivityResults)
