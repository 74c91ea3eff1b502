#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

#include <QDBusVariant>

namespace zuno {

// Whether the desktop prefers a dark look, for the theme mode "system". Read
// from the desktop's settings portal (org.freedesktop.appearance color-scheme)
// and followed while the app runs; without a portal, from the platform palette.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    static SystemAppearance& I();

    bool dark() const { return _dark; }
    // For tests and for hosts that know better.
    void setDark(bool dark);

    // The portal's value: 1 prefers dark, 2 light, 0 no preference (none).
    static std::optional<bool> darkFromColorScheme(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void _onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    SystemAppearance();
    void _readPortal();

    bool _dark = false;
};

} // namespace zuno
