/*
 * Carries calls between the app and a native platform side over one method channel, in both
 * directions. Outgoing methods funnel through ask(), which turns error replies, unimplemented
 * methods and standard exceptions into "no answer"; the small helpers above it then choose a
 * fallback for each method. Incoming calls enter at handleIncoming(), which refuses them until
 * wire() has run, wraps the argument map in IncomingArgs and runs a handler that checks the values
 * and calls a registered hook. Channel, hooks and flags sit in one process-wide state, so hooks
 * should be set before wire() opens the way in.
 */
#include "shell/background_bridge.h"

#include "core/logging.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using namespace Qt::StringLiterals;

namespace zuno {

namespace {

// ---- Kinds of the standard codec ------------------------------------------------

bool isNull(const QVariant& v) {
    // An invalid QVariant and one holding nullptr both stand for the codec's null, so each reader
    // treats a missing key and an explicit null alike.
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

// Both associative kinds are accepted because toMap() converts either one to the QVariantMap that
// the readers use.
bool isMap(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

// Strict on purpose of the type check: toBool() alone would also accept values such as the number
// 1 or the text "true", which count as false here.
bool isTrue(const QVariant& v) {
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// The value of an integer kind; none for every other kind, doubles included.
std::optional<qint64> integer(const QVariant& v) {
    // The type is checked first because toLongLong() would also convert texts, bools and doubles,
    // and callers rely on getting none for those.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        // Unsigned values above the signed maximum are clamped, since a plain cast would turn them
        // negative: 2^63 becomes 2^63 - 1, while 5 stays 5.
        const qulonglong u = v.toULongLong();
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    default:
        return std::nullopt;
    }
}

// ---- The bridge's state ----------------------------------------------------------

struct BridgeState {
    // Stands in whenever `channel` is null, so channel() can return a reference in every case.
    NullNativeSide nullSide;
    // Not owned: nothing here deletes it, so whoever sets a channel must keep it alive until it is
    // replaced or cleared.
    MethodChannel* channel = nullptr;
    // While false, handleIncoming() answers "not implemented" without looking at the argument.
    bool wired = false;
    // True: the value the foreground start writes while the window has no
    // lifecycle state yet, so whatever reads it before that write (the root
    // view starts first) sees the same. The quick-reply start never writes it;
    // there the session treats the user as looking at the app.
    bool appInForeground = true;
    // Handed out by reference through hooks(), so callers fill or clear single slots in place and
    // an empty slot means nobody listens.
    BackgroundBridge::Hooks hooks;
};

// Lives until the process ends: hooks may hold targets that outlive any owner.
BridgeState& state() {
    static BridgeState* s = new BridgeState;
    return *s;
}

// Declared with a reply type although it does not return, so that it can be the operand of
// co_return in NullNativeSide::invokeMethod. That keyword makes the method a coroutine, and the
// exception then reaches the caller through its task.
[[noreturn]] ChannelReply missingChannel() {
    throw MissingChannelError(BackgroundBridge::channelName);
}

// The answer's value (null included); none when nothing usable came back.
QCoro::Task<std::optional<QVariant>> ask(QString method, QVariant argument = {}) {
    // An error reply, an unimplemented method and a thrown standard exception all end as none, so
    // callers cannot tell them apart and need no try block of their own. They differ only in the
    // log: a warning for errors and failures, a debug line for an unimplemented method, nothing
    // for a missing channel.
    try {
        // `method` is copied rather than moved because the log lines below still use it after the
        // await.
        ChannelReply reply = co_await BackgroundBridge::channel().invokeMethod(method, std::move(argument));
        switch (reply.kind) {
        case ChannelReply::Kind::value: co_return std::move(reply.value);
        case ChannelReply::Kind::error:
            qCWarning(lcShell) << "bridge:" << method << "answered the error" << reply.code;
            co_return std::nullopt;
        case ChannelReply::Kind::notImplemented:
            qCDebug(lcShell) << "bridge:" << method << "is not implemented by the native side";
            co_return std::nullopt;
        }
    } catch (const MissingChannelError&) {
        // The normal case on a platform without a native side.
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "bridge:" << method << "failed:" << e.what();
    }
    co_return std::nullopt;
}

// Logs the type name but not the value, which keeps the content of an answer out of the log.
void wrongKind(const QString& method, const QVariant& answer) {
    qCWarning(lcShell) << "bridge:" << method << "answered a value of the kind" << answer.typeName();
}

// For calls whose answer does not matter: ask() has already logged a failure, and the result is
// dropped. Parameters are taken by value so that they live in the coroutine's frame after the
// caller has returned.
QCoro::Task<> tell(QString method, QVariant argument = {}) {
    co_await ask(std::move(method), std::move(argument));
}

// The two fallbacks separate a native side that answered null from one that gave no usable answer.
// With onNull = false and onNoAnswer = true, a null gives false, while a missing channel gives
// true.
QCoro::Task<bool> askBool(QString method, bool onNull, bool onNoAnswer, QVariant argument = {}) {
    const std::optional<QVariant> answer = co_await ask(method, std::move(argument));
    if (!answer)
        co_return onNoAnswer;
    if (isNull(*answer))
        co_return onNull;
    if (answer->typeId() == QMetaType::Bool)
        co_return answer->toBool();
    // An answer of another kind, such as the integer 1, is logged and then counts as no answer,
    // not as null.
    wrongKind(method, *answer);
    co_return onNoAnswer;
}

// A text, or none for null, no answer and anything else.
QCoro::Task<std::optional<QString>> askText(QString method) {
    const std::optional<QVariant> answer = co_await ask(method);
    if (!answer || isNull(*answer))
        co_return std::nullopt;
    if (answer->typeId() == QMetaType::QString)
        co_return answer->toString();
    // Numbers and other kinds are not converted to text, so a changed answer type shows up in the
    // log instead of passing as a value.
    wrongKind(method, *answer);
    co_return std::nullopt;
}

// Reads the two fields independently: {status: 5, detail: "x"} gives the status "error" and keeps
// the detail "x". A missing status also becomes "error".
InstallerAnswer installerAnswerOf(const QVariantMap& map) {
    const QVariant status = map.value(u"status"_s);
    const QVariant detail = map.value(u"detail"_s);
    InstallerAnswer out{status.typeId() == QMetaType::QString ? status.toString() : u"error"_s, std::nullopt};
    // A detail that is not a text carries nothing the app could show.
    if (detail.typeId() == QMetaType::QString)
        out.detail = detail.toString();
    return out;
}

QCoro::Task<InstallerAnswer> askInstaller(QString method, QString path) {
    // Built before the await: GCC 12 miscompiles an initializer list inside a co_await.
    QVariantMap argument{{u"path"_s, path}};
    const std::optional<QVariant> answer = co_await ask(method, std::move(argument));
    // No answer covers a missing channel as well as an error reply from the native side, since
    // ask() has merged them; both are reported as "unsupported". A null or another non-map answer
    // did arrive, so it becomes "error" below.
    if (!answer)
        co_return InstallerAnswer{u"unsupported"_s, std::nullopt};
    if (!isMap(*answer))
        co_return InstallerAnswer{u"error"_s, std::nullopt};
    co_return installerAnswerOf(answer->toMap());
}

// These names are the wire format of updateCall(), so changing one needs the same change on the
// native side.
QString phaseName(NativeCallPhase phase) {
    switch (phase) {
    case NativeCallPhase::idle: return u"idle"_s;
    case NativeCallPhase::outgoing: return u"outgoing"_s;
    case NativeCallPhase::incoming: return u"incoming"_s;
    case NativeCallPhase::active: return u"active"_s;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can still warn when a new phase has no case.
    return u"idle"_s;
}

// ---- Reading incoming arguments -------------------------------------------------

// A value of the wrong kind: the incoming call ends with an error answer.
class BadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Typed access to the arguments of one incoming call. The map is owned, so the object can be moved
// into a coroutine and stay valid across its awaits.
class IncomingArgs {
public:
    explicit IncomingArgs(QVariantMap map) : _map(std::move(map)) {}

    // Truncated towards zero; missing counts as 0.
    qint64 number(const QString& key) const {
        const QVariant v = _map.value(key);
        if (isNull(v))
            return 0;
        // Integer kinds are tried before floating ones, so an id above 2^53 keeps all its digits
        // instead of passing through a double.
        if (const std::optional<qint64> n = integer(v))
            return *n;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            // NaN and the infinities must be refused before the range checks: NaN fails both
            // comparisons and would reach the integer conversion, which is undefined for it.
            if (!std::isfinite(d))
                throw BadArgument(("\"" + key + "\" is not a finite number").toStdString());
            // Out of range saturates instead of overflowing the conversion.
            constexpr double bound = 9223372036854775808.0; // 2^63
            if (d >= bound)
                return std::numeric_limits<qint64>::max();
            // The lower check is strict and the upper one is not, because -2^63 fits into qint64
            // while 2^63 is one too large. In between, the fraction is cut: -3.7 gives -3.
            if (d < -bound)
                return std::numeric_limits<qint64>::min();
            return qint64(std::trunc(d));
        }
        throw BadArgument(("\"" + key + "\" is not a number").toStdString());
    }

    // Missing counts as empty.
    QString text(const QString& key) const {
        const QVariant v = _map.value(key);
        if (isNull(v))
            return u""_s;
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        throw BadArgument(("\"" + key + "\" is not a text").toStdString());
    }

    bool isTrue(const QString& key) const { return zuno::isTrue(_map.value(key)); }

    // Only a whole number above 0 of an integer kind; anything else is none.
    std::optional<qint64> positiveInteger(const QString& key) const {
        // Unlike number(), this does not throw and does not accept doubles: 7 gives 7, while 7.0,
        // 0, -1, a text and a missing key all give none.
        const std::optional<qint64> n = integer(_map.value(key));
        if (!n || *n <= 0)
            return std::nullopt;
        return n;
    }

private:
    QVariantMap _map;
};

// Each reads its arguments before looking at its hook, so a malformed call is
// answered with an error whether or not anyone listens. Hooks are copied before
// the call: a hook may replace or clear its own slot while it runs.
using Hooks = BackgroundBridge::Hooks;

// Passes on what it read without a range check, so the hook must cope with a callId of 0 and an
// empty action.
void callAction(const IncomingArgs& args, const Hooks& hooks) {
    const qint64 callId = args.number(u"callId"_s);
    const QString action = args.text(u"action"_s);
    if (const auto hook = hooks.onCallAction)
        hook(callId, action);
}

// A chat id of 0 or below, including a missing one, is dropped quietly; the native side still gets
// an ok answer.
void openChat(const IncomingArgs& args, const Hooks& hooks) {
    const qint64 chatId = args.number(u"chatId"_s);
    if (const auto hook = hooks.onOpenChat; chatId > 0 && hook)
        hook(chatId);
}

void conferenceLink(const IncomingArgs&, const Hooks& hooks) {
    if (const auto hook = hooks.onConferenceLink)
        hook();
}

// Shared by the four link handlers, which differ only in key and hook. Taking `hook` by value
// makes the copy that keeps it alive while it runs.
void textLink(const IncomingArgs& args, const QString& key, std::function<void(const QString&)> hook) {
    const QString value = args.text(key);
    if (!value.isEmpty() && hook)
        hook(value);
}

void inviteLink(const IncomingArgs& args, const Hooks& hooks) { textLink(args, u"token"_s, hooks.onInviteLink); }
void profileLink(const IncomingArgs& args, const Hooks& hooks) { textLink(args, u"username"_s, hooks.onProfileLink); }
void loginLink(const IncomingArgs& args, const Hooks& hooks) { textLink(args, u"token"_s, hooks.onLoginLink); }
void emojiSetLink(const IncomingArgs& args, const Hooks& hooks) { textLink(args, u"token"_s, hooks.onEmojiSetLink); }

// The text is trimmed before the check, so "  hi " is sent on as "hi" and a reply of spaces alone
// is dropped.
void replyAction(const IncomingArgs& args, const Hooks& hooks) {
    const qint64 chatId = args.number(u"chatId"_s);
    const QString text = args.text(u"text"_s).trimmed();
    if (const auto hook = hooks.onReplyAction; chatId > 0 && !text.isEmpty() && hook)
        hook(chatId, text);
}

void fcmToken(const IncomingArgs& args, const Hooks&) {
    // The wake-up token has no use here beyond being well-formed.
    args.text(u"token"_s);
}

// Listed so that the name has a handler of its own; it reads no argument and is answered with ok.
void pushWake(const IncomingArgs&, const Hooks&) {}

// `incomingOnly` is true only for a real boolean true; a missing or otherwise typed flag gives
// false and does not fail the call.
void pushCallStop(const IncomingArgs& args, const Hooks& hooks) {
    const qint64 callId = args.number(u"callId"_s);
    const bool incomingOnly = args.isTrue(u"incomingOnly"_s);
    if (const auto hook = hooks.onPushCallStop; callId > 0 && hook)
        hook(callId, incomingOnly);
}

// Uses the strict reader, so a malformed callId is ignored here, whereas pushCallStop answers a
// text in its place with an error.
void callAcceptedHere(const IncomingArgs& args, const Hooks& hooks) {
    const std::optional<qint64> callId = args.positiveInteger(u"callId"_s);
    if (const auto hook = hooks.onCallAcceptedHere; callId && hook)
        hook(*callId);
}

// The bridge is given the new lock state before the hook runs. A missing or non-boolean "locked"
// counts as unlocked.
void keyguardCall(const IncomingArgs& args, const Hooks& hooks) {
    const bool locked = args.isTrue(u"locked"_s);
    BackgroundBridge::setKeyguardLocked(locked);
    // Told on every call, changed or not: the chain re-checks what it guards.
    if (const auto hook = hooks.onKeyguardChanged)
        hook(locked);
}

// Only an empty action stops the call. The chat id and the text are passed on unchecked and
// untrimmed, so the hook has to judge them for each action.
void lockscreenAction(const IncomingArgs& args, const Hooks& hooks) {
    const QString action = args.text(u"action"_s);
    const qint64 chatId = args.number(u"chatId"_s);
    const QString text = args.text(u"text"_s);
    if (const auto hook = hooks.onLockscreenAction; !action.isEmpty() && hook)
        hook(action, chatId, text);
}

// Ties a wire name to its handler. `run` returns nothing and is not awaited, so a handler can
// influence the reply only by throwing; one that must answer with a value needs its own branch in
// handleIncoming().
struct IncomingMethod {
    QStringView name;
    void (*run)(const IncomingArgs&, const Hooks&);
};

// Every incoming method but "verifyRinging", the one that answers with a value.
constexpr IncomingMethod kIncoming[] = {
    {u"callAction", callAction},     {u"openChat", openChat},
    {u"conferenceLink", conferenceLink}, {u"inviteLink", inviteLink},
    {u"profileLink", profileLink},   {u"loginLink", loginLink},
    {u"emojiSetLink", emojiSetLink}, {u"replyAction", replyAction},
    {u"fcmToken", fcmToken},         {u"pushWake", pushWake},
    {u"pushCallStop", pushCallStop}, {u"callAcceptedHere", callAcceptedHere},
    {u"keyguard", keyguardCall},         {u"lockscreenAction", lockscreenAction},
};

// Takes the arguments by value and copies the hook into the coroutine's frame, because both must
// survive the await even if the slot is changed meanwhile. Without a valid callId, a hook or a
// verdict, the answer is ok with no value rather than an error.
QCoro::Task<ChannelReply> verifyRinging(IncomingArgs args) {
    const std::optional<qint64> callId = args.positiveInteger(u"callId"_s);
    const auto hook = BackgroundBridge::hooks().onVerifyRinging;
    if (!callId || !hook)
        co_return ChannelReply::ok();
    const std::optional<QString> verdict = co_await hook(*callId);
    co_return verdict ? ChannelReply::ok(*verdict) : ChannelReply::ok();
}
} // namespace

// Makes every call on a platform without a native side fail in the one way that ask() treats as
// normal.
QCoro::Task<ChannelReply> NullNativeSide::invokeMethod(QString, QVariant) {
    co_return missingChannel();
}

// Emits only on a real change. The value is stored before the signal, so a slot that reads it sees
// the new one, and a slot that sets the same value again does not start a loop.
void KeyguardNotifier::setValue(bool locked) {
    if (locked == _value)
        return;
    _value = locked;
    Q_EMIT changed(locked);
}

// ---- The native side and the state -------------------------------------------

void BackgroundBridge::setChannel(MethodChannel* channel) {
    // Passing null returns the bridge to the built-in null side.
    state().channel = channel;
}

MethodChannel& BackgroundBridge::channel() {
    BridgeState& s = state();
    return s.channel ? *s.channel : s.nullSide;
}

// Created on first use and kept until the process ends, so connections to it stay valid through
// resetForTests().
KeyguardNotifier& BackgroundBridge::keyguard() {
    static KeyguardNotifier* notifier = new KeyguardNotifier;
    return *notifier;
}

bool BackgroundBridge::appInForeground() {
    return state().appInForeground;
}

void BackgroundBridge::setAppInForeground(bool inForeground) {
    state().appInForeground = inForeground;
}

BackgroundBridge::Hooks& BackgroundBridge::hooks() {
    return state().hooks;
}

void BackgroundBridge::wire() {
    state().wired = true;
}

bool BackgroundBridge::isWired() {
    return state().wired;
}

// The notifier object is kept and only its value goes back to unlocked, so its listeners hear a
// change if it was locked. That comes last, when the rest of the state is already reset.
void BackgroundBridge::resetForTests() {
    BridgeState& s = state();
    s.channel = nullptr;
    s.wired = false;
    s.appInForeground = true;
    s.hooks = {};
    keyguard().setValue(false);
}

// ---- Outgoing calls without a result ------------------------------------------

QCoro::Task<> BackgroundBridge::start() { return tell(u"start"_s); }
QCoro::Task<> BackgroundBridge::stop() { return tell(u"stop"_s); }
QCoro::Task<> BackgroundBridge::ready() { return tell(u"ready"_s); }
QCoro::Task<> BackgroundBridge::replyEngineDone() { return tell(u"replyEngineDone"_s); }
QCoro::Task<> BackgroundBridge::wakeEngineDone() { return tell(u"wakeEngineDone"_s); }

// The keys must match what the native side reads. Callers choose only the chat, title and body;
// the message is sent as not silent, with sound and vibration on.
QCoro::Task<> BackgroundBridge::notifyMessage(qint64 chatId, QString title, QString body) {
    return tell(u"notifyMessage"_s, QVariantMap{
                                        {u"chatId"_s, chatId},
                                        {u"title"_s, title},
                                        {u"sender"_s, QString(u""_s)},
                                        {u"body"_s, body},
                                        {u"silent"_s, false},
                                        {u"sound"_s, true},
                                        {u"vibrate"_s, true},
                                    });
}

QCoro::Task<> BackgroundBridge::notifyReplyDone(qint64 chatId) {
    return tell(u"notifyReplyDone"_s, QVariantMap{{u"chatId"_s, chatId}});
}

QCoro::Task<> BackgroundBridge::cancelMessageNotif(qint64 chatId) {
    return tell(u"cancelMessageNotif"_s, QVariantMap{{u"chatId"_s, chatId}});
}

// The phase crosses as text through phaseName(), so the numeric order of the enumerators does not
// matter to the native side.
QCoro::Task<> BackgroundBridge::updateCall(NativeCallState call) {
    return tell(u"updateCall"_s, QVariantMap{
                                     {u"callId"_s, call.callId},
                                     {u"chatId"_s, call.chatId},
                                     {u"phase"_s, phaseName(call.phase)},
                                     {u"isVideo"_s, call.isVideo},
                                     {u"cameraOn"_s, call.cameraOn},
                                     {u"peer"_s, call.peer},
                                 });
}

QCoro::Task<> BackgroundBridge::setSecureScreen(bool on) {
    return tell(u"setSecureScreen"_s, QVariantMap{{u"on"_s, on}});
}

QCoro::Task<> BackgroundBridge::setProximity(bool on) {
    return tell(u"setProximity"_s, QVariantMap{{u"on"_s, on}});
}

QCoro::Task<> BackgroundBridge::setHidePreview(bool value) {
    return tell(u"setHidePreview"_s, QVariantMap{{u"value"_s, value}});
}

QCoro::Task<> BackgroundBridge::requestIgnoreBatteryOptimizations() {
    return tell(u"requestIgnoreBatteryOptimizations"_s);
}

// ---- Outgoing calls with a result ---------------------------------------------

QCoro::Task<bool> BackgroundBridge::setScreenShare(bool on) {
    // Only an explicit false from the native side, or an argument-free refusal of that kind, gives
    // false; null and no answer both count as success.
    return askBool(u"setScreenShare"_s, true, true, QVariantMap{{u"on"_s, on}});
}

// For this method and the settings and query calls below that pass false twice, anything but a
// real true gives false, so on a platform without a native side they report that nothing was
// unlocked, allowed or opened.
QCoro::Task<bool> BackgroundBridge::requestUnlock() { return askBool(u"requestUnlock"_s, false, false); }
QCoro::Task<bool> BackgroundBridge::isKeyguardLocked() { return askBool(u"isKeyguardLocked"_s, false, false); }
QCoro::Task<bool> BackgroundBridge::canRequestPackageInstalls() {
    return askBool(u"canRequestPackageInstalls"_s, false, false);
}
QCoro::Task<bool> BackgroundBridge::openAppSettings() { return askBool(u"openAppSettings"_s, false, false); }
QCoro::Task<bool> BackgroundBridge::openInstallSourceSettings() {
    return askBool(u"openInstallSourceSettings"_s, false, false);
}
QCoro::Task<bool> BackgroundBridge::openAutostartSettings() {
    return askBool(u"openAutostartSettings"_s, false, false);
}
QCoro::Task<bool> BackgroundBridge::openFullScreenIntentSettings() {
    return askBool(u"openFullScreenIntentSettings"_s, false, false);
}
QCoro::Task<bool> BackgroundBridge::openNotificationSettings() {
    return askBool(u"openNotificationSettings"_s, false, false);
}
QCoro::Task<bool> BackgroundBridge::canUseFullScreenIntent() {
    // Both fallbacks are true, so the permission counts as granted unless the native side answers
    // false.
    return askBool(u"canUseFullScreenIntent"_s, true, true);
}

QCoro::Task<bool> BackgroundBridge::ensureCallPermissions(bool camera) {
    // No answer gives true, so a platform without this native side does not block calls; a null
    // from a side that did answer gives false.
    return askBool(u"ensureCallPermissions"_s, false, true, QVariantMap{{u"camera"_s, camera}});
}

QCoro::Task<bool> BackgroundBridge::ensureNotificationPermission() {
    return askBool(u"ensureNotificationPermission"_s, false, true);
}

// Keeps "unknown" apart from "no", which askBool() cannot express: none stands for null, no answer
// or a wrong kind.
QCoro::Task<std::optional<bool>> BackgroundBridge::isIgnoringBatteryOptimizations() {
    const QString method = u"isIgnoringBatteryOptimizations"_s;
    const std::optional<QVariant> answer = co_await ask(method);
    if (!answer || isNull(*answer))
        co_return std::nullopt;
    if (answer->typeId() == QMetaType::Bool)
        co_return answer->toBool();
    wrongKind(method, *answer);
    co_return std::nullopt;
}

// Gives 0 when no level is known. Integer kinds alone are accepted, so 33 gives 33, while 33.0 is
// logged as a wrong kind and gives 0.
QCoro::Task<qint64> BackgroundBridge::sdkInt() {
    const QString method = u"sdkInt"_s;
    const std::optional<QVariant> answer = co_await ask(method);
    if (!answer || isNull(*answer))
        co_return 0;
    if (const std::optional<qint64> level = integer(*answer))
        co_return *level;
    wrongKind(method, *answer);
    co_return 0;
}

QCoro::Task<QString> BackgroundBridge::installSource() {
    co_return (co_await askText(u"installSource"_s)).value_or(QString(u""_s));
}

// None means that the permissions could not be read, while an empty map means that the native side
// listed none.
QCoro::Task<std::optional<QMap<QString, bool>>> BackgroundBridge::queryPermissions() {
    const QString method = u"queryPermissions"_s;
    const std::optional<QVariant> answer = co_await ask(method);
    if (!answer || isNull(*answer))
        co_return std::nullopt;
    if (!isMap(*answer)) {
        wrongKind(method, *answer);
        co_return std::nullopt;
    }
    QMap<QString, bool> granted;
    const QVariantMap map = answer->toMap();
    // Each value must be a boolean true to count as granted: {"a": true, "b": 1} gives a = true
    // and b = false. The key is kept either way.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        granted.insert(it.key(), isTrue(it.value()));
    co_return granted;
}

QCoro::Task<InstallerAnswer> BackgroundBridge::installProviderApk(QString path) {
    return askInstaller(u"installProviderApk"_s, std::move(path));
}

QCoro::Task<InstallerAnswer> BackgroundBridge::installUpdateApk(QString path) {
    return askInstaller(u"installUpdateApk"_s, std::move(path));
}

// This and the following takePending calls ask the native side for a stored text; none covers
// null, no answer and a wrong kind.
QCoro::Task<std::optional<QString>> BackgroundBridge::takePendingConference() {
    return askText(u"takePendingConference"_s);
}
QCoro::Task<std::optional<QString>> BackgroundBridge::takePendingInvite() { return askText(u"takePendingInvite"_s); }
QCoro::Task<std::optional<QString>> BackgroundBridge::takePendingProfileUsername() {
    return askText(u"takePendingProfileUsername"_s);
}
QCoro::Task<std::optional<QString>> BackgroundBridge::takePendingLoginToken() {
    return askText(u"takePendingLoginToken"_s);
}
QCoro::Task<std::optional<QString>> BackgroundBridge::takePendingEmojiSetToken() {
    return askText(u"takePendingEmojiSetToken"_s);
}

// ---- Incoming calls -----------------------------------------------------------

QCoro::Task<ChannelReply> BackgroundBridge::handleIncoming(QString method, QVariant argument) {
    // Checked before anything else, so a call arriving too early is answered as not implemented
    // and reaches no hook.
    if (!isWired())
        co_return ChannelReply::notImplemented();
    // Null is allowed and becomes an empty map, so methods without arguments need not send one; a
    // list or a bare text is refused before a handler is chosen.
    if (!isNull(argument) && !isMap(argument))
        co_return ChannelReply::failure(u"badArgument"_s, u"the argument is not a map"_s);
    IncomingArgs args(isNull(argument) ? QVariantMap{} : argument.toMap());
    try {
        // Handled ahead of the table because it answers with a value. Awaiting it inside the try
        // block lets an exception from its hook reach the handlers below instead of leaving with
        // the task.
        if (method == u"verifyRinging")
            co_return co_await verifyRinging(std::move(args));
        // Names are compared exactly, including case. One that is not in the table runs nothing
        // and gets the same ok answer as a handled call.
        const auto found = std::ranges::find(kIncoming, QStringView(method), &IncomingMethod::name);
        if (found != std::end(kIncoming))
            found->run(args, hooks());
        co_return ChannelReply::ok();
    } catch (const BadArgument& e) {
        // BadArgument derives from std::runtime_error, so it has to be caught before
        // std::exception, or malformed calls would be answered "failed" instead of "badArgument".
        qCWarning(lcShell) << "bridge: incoming" << method << "has a bad argument:" << e.what();
        co_return ChannelReply::failure(u"badArgument"_s, QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        // Mostly an exception thrown by a hook. It ends here as an error reply, and its message is
        // sent to the native side as well as to the log.
        qCWarning(lcShell) << "bridge: incoming" << method << "failed:" << e.what();
        co_return ChannelReply::failure(u"failed"_s, QString::fromStdString(e.what()));
    }
}

} // namespace zuno
