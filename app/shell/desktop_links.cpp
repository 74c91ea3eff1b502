/*
 * Turns zuno links into calls on the background bridge and keeps a profile to one running process.
 * Link text is first classified, then either announced to a hook that listens or kept under the
 * name of the call that will fetch it, which hands it out once. At start, claimProfile tries the
 * lock file first and the bus name second. A start that does not get the lock sends its link over
 * D-Bus to the running client, where OpenLink passes it to the callback given at construction.
 */
#include "shell/desktop_links.h"

#include "core/logging.h"
#include "domain/link_classify.h"
#include "domain/login_links.h"
#include "shell/background_bridge.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QDBusMessage>
#include <QDBusReply>

using namespace Qt::StringLiterals;

namespace zuno {

namespace {

// The value goes in twice, for the two ways a link can arrive. A profile link for "user1" gives
// the argument {"username": "user1"} for the direct call and "user1" as the plain answer to
// takePendingProfileUsername.
IncomingLink textLink(QString method, QString key, QString pendingMethod, QString value) {
    return {std::move(method), QVariantMap{{std::move(key), value}}, std::move(pendingMethod), value};
}

// Whether the app listens for the link's kind now.
bool listening(const QString& method) {
    const auto& h = BackgroundBridge::hooks();
    if (method == u"inviteLink")
        return bool(h.onInviteLink);
    if (method == u"profileLink")
        return bool(h.onProfileLink);
    if (method == u"loginLink")
        return bool(h.onLoginLink);
    if (method == u"emojiSetLink")
        return bool(h.onEmojiSetLink);
    // What is left counts as a conference, since incomingLinkOf makes just these five methods. A
    // new kind needs its own branch above, or it would be judged by the conference hook.
    return bool(h.onConferenceLink);
}

} // namespace

std::optional<IncomingLink> incomingLinkOf(const QString& text) {
    const QString trimmed = text.trimmed();
    // Sign-in is tried before classifyLink, so a text that both accept becomes a login link.
    if (const std::optional<QString> token = loginTokenFromLink(trimmed))
        return textLink(u"loginLink"_s, u"token"_s, u"takePendingLoginToken"_s, *token);
    const std::optional<ClassifiedLink> link = classifyLink(trimmed);
    if (!link)
        return std::nullopt;
    switch (link->kind) {
    case TextLinkKind::invite:
        return textLink(u"inviteLink"_s, u"token"_s, u"takePendingInvite"_s, link->value);
    case TextLinkKind::profile:
        return textLink(u"profileLink"_s, u"username"_s, u"takePendingProfileUsername"_s, link->value);
    case TextLinkKind::emojiSet:
        return textLink(u"emojiSetLink"_s, u"token"_s, u"takePendingEmojiSetToken"_s, link->value);
    case TextLinkKind::conference:
        // The chat list reads the call's token out of the whole link itself.
        return IncomingLink{u"conferenceLink"_s, {}, u"takePendingConference"_s, trimmed};
    default:
        return std::nullopt;
    }
}

// An option is skipped by its dash without being classified. For "-platform", "xcb", link, the
// first is skipped, the second fails to classify and the third is returned, untrimmed as it was
// typed.
std::optional<QString> linkArgument(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (!argument.startsWith(u'-') && incomingLinkOf(argument))
            return argument;
    return std::nullopt;
}

QCoro::Task<ChannelReply> DesktopNativeSide::invokeMethod(QString method, QVariant) {
    if (method.startsWith(u"takePending")) {
        const auto it = _pending.find(method);
        // Nothing held is a normal answer without a value, not an error, so the app may ask before
        // any link has come.
        if (it == _pending.end())
            co_return ChannelReply::ok();
        // The copy has to come before the erase, which destroys the stored string.
        const QString value = it->second;
        _pending.erase(it);
        co_return ChannelReply::ok(value);
    }
    // Nothing else of the native services exists on the desktop.
    throw MissingChannelError(BackgroundBridge::channelName);
}

void DesktopNativeSide::deliver(const QString& link) {
    const std::optional<IncomingLink> incoming = incomingLinkOf(link);
    if (!incoming) {
        qCInfo(lcShell) << "desktop links: not a link of the service; ignored";
        return;
    }
    // A conference is always taken back through the pending call, even when announced.
    const bool now = listening(incoming->method);
    // One slot per pending call: a second invitation replaces the first, while links of other
    // kinds stay. Storing comes before the announcement, so a conference hook that takes the link
    // at once finds it.
    if (!now || incoming->method == u"conferenceLink")
        _pending[incoming->pendingMethod] = incoming->pendingValue;
    if (now)
        BackgroundBridge::handleIncoming(incoming->method, incoming->argument); // not awaited: the hook acts on its own
}

ProfileLock::ProfileLock(const QString& profileDir) : _path(profileDir + QStringLiteral("/profile.lock")) {}

// Destroying the QLockFile releases the lock, so the profile is free again once this object goes.
ProfileLock::~ProfileLock() = default;

bool ProfileLock::acquire() {
    if (held())
        return true;
    // Kept in a local until the lock is won, so a failed attempt leaves _file as it was.
    auto file = std::make_unique<QLockFile>(_path);
    // Never stale by age: only a holder that is gone leaves it stale.
    file->setStaleLockTime(0);
    // A zero timeout means one attempt without waiting, so a second start learns at once that it
    // must hand over.
    if (!file->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        file->getLockInfo(&pid, &host, &app);
        qCWarning(lcShell) << "profile: held by another process, pid" << pid;
        return false;
    }
    _file = std::move(file);
    return true;
}

bool ProfileLock::held() const { return _file && _file->isLocked(); }

QString SingleInstance::serviceNameFor(const QString& profileDir) {
    // The path is made absolute and cleaned first, so "data", "./data" and "data/" from one
    // working folder give the same name.
    const QByteArray where = QDir::cleanPath(QFileInfo(profileDir).absoluteFilePath()).toUtf8();
    // A bus name's element may not start with a digit.
    return interfaceName + QStringLiteral(".p") +
           QString::fromLatin1(QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, std::function<void(const QString&)> onStart,
                               QObject* parent)
    : QObject(parent), _bus(std::move(bus)), _serviceName(std::move(serviceName)), _onStart(std::move(onStart)) {}

SingleInstance::~SingleInstance() {
    if (!_claimed)
        return;
    _bus.unregisterObject(objectPath);
    _bus.unregisterService(_serviceName);
}

bool SingleInstance::claim() {
    if (_claimed)
        return true;
    if (!_bus.isConnected())
        return false;
    QDBusConnectionInterface* names = _bus.interface();
    if (!names)
        return false;
    // Without queueing, a refused claim is final: this process cannot become the owner later, when
    // the present one leaves.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        names->registerService(_serviceName, QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        // A name without its object would draw later starts to a client that cannot answer
        // OpenLink, so the name is given back.
        names->unregisterService(_serviceName);
        return false;
    }
    _claimed = true;
    return true;
}

bool SingleInstance::forward(QDBusConnection bus, const QString& serviceName, const QString& link) {
    if (!bus.isConnected()) {
        qCWarning(lcShell) << "desktop links: no session bus to reach the running client";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, u"OpenLink"_s);
    call << link;
    // BlockWithGui keeps the event loop running during the wait, so other events of this process
    // may be handled before the call returns.
    const QDBusMessage answer = bus.call(call, QDBus::BlockWithGui, kForwardTimeoutMs);
    // An unowned name and a timeout both arrive here as an error message.
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcShell).noquote() << "desktop links: the running client did not answer:" << answer.errorName();
        return false;
    }
    return true;
}

// The caller's reply goes out after this slot returns, so a callback that runs longer than
// kForwardTimeoutMs makes the other start report failure.
void SingleInstance::OpenLink(const QString& link) {
    if (_onStart)
        _onStart(link);
}

StartClaim claimProfile(ProfileLock& lock, SingleInstance& instance, QDBusConnection bus, const QString& serviceName,
                        const std::optional<QString>& link) {
    // The lock alone decides who runs; the bus name only serves the handover.
    if (lock.acquire()) {
        // Without the name later starts cannot hand over, but the lock still keeps them out.
        if (!instance.claim())
            qCInfo(lcShell) << "desktop links: the session bus name is not ours; later starts cannot hand over";
        return StartClaim::run;
    }
    if (SingleInstance::forward(std::move(bus), serviceName, link.value_or(QString())))
        return StartClaim::handedOver;
    return StartClaim::refused;
}

} // namespace zuno
