/*
 * Asks the user whether another device may sign in, and confirms the login with the session only
 * after a clear yes. The token is first exchanged for a preview that names the device, then the
 * dialog is shown, then the token is confirmed. Exceptions from the session are not caught here
 * and reach the awaiting caller.
 */
#include "screens/account/qr_login_confirm.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/result_as.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "screens/account/qr_scan_rules.h"
#include "session/session.h"

#include <QPointer>

namespace zuno {

namespace {

const QString kDialogName = QStringLiteral("qrConfirmDialog");
const QString kCancelName = QStringLiteral("qrConfirmCancel");

// The dialog just opened under `window` (an older one may still be fading out).
void focusCancel(QWidget* window) {
    const auto dialogs = window->findChildren<QWidget*>(kDialogName);
    if (dialogs.isEmpty())
        return;
    if (auto* cancel = dialogs.last()->findChild<kit::Button*>(kCancelName)) {
        // As the default button, Cancel also answers a Return pressed while the focus is on no
        // other button.
        cancel->setDefault(true);
        cancel->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace

QCoro::Task<bool> confirmQrLogin(QWidget* context, ZunoSession& session, QString token) {
    QPointer<QWidget> guard(context);
    auto previewing = session.qrLoginPreview(token);
    const v1::QrLoginPreview preview = co_await std::move(previewing);
    // The preview can take a while; if the page has been closed or hidden by then, no dialog is
    // opened over whatever replaced it.
    if (!guard || !guard->isVisible())
        co_return false;

    const QString device = qrDeviceLabel(QString::fromStdString(preview.device_type()),
                                         QString::fromStdString(preview.device_model()),
                                         QString::fromStdString(preview.os_version()));
    kit::DialogSpec spec{.title = L::qrLoginTitle(), .content = L::hubQrConfirmBody(device), .objectName = kDialogName};
    spec.actions.push_back({.label = L::cancel(), .objectName = kCancelName, .value = false});
    spec.actions.push_back({.label = L::hubConfirm(),
                            .objectName = QStringLiteral("qrConfirmConfirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(guard, std::move(spec));
    // A stray Return must never let another device in.
    focusCancel(guard->window());
    const std::any answer = co_await std::move(asking);
    // A dialog closed without a button choice yields no bool, which counts as a no.
    if (!kit::resultAs<bool>(answer).value_or(false) || !guard || !guard->isVisible())
        co_return false;

    auto confirming = session.qrLoginConfirm(token);
    co_await std::move(confirming);
    co_return true;
}

} // namespace zuno
