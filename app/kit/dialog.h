#pragma once

#include "kit/buttons.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <optional>
#include <vector>

namespace kit {

struct DialogAction {
    QString label = {};
    QString objectName = {};
    ButtonVariant variant = ButtonVariant::text;
    std::any value = {};         // what the dialog completes with when pressed
    bool destructive = false;
};

struct DialogSpec {
    QString title = {};
    std::optional<QString> content = std::nullopt; // plain text under the title
    QWidget* body = nullptr;         // or any view in its place (the dialog owns it)
    std::vector<DialogAction> actions = {}; // in reading order; laid out at the end edge
    QString objectName = QStringLiteral("appDialog");
};

// A centred modal dialog over the window of `anchor`: surface colour, corners
// rounded 20. Completes with the pressed action's value, or empty when the
// barrier or Escape dismisses it.
QCoro::Task<std::any> openDialog(QWidget* anchor, DialogSpec spec);

} // namespace kit
