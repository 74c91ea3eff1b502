#include "shell/home_links.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "l10n/texts_home.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"
#include "shell/background_bridge.h"
#include "shell/link_gate.h"
#include "ui/confirm_dialog.h"

#include <QPointer>

namespace zuno {

namespace {

const QString kBgPromptDone = QStringLiteral("bg_prompt_done");

// Through the gate when there is one: what a link opens waits until the user can see it.
void whenSeen(const QPointer<LinkGate>& gate, std::function<void()> step) {
    if (gate)
        gate->run(std::move(step));
    else
        step();
}

// A hook's operation that knows its shell, so only that shell's own is cleared.
struct ShellLink {
    QPointer<HomeShell> shell;
    void (*run)(HomeShell&, const QString&);
    const QObject* owner; // compared while the shell is being destroyed, never cast
    QPointer<LinkGate> gate;
    void operator()(const QString& value) const {
        if (!shell)
            return;
        whenSeen(gate, [shell = shell, run = run, value] {
            if (shell)
                run(*shell, value);
        });
    }
};
struct ConferenceLink {
    QPointer<HomeShell> shell;
    const QObject* owner;
    QPointer<LinkGate> gate;
    void operator()() const;
};

QCoro::Task<> takeConference(QPointer<HomeShell> shell) {
    auto taking = BackgroundBridge::takePendingConference();
    const std::optional<QString> link = co_await std::move(taking);
    if (shell && link && !link->isEmpty()) {
        auto opening = shell->chatList()->openConference(*link);
        co_await std::move(opening);
    }
}

void ConferenceLink::operator()() const {
    if (!shell)
        return;
    whenSeen(gate, [shell = shell] {
        if (shell)
            takeConference(shell); // not awaited: the preview runs on its own
    });
}

template <typename Hook, typename Link>
void clearIfOwn(Hook& hook, const QObject* owner) {
    if (const auto* link = hook.template target<Link>(); link && link->owner == owner)
        hook = nullptr;
}

// Asked once per installation, before anything is asked of the user; on a
// platform whose native side cannot tell, no dialog is ever shown.
QCoro::Task<> setupBackground(QPointer<HomeShell> shell) {
    try {
        auto& prefs = core::Preferences::I();
        if (prefs.getBool(kBgPromptDone).value_or(false))
            co_return;
        prefs.setBool(kBgPromptDone, true);
        auto notifications = BackgroundBridge::ensureNotificationPermission();
        co_await std::move(notifications);
        auto calls = BackgroundBridge::ensureCallPermissions(false);
        co_await std::move(calls);
        if (!shell || !shell->isVisible())
            co_return;
        auto asking = BackgroundBridge::isIgnoringBatteryOptimizations();
        const std::optional<bool> ignoring = co_await std::move(asking);
        if (!shell || ignoring != false)
            co_return;
        // The kit's yes/no dialog: its dismiss button reads "Cancel" rather than "Later".
        auto dialog = showConfirmDialog(shell, L::allow(), L::chatsBgDialogTitle(),
                                        {.content = L::chatsBgDialogBody(), .objectName = QStringLiteral("chatsBgDialog")});
        if (co_await std::move(dialog)) {
            auto request = BackgroundBridge::requestIgnoreBatteryOptimizations();
            co_await std::move(request);
        }
    } catch (...) {
        // The prompt is a courtesy: any failure ends it silently.
    }
}

// What the native side received before the screens were ready, in order: the
// profile lookup starts, the sign-in confirmation is waited for, then the
// emoji-set offer; the chat list's links after.
QCoro::Task<> takePending(QPointer<HomeShell> shell) {
    auto profile = BackgroundBridge::takePendingProfileUsername();
    const std::optional<QString> username = co_await std::move(profile);
    if (shell && username && !username->isEmpty())
        shell->openProfileByUsername(*username); // not awaited, as the sign-in does not wait for it
    auto login = BackgroundBridge::takePendingLoginToken();
    const std::optional<QString> loginToken = co_await std::move(login);
    if (shell && loginToken && !loginToken->isEmpty()) {
        auto confirming = shell->confirmQrLogin(*loginToken);
        co_await std::move(confirming);
    }
    auto emoji = BackgroundBridge::takePendingEmojiSetToken();
    const std::optional<QString> emojiToken = co_await std::move(emoji);
    if (shell && emojiToken && !emojiToken->isEmpty()) {
        auto offering = shell->offerEmojiSet(*emojiToken);
        co_await std::move(offering);
    }
}

QCoro::Task<> takeInvite(QPointer<HomeShell> shell) {
    auto taking = BackgroundBridge::takePendingInvite();
    const std::optional<QString> token = co_await std::move(taking);
    if (shell && token && !token->isEmpty()) {
        auto opening = shell->chatList()->handleInviteToken(*token);
        co_await std::move(opening);
    }
}

} // namespace

void attachHomeLinks(HomeShell* shell, LinkGate* gate) {
    auto& hooks = BackgroundBridge::hooks();
    const QPointer<HomeShell> guard(shell);
    const QPointer<LinkGate> seen(gate);
    const QObject* owner = shell;
    hooks.onProfileLink = ShellLink{guard, [](HomeShell& s, const QString& v) { s.openProfileByUsername(v); }, owner,
                                    seen};
    hooks.onLoginLink = ShellLink{guard, [](HomeShell& s, const QString& v) { s.confirmQrLogin(v); }, owner, seen};
    hooks.onEmojiSetLink = ShellLink{guard, [](HomeShell& s, const QString& v) { s.offerEmojiSet(v); }, owner, seen};
    hooks.onInviteLink = ShellLink{guard, [](HomeShell& s, const QString& v) { s.chatList()->handleInviteToken(v); },
                                   owner, seen};
    hooks.onConferenceLink = ConferenceLink{guard, owner, seen};
    QObject::connect(shell, &QObject::destroyed, [owner] {
        auto& h = BackgroundBridge::hooks();
        clearIfOwn<decltype(h.onProfileLink), ShellLink>(h.onProfileLink, owner);
        clearIfOwn<decltype(h.onLoginLink), ShellLink>(h.onLoginLink, owner);
        clearIfOwn<decltype(h.onEmojiSetLink), ShellLink>(h.onEmojiSetLink, owner);
        clearIfOwn<decltype(h.onInviteLink), ShellLink>(h.onInviteLink, owner);
        clearIfOwn<decltype(h.onConferenceLink), ConferenceLink>(h.onConferenceLink, owner);
    });
    // After the first frame (the loop's next turn, once the shell has been
    // shown), and once the user can see what the links open.
    QMetaObject::invokeMethod(
        shell,
        [guard, seen] {
            whenSeen(seen, [guard] {
                if (!guard)
                    return;
                takePending(guard);
                BackgroundBridge::ready();
                setupBackground(guard);
                takeInvite(guard);
                takeConference(guard);
            });
        },
        Qt::QueuedConnection);
}

} // namespace zuno
