/*
 * Builds a modal dialog from a spec and suspends the caller until it closes. Title, optional
 * content, optional body and a row of buttons go into one panel, which is handed to a
 * ModalOverlay. A button press closes the overlay with that action's value, and the overlay's
 * result is what the coroutine returns.
 */
#include "kit/dialog.h"

#include "kit/animations.h"
#include "kit/clamped_label.h"
#include "kit/overlay.h"
#include "kit/surface.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kit {

QCoro::Task<std::any> openDialog(QWidget* anchor, DialogSpec spec) {
    auto* overlay = new ModalOverlay(anchor, ModalOverlay::Placement::center, AnimationPolicy::allowsMenuAnimations(),
                                     spec.objectName);
    auto* panel = new Surface(ColorRole::surface, theme().metrics.dialogRadius);
    panel->setObjectName(QStringLiteral("dialogPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);

    auto* title = new ClampedLabel(spec.title, 0, panel);
    title->setObjectName(QStringLiteral("dialogTitle"));
    setTextStyle(title, TextStyle::headlineSmall);
    setTextColor(title, ColorRole::onSurface);
    column->addWidget(title);
    if (spec.content) {
        auto* content = new ClampedLabel(*spec.content, 0, panel);
        content->setObjectName(QStringLiteral("dialogContent"));
        setTextStyle(content, TextStyle::bodyMedium);
        setTextColor(content, ColorRole::onSurfaceVariant);
        column->addWidget(content);
    }
    // Content and body are independent here: if both are set, the body goes below the content.
    // Reparenting hands the body to the panel, which deletes it with itself.
    if (spec.body) {
        spec.body->setParent(panel);
        column->addWidget(spec.body);
    }

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    for (const DialogAction& a : spec.actions) {
        auto* button = new Button(a.variant, a.label, panel);
        button->setObjectName(a.objectName);
        button->setDestructive(a.destructive);
        // Dialog actions size to their labels, also the filled one.
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The value is copied into the handler because the handler outlives the loop and the
        // spec's own copy may be gone by then. With the overlay as context, the connection ends
        // when the overlay is destroyed.
        QWidget::connect(button, &QPushButton::clicked, overlay, [overlay, value = a.value] { overlay->close(value); });
        actions->addWidget(button);
    }
    column->addLayout(actions);
    overlay->setPanel(panel);
    auto closing = overlay->result();
    co_return co_await std::move(closing);
}

} // namespace kit
