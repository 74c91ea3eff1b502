/*
 * Asks a yes-or-no question in a dialog with a cancel and a confirm button, and suspends the
 * caller's coroutine until it is answered.
 */
#include "ui/confirm_dialog.h"

#include "kit/dialog.h"
#include "kit/result_as.h"
#include "l10n/texts_home.h"

namespace zuno {

QCoro::Task<bool> showConfirmDialog(QWidget* context, const QString& confirmLabel, const QString& title,
                                    ConfirmDialogOptions options) {
    // The spec takes its own copies of the texts before the co_await, since the caller's strings
    // are only references and may be gone on resumption.
    kit::DialogSpec spec;
    spec.title = title;
    spec.content = options.content;
    spec.objectName = options.objectName;
    spec.actions.push_back({L::cancel(), QStringLiteral("confirmDialogCancel"), kit::ButtonVariant::text,
                            false, false});
    spec.actions.push_back({confirmLabel, QStringLiteral("confirmDialogConfirm"), kit::ButtonVariant::filled, true,
                            options.destructive});
    // Only an explicit true from the confirm button counts.
    co_return kit::resultAs<bool>(co_await kit::openDialog(context, std::move(spec))).value_or(false);
}

} // namespace zuno
