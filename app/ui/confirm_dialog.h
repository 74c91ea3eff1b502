#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

struct ConfirmDialogOptions {
    std::optional<QString> content = std::nullopt;
    bool destructive = false; // the confirm button in the error colour
    QString objectName = QStringLiteral("confirmDialog");
};

// A yes/no dialog: "Cancel" and the confirm button. True only when the confirm
// button was pressed; cancel, the barrier and Escape all give false.
// Buttons: "confirmDialogCancel", "confirmDialogConfirm".
QCoro::Task<bool> showConfirmDialog(QWidget* context, const QString& confirmLabel, const QString& title,
                                    ConfirmDialogOptions options = {});

} // namespace zuno
