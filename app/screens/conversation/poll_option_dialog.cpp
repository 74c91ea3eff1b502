/*
 * Opens a dialog around one text field and waits for its answer, which only says whether the user
 * confirmed. The text itself travels separately, through a shared string updated on each edit.
 */
#include "screens/conversation/poll_option_dialog.h"

#include "domain/poll_rules.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"

#include <any>

namespace zuno {

QCoro::Task<std::optional<QString>> askPollOption(QWidget* anchor) {
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("pollOptionField"));
    field->setLabel(L::option());
    // Counts the text as typed, before the trimming at the end.
    field->editor()->setMaxLength(polls::maxOptionLength);
    // Enter answers like the Suggest button.
    QObject::connect(field, &kit::TextField::submitted, field, [field] {
        // Looked up on submit, because the field is in no dialog yet when this is connected.
        if (auto* overlay = kit::ModalOverlay::of(field))
            overlay->close(std::any(true));
    });
    kit::DialogSpec spec;
    spec.title = L::suggestAnOption();
    spec.body = field;
    spec.objectName = QStringLiteral("pollOptionDialog");
    spec.actions = {
        kit::DialogAction{L::cancel(), QStringLiteral("pollOptionCancel")},
        kit::DialogAction{L::suggest(), QStringLiteral("pollOptionSuggest"),
                          kit::ButtonVariant::filled, std::any(true)},
    };
    // The dialog owns the field: its text is read before the dialog goes.
    auto text = std::make_shared<QString>();
    QObject::connect(field, &kit::TextField::textChanged, field, [text](const QString& t) { *text = t; });
    // Started here but awaited below, so that the focus can be set in between.
    auto opening = kit::openDialog(anchor, std::move(spec));
    field->editor()->setFocus(Qt::OtherFocusReason); // the dialog is up by now
    const std::any result = co_await std::move(opening);
    // Cancel carries no value, unlike Suggest and Enter.
    if (!result.has_value())
        co_return std::nullopt;
    // "  Tea " becomes "Tea"; spaces alone give an empty string, not nullopt.
    co_return text->trimmed();
}

} // namespace zuno
