#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zuno::passcode_dialogs {

// The shortest and longest passcode, in decimal digits.
inline constexpr int kMinDigits = 4;
inline constexpr int kMaxDigits = 8;

struct CodeDialog {
    QString title;
    QString fieldLabel;
    QString confirmLabel;
    QString objectName;
};

// A dialog with one obscured field that takes up to eight decimal digits and
// nothing else, focused at once, with Cancel and a filled confirm button (Enter
// confirms too). The field's text, trimmed, when confirmed; none otherwise.
// The field is named objectName + "Field", the buttons + "Cancel" and + "Confirm".
QCoro::Task<std::optional<QString>> askCode(QWidget* context, CodeDialog dialog);

// The code dialog of the set and change flows: "Code (4–8 digits)" and Next.
QCoro::Task<std::optional<QString>> askPasscode(QWidget* context, QString title);

} // namespace zuno::passcode_dialogs
