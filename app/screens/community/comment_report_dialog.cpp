/*
 * Shows a dialog with one optional text field and turns its outcome into a reason or none. The
 * typed text is copied into a shared string on every change, and the coroutine reads that string
 * after the dialog has closed. The "Send" button and Enter close the dialog with the same value,
 * so one comparison covers both.
 */
#include "screens/community/comment_report_dialog.h"

#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace zuno {

namespace {
// The value "Send" closes the dialog with; the field's text is read then.
constexpr const char* kSend = "send";
} // namespace

QCoro::Task<std::optional<QString>> askReportReason(QWidget* context) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* field = new kit::TextField(body);
    field->setObjectName(QStringLiteral("commentReportReason"));
    field->setLabel(L::reasonOptional());
    field->editor()->setMaxLength(200);
    column->addWidget(field);
    // Shared between the coroutine and the field's handler, so the text can be read after the
    // dialog and its field are destroyed.
    auto reason = std::make_shared<QString>();
    QObject::connect(field, &kit::TextField::textChanged, body, [reason](const QString& t) { *reason = t; });
    QObject::connect(field, &kit::TextField::submitted, body, [body] { kit::closeModal(body, QString::fromLatin1(kSend)); });
    // Runs on the next turn of the event loop, when the dialog has been opened below. With the
    // editor as context, the call is dropped if the editor is gone.
    QTimer::singleShot(0, field->editor(), [edit = field->editor()] { edit->setFocus(Qt::OtherFocusReason); });
    kit::DialogSpec dialog{.title = L::reportTheComment(),
                           .body = body,
                           .actions = {{.label = L::cancel(), .objectName = QStringLiteral("commentReportCancel")},
                                       {.label = L::send(),
                                        .objectName = QStringLiteral("commentReportSend"),
                                        .variant = kit::ButtonVariant::filled,
                                        .value = QString::fromLatin1(kSend)}},
                           .objectName = QStringLiteral("commentReportDialog")};
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    // Any other answer, an empty one included, counts as a cancel. An empty reason that was sent
    // is still a value, so callers can tell the two apart.
    if (kit::resultAs<QString>(answer) == QString::fromLatin1(kSend))
        co_return *reason;
    co_return std::nullopt;
}

} // namespace zuno
