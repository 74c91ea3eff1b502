#pragma once

#include "shell/method_channel.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace zuno {

// What a zuno link clicked outside the app asks of it: the background bridge's
// incoming call that carries it, and the call by which the app takes it when it
// came before anything listened.
struct IncomingLink {
    QString method;        // "inviteLink", "profileLink", "loginLink", "emojiSetLink", "conferenceLink"
    QVariantMap argument;  // {"token": …} or {"username": …}; empty for a conference
    QString pendingMethod; // "takePendingInvite", …
    QString pendingValue;  // what that call answers: the token, the user name, or a conference's whole link

    bool operator==(const IncomingLink&) const = default;
};

// The service's own links (call, invitation, profile, emoji set, sign-in), in
// the zuno scheme or on its web hosts; none for anything else.
std::optional<IncomingLink> incomingLinkOf(const QString& text);
// The first command-line argument that is such a link.
std::optional<QString> linkArgument(const QStringList& arguments);

// The native side of the background bridge on the Linux desktop: it holds a
// link until the app asks for it, and hands one that comes while the app
// listens straight to it. Every other call finds no native side, as on a
// platform without one.
class DesktopNativeSide final : public MethodChannel {
public:
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override;
    // Ignores anything that is not one of the service's links.
    void deliver(const QString& link);
    bool holds(const QString& pendingMethod) const { return _pending.contains(pendingMethod); }

private:
    std::map<QString, QString> _pending;
};

// One client per desktop session: the first launch owns the name on the
// session bus and takes the links of later launches, which hand them over and
// end.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.brexo.zuno.Client")
public:
    static inline const QString serviceName = QStringLiteral("dev.brexo.zuno.Client");
    static inline const QString objectPath = QStringLiteral("/dev/brexo/zuno/Client");

    SingleInstance(QDBusConnection bus, std::function<void(const QString& link)> onLink, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name; false when another instance holds it (or there is no bus).
    bool claim();
    // Hands `link` to the instance that holds the name; true once it took it.
    static bool forward(QDBusConnection bus, const QString& link);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenLink(const QString& link);

private:
    QDBusConnection _bus;
    std::function<void(const QString&)> _onLink;
    bool _claimed = false;
};

} // namespace zuno
