#pragma once

#include "shell/method_channel.h"

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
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

// What holds a profile (its data folder) for one process: a lock file in the
// folder, held for the process's life. A crashed holder leaves it stale, and
// the next start takes it over.
class ProfileLock {
public:
    explicit ProfileLock(const QString& profileDir);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // False when another live process holds the profile.
    bool acquire();
    bool held() const;
    const QString& path() const { return _path; }

private:
    QString _path;
    std::unique_ptr<QLockFile> _file;
};

// One client per profile: the process that holds the profile owns its name on
// the session bus and takes the starts that come later, which hand over their
// link (or nothing, for a plain start) and end.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.brexo.zuno.Client")
public:
    static inline const QString interfaceName = QStringLiteral("dev.brexo.zuno.Client");
    static inline const QString objectPath = QStringLiteral("/dev/brexo/zuno/Client");
    static constexpr int kForwardTimeoutMs = 5000;

    // The bus name of the profile in `profileDir`; each profile has its own.
    static QString serviceNameFor(const QString& profileDir);

    // `onStart` hears each later start: its link, or an empty text for a plain one.
    SingleInstance(QDBusConnection bus, QString serviceName, std::function<void(const QString& link)> onStart,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name; false when another instance holds it (or there is no bus).
    bool claim();
    // Hands `link` (empty: only bring the window forward) to the instance that
    // holds the name; true once it took it within kForwardTimeoutMs.
    static bool forward(QDBusConnection bus, const QString& serviceName, const QString& link);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenLink(const QString& link);

private:
    QDBusConnection _bus;
    QString _serviceName;
    std::function<void(const QString&)> _onStart;
    bool _claimed = false;
};

// How a start goes on: it holds the profile and runs, or it handed itself to
// the client that holds it and ends, or neither could be done and it ends
// without opening the profile.
enum class StartClaim { run, handedOver, refused };
StartClaim claimProfile(ProfileLock& lock, SingleInstance& instance, QDBusConnection bus, const QString& serviceName,
                        const std::optional<QString>& link);

} // namespace zuno
