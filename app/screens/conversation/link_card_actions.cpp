/*
 * Installs an emoji set from its token: the set is fetched, the user is asked, the set is
 * installed, and the outcome is shown as a snack bar over the page. A set that is already
 * installed ends with a message and no question. When a hook is registered in HomeShellHooks, it
 * takes over the whole flow.
 */
#include "screens/conversation/link_card_actions.h"

#include "kit/snack_bar.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "screens/home/home_shell.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/link_card_layout.h"

#include <QPointer>

namespace zuno::link_cards {

namespace {

// A page that is gone or has no snack bar host drops the message silently.
void report(const QPointer<QWidget>& context, const QString& text) {
    if (!context)
        return;
    if (auto* snacks = kit::SnackBarHost::of(context))
        snacks->post(text);
}

} // namespace

QCoro::Task<> offerEmojiSet(QWidget* context, ZunoSession& session, QString token) {
    // The page can be closed during any of the waits, so it is held weakly and checked before a
    // dialog opens on it. The session is a plain reference and must outlive the task.
    QPointer<QWidget> page(context);
    if (const auto& hook = HomeShellHooks::I().offerEmojiSetInstall) {
        auto offer = hook(context, session, token);
        co_await std::move(offer);
        co_return;
    }
    try {
        auto setRequest = session.getEmojiSet(token);
        const v1::EmojiSet set = co_await std::move(setRequest);
        if (!page)
            co_return;
        const QString name = QString::fromStdString(set.name());
        if (set.installed()) {
            report(page, L::theSet1IsAlready().arg(name));
            co_return;
        }
        ConfirmDialogOptions options;
        options.objectName = QStringLiteral("emojiSetInstallDialog");
        if (!set.owner_name().empty())
            options.content = QString::fromStdString(set.owner_name());
        auto asking = showConfirmDialog(page, L::emojiInstall(),
                                        emojiSetInstallAsk(name),
                                        options);
        // Declining and closing the page both end here without a message.
        if (!co_await std::move(asking) || !page)
            co_return;
        InstallEmojiSetOptions install;
        install.installToken = token;
        install.setId = set.id();
        auto installing = session.installEmojiSet(std::move(install));
        co_await std::move(installing);
        report(page, L::theSet1IsInstalled().arg(name));
    } catch (...) {
        report(page, friendlyError(std::current_exception()));
    }
}

} // namespace zuno::link_cards
