#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// One profile field in a dialog: the title, a field holding the current value
// (focused at once) with its label, hint, fixed leading icon and length limit
// with a counter, then Cancel and Save. Enter never saves; in a multi-line
// field it starts a new line.
struct ProfileFieldSpec {
    QString title;
    QString label;
    QString current;
    std::optional<QString> helper = std::nullopt;
    std::optional<QString> prefixIcon = std::nullopt; // drawn before the text, never part of it
    int maxLength = 64;
    bool multiline = false;
    QString objectName = QStringLiteral("profileFieldDialog");
};

// The text exactly as typed (not trimmed) after Save; none after Cancel or a dismissal.
QCoro::Task<std::optional<QString>> showProfileFieldEditor(QWidget* context, ProfileFieldSpec spec);

} // namespace zuno
