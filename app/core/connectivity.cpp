/*
 * Reports the device's networks through one process-wide accessor, which hands out either an
 * installed override or a service on top of QNetworkInformation. The system service keeps no copy
 * of the state: a check and a change signal both read the backend at that moment through the same
 * mapping. The settable service holds its own list and answers from it, optionally late or with an
 * exception.
 */
#include "core/connectivity.h"

#include "core/clock.h"

#include <QNetworkInformation>

#include <stdexcept>

namespace zuno {

namespace {
// Not owned: whoever installs an override keeps it alive until another, or nullptr, replaces it.
Connectivity* g_override = nullptr;
}

Connectivity& Connectivity::I() {
    if (g_override)
        return *g_override;
    static SystemConnectivity system;
    return system;
}

void Connectivity::setInstance(Connectivity* connectivity) { g_override = connectivity; }

// --- system ---------------------------------------------------------------------

SystemConnectivity::SystemConnectivity(QObject* parent) : Connectivity(parent) {
    // Without a backend nothing is connected, so this object never emits `changed`.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    auto notify = [this] { Q_EMIT changed(_current()); };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, this, notify);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, this, notify);
}

QCoro::Task<ConnectivityResults> SystemConnectivity::check() { co_return _current(); }

ConnectivityResults SystemConnectivity::_current() const {
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return {ConnectivityResult::other};
    // Tested before the medium, and only Disconnected counts as no network: local or unknown
    // reachability still goes on to the medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectivityResult::none};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectivityResult::wifi};
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectivityResult::ethernet};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectivityResult::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return {ConnectivityResult::other};
}

// --- settable ------------------------------------------------------------------

SettableConnectivity::SettableConnectivity(ConnectivityResults results, QObject* parent)
    : Connectivity(parent), _results(std::move(results)) {}

QCoro::Task<ConnectivityResults> SettableConnectivity::check() {
    // Both settings are copied before the delay, so a change during the sleep affects only later
    // checks. With wifi set and a 500 ms delay, set({none}) at 200 ms still lets this call return
    // wifi.
    const ConnectivityResults results = _results;
    const bool failing = _failing;
    if (_delay.count() > 0)
        co_await core::Clock::I().sleep(_delay.count());
    if (failing)
        throw std::runtime_error("connectivity service failed");
    co_return results;
}

void SettableConnectivity::set(ConnectivityResults results) {
    _results = std::move(results);
    Q_EMIT changed(_results);
}

} // namespace zuno
