/*
 * Builds the small dialogs and widgets that the settings pages reuse. Each dialog function is a
 * coroutine: it fills a kit::DialogSpec, opens it through kit::openDialog and waits for the result
 * that an action button or kit::closeModal delivers. The opened task is kept in a local first,
 * because steps such as setting the focus or blocking dismissal come after opening but before the
 * wait. Where an answer matters, it arrives as std::any and is read as a bool.
 */
#include "screens/settings/settings_dialogs.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Keeps Escape from dismissing the overlay it filters.
class EscapeEater : public QObject {
public:
    using QObject::QObject;
    // Returning true ends delivery, so the overlay never sees the Escape press; every other event
    // gets false and passes through.
    bool eventFilter(QObject*, QEvent* e) override {
        return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
    }
};

} // namespace

QCoro::Task<bool> askToConfirm(QWidget* context, ConfirmAsk ask) {
    kit::DialogSpec spec{.title = ask.title, .content = ask.body, .objectName = ask.objectName};
    spec.actions.push_back({.label = L::cancel(), .objectName = ask.objectName + QStringLiteral("Cancel"), .value = false});
    spec.actions.push_back({.label = ask.confirm,
                            .objectName = ask.objectName + QStringLiteral("Confirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true,
                            .destructive = ask.destructive});
    auto asking = kit::openDialog(context, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // A result that holds no bool reads as false, so nothing but an explicit true counts as
    // consent.
    co_return kit::resultAs<bool>(answer).value_or(false);
}

QCoro::Task<std::optional<QString>> askForText(QWidget* context, TextAsk ask) {
    auto* field = new kit::TextField;
    field->setObjectName(ask.objectName + QStringLiteral("Field"));
    field->setLabel(ask.label);
    field->editor()->setMaxLength(ask.maxLength);
    field->setText(ask.initial);
    field->setMinimumWidth(280);
    // Seeded with the initial text because textChanged is connected after setText and so does not
    // report it. The string is read after the dialog closes, so the result does not depend on the
    // field still existing.
    auto typed = std::make_shared<QString>(ask.initial);
    QObject::connect(field, &kit::TextField::textChanged, field, [typed](const QString& t) { *typed = t; });
    // Submitting from the field closes with the same true as the confirm button, so both take the
    // same path below.
    QObject::connect(field, &kit::TextField::submitted, field, [field] { kit::closeModal(field, true); });
    kit::DialogSpec spec{.title = ask.title, .body = field, .objectName = ask.objectName};
    spec.actions.push_back({.label = L::cancel(), .objectName = ask.objectName + QStringLiteral("Cancel"), .value = false});
    spec.actions.push_back({.label = ask.confirm,
                            .objectName = ask.objectName + QStringLiteral("Confirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(context, std::move(spec));
    field->editor()->setFocus();
    const std::any answer = co_await std::move(asking);
    if (!kit::resultAs<bool>(answer).value_or(false))
        co_return std::nullopt;
    // Blank text that was confirmed is still a value: "  Cats " gives "Cats" and "   " gives an
    // empty string, which callers can tell from the nullopt of a cancel.
    co_return typed->trimmed();
}

QCoro::Task<> showDialogUntilDone(QWidget* context, UntilDone spec) {
    auto* body = new QWidget;
    body->setMinimumWidth(420); // room for a token or a link on one line
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (spec.body)
        column->addWidget(spec.body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (spec.extraButton) {
        spec.extraButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(spec.extraButton);
    }
    auto* done = new kit::Button(kit::ButtonVariant::filled, spec.done);
    done->setObjectName(spec.objectName + QStringLiteral("Done"));
    done->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(done, &QPushButton::clicked, done, [done] { kit::closeModal(done, true); });
    buttons->addWidget(done);
    column->addLayout(buttons);
    kit::DialogSpec dialog{.title = spec.title, .body = body, .objectName = spec.objectName};
    auto showing = kit::openDialog(context, std::move(dialog));
    // The overlay is looked up through the body, so this has to follow openDialog, and it has to
    // precede the wait to have any effect. The overlay owns the filter, which goes away with it.
    if (auto* overlay = kit::ModalOverlay::of(body)) {
        overlay->setBarrierDismissible(false);
        overlay->installEventFilter(new EscapeEater(overlay));
    }
    co_await std::move(showing);
}

void setSemiBold(QWidget* label, int textStyle) {
    // An invalid QVariant removes the dynamic property, which takes the label off the kit's text
    // style before its own font is set.
    label->setProperty("kitText", QVariant());
    QFont f = kit::theme().font(kit::TextStyle(textStyle));
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
}

QWidget* monospaceSelectable(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont base = kit::theme().font(kit::TextStyle::bodyMedium);
    // A QFont holds its size in pixels or in points, and pixelSize() is -1 for the latter. A 14 px
    // base gives 14 px here; a 10.5 pt base takes the else branch and gives 10.5 pt.
    if (base.pixelSize() > 0)
        mono.setPixelSize(base.pixelSize());
    else
        mono.setPointSizeF(base.pointSizeF());
    label->setFont(mono);
    kit::setTextColor(label, kit::ColorRole::onSurface);
    return label;
}

SettingsRowsColumn::SettingsRowsColumn(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* row : rows)
        column->addWidget(row);
}

} // namespace zuno
