/*
 * Turns a wanted on/off state into asynchronous Inhibit and UnInhibit calls on D-Bus. Three
 * members carry the state: what the caller wants, whether an answer is awaited, and the cookie the
 * service gave. The caller may change its mind or delete the object while an answer is on its way,
 * so the answer's handler compares with the current wish and gives back a cookie nobody wants.
 */
#include "shell/screen_saver_inhibit.h"

#include "core/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <utility>

namespace zuno {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// A free function that takes the bus as an argument, so that a cookie can also be given back once
// the object is gone.
void unInhibit(const QDBusConnection& bus, uint cookie) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(ScreenSaverInhibit::service, ScreenSaverInhibit::path, kInterface,
                                       QStringLiteral("UnInhibit"));
    call << cookie;
    bus.asyncCall(call); // nothing to do with its answer
}

} // namespace

ScreenSaverInhibit::ScreenSaverInhibit(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus)) {}

// Gives back a cookie already held. If the answer is still awaited there is no cookie yet, and the
// handler in _inhibit returns it when it comes.
ScreenSaverInhibit::~ScreenSaverInhibit() {
    _wanted = false;
    _release();
}

void ScreenSaverInhibit::setInhibited(bool on) {
    if (_wanted == on)
        return;
    _wanted = on;
    if (on)
        _inhibit();
    else
        _release();
}

void ScreenSaverInhibit::_inhibit() {
    // At most one call is out and one cookie held. With on, off, on in quick succession, the
    // second "on" stops here, and the first answer then finds _wanted true and keeps its cookie.
    if (_asking || _cookie || !_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Zuno") << QStringLiteral("A call is in progress");
    _asking = true;
    // Not parented: an answer arriving after this object went is still given back.
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call));
    // The watcher is also the context object, so this connection survives the inhibitor. The bus
    // is captured by copy for the same reason, and the QPointer tells whether the inhibitor still
    // exists.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer<ScreenSaverInhibit>(this), bus = _bus](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (self)
                    self->_asking = false;
                // _wanted stays true after a refusal, so a repeated setInhibited(true) does
                // nothing; the next attempt comes after an off and an on.
                if (reply.isError()) {
                    qCInfo(lcShell).noquote() << "screen saver not inhibited:" << reply.error().message();
                    return;
                }
                if (!self) {
                    unInhibit(bus, reply.value());
                    return;
                }
                self->_cookie = reply.value();
                if (!self->_wanted) // the call ended while the answer was on its way
                    self->_release();
            });
}

void ScreenSaverInhibit::_release() {
    // Tests whether a cookie is present, not its value: a cookie of 0 is still given back.
    if (!_cookie)
        return;
    // The exchange empties _cookie as it is read, so one cookie is returned once and a later
    // inhibition starts clean.
    unInhibit(_bus, *std::exchange(_cookie, std::nullopt));
}

} // namespace zuno
