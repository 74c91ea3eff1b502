#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace zuno {

class ZunoSession;

// The signed-in side of sign-in by QR code: asks the server which device
// wants in, shows it in a dialog whose default answer is Cancel, and confirms
// only on the user's explicit Confirm. True once the server took the
// confirmation; false when declined or when `context` went away meanwhile.
// Failures of the preview and of the confirmation reach the caller. Every
// sign-in link, scanned or arriving from outside, comes through here.
// Dialog "qrConfirmDialog" with "qrConfirmCancel" and "qrConfirmConfirm".
QCoro::Task<bool> confirmQrLogin(QWidget* context, ZunoSession& session, QString token);

} // namespace zuno
