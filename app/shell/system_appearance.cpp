/*
 * Keeps one flag, dark or light, and announces its changes. The flag starts as a guess from the
 * palette, then the portal's answer replaces it if it states a preference, and later portal
 * signals keep it current. Both the first read and the signals go through the same decoding and
 * the same setter, so listeners hear of real changes only.
 */
#include "shell/system_appearance.h"

#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace zuno {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Compares the background with the text on it instead of using a fixed limit: a window of
// lightness 40 under text of 230 is dark, 240 under 20 is light. Equal values count as light.
bool paletteLooksDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// Read answers a variant inside a variant; unwrap every layer.
QVariant unwrap(QVariant value) {
    // The exact type is checked as well as the conversion, so the loop stops at the first value
    // that is not itself a D-Bus variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

SystemAppearance& SystemAppearance::I() {
    // Lives as long as the process: the root view listens to it until the end.
    static SystemAppearance* appearance = new SystemAppearance;
    return *appearance;
}

SystemAppearance::SystemAppearance() {
    // Set before the bus is touched, so dark() has a usable answer at once, and keeps it when
    // there is no session bus.
    _dark = paletteLooksDark();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the first read, so a change made in between is not missed. The slot is
    // looked up by its text at run time: renaming it or changing its parameters still compiles but
    // breaks the connection.
    bus.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(_onSettingChanged(QString, QString, QDBusVariant)));
    _readPortal();
}

void SystemAppearance::setDark(bool dark) {
    // An equal value ends here without a signal, so a repeated portal message does not make
    // listeners restyle.
    if (_dark == dark)
        return;
    _dark = dark;
    Q_EMIT changed();
}

std::optional<bool> SystemAppearance::darkFromColorScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    // Values above 2, such as 3, and values that are not numbers count as no preference, like 0.
    // The caller chooses the fallback.
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

void SystemAppearance::_readPortal() {
    auto call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kGroup << kKey;
    // The wait is asynchronous, so a slow portal does not hold up the start; after 2000 ms the
    // call ends as an error. As a child of this object the watcher cannot outlive it.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError())
            return; // no portal: the palette's guess stays
        if (const auto dark = darkFromColorScheme(reply.value()))
            setDark(*dark);
    });
}

void SystemAppearance::_onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal is sent for other settings too; only the colour scheme matters here.
    if (group != kGroup || key != kKey)
        return;
    if (const auto dark = darkFromColorScheme(value.variant()))
        setDark(*dark);
    else
        setDark(paletteLooksDark());
}

} // namespace zuno
