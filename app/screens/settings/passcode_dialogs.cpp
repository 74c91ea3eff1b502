/*
 * Builds the modal dialogs that ask for a digit code and hand the typed text to a waiting
 * coroutine. askPasscode only fills in the texts and the object name and runs askCode, which
 * builds the form, opens it and suspends until it closes. Nothing is stored or compared with a
 * stored code here; that is left to the caller.
 */
#include "screens/settings/passcode_dialogs.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zuno::passcode_dialogs {

// Both buttons and Enter end in closeModal on the same body: with the text as its value, or with
// no value, which resultAs turns into an empty optional.
QCoro::Task<std::optional<QString>> askCode(QWidget* context, CodeDialog dialog) {
    auto* body = new QWidget;
    body->setObjectName(dialog.objectName + QStringLiteral("Body"));
    body->setMinimumWidth(320);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* field = new kit::TextField(body);
    field->setObjectName(dialog.objectName + QStringLiteral("Field"));
    field->setLabel(dialog.fieldLabel);
    field->setObscured(true);
    field->setCounter(kMaxDigits);
    QLineEdit* editor = field->editor();
    editor->setObjectName(dialog.objectName + QStringLiteral("Editor"));
    editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // [0-9], not \d: other scripts' digits are no passcode digits.
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxDigits)), editor));
    column->addWidget(field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel());
    cancel->setObjectName(dialog.objectName + QStringLiteral("Cancel"));
    auto* confirm = new kit::Button(kit::ButtonVariant::filled, dialog.confirmLabel);
    confirm->setObjectName(dialog.objectName + QStringLiteral("Confirm"));
    for (auto* b : {cancel, confirm}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { kit::closeModal(body); });
    // The length is not checked: the validator's lower bound is zero, so a blank field confirms as
    // an empty string, which differs from the empty optional of Cancel. A caller that needs
    // kMinDigits has to compare the size itself.
    auto accept = [body, field] { kit::closeModal(body, field->text().trimmed()); };
    QObject::connect(confirm, &QPushButton::clicked, body, accept);
    QObject::connect(field, &kit::TextField::submitted, body, accept);

    kit::DialogSpec spec{.title = dialog.title, .body = body, .objectName = dialog.objectName};
    // The guarded pointer is taken before openDialog receives the body, because the editor may be
    // gone when that call returns.
    QPointer<QLineEdit> focus(editor);
    auto asking = kit::openDialog(context, std::move(spec));
    if (focus) // the dialog is up: the code is typed at once
        focus->setFocus(Qt::OtherFocusReason);
    co_return kit::resultAs<QString>(co_await std::move(asking));
}

QCoro::Task<std::optional<QString>> askPasscode(QWidget* context, QString title) {
    CodeDialog dialog{.title = std::move(title),
                      .fieldLabel = L::privCodeField(),
                      .confirmLabel = L::privNext(),
                      .objectName = QStringLiteral("passcodeDialog")};
    auto asking = askCode(context, std::move(dialog));
    co_return co_await std::move(asking);
}

} // namespace zuno::passcode_dialogs
