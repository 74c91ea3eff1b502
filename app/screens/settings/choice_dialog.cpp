/*
 * Builds a modal list of choices and waits for the user to tap one. askChoice puts the rows into a
 * scroll area, hands that body to the dialog kit, then suspends until the dialog closes. A tapped
 * row closes the dialog with its value, and that value comes back as the coroutine's result.
 */
#include "screens/settings/choice_dialog.h"

#include "kit/dialog.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/tap_row.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno::settings_dialogs {

namespace {

constexpr int kRowHeight = 48;
constexpr int kDialogWidth = 360;

} // namespace

QCoro::Task<std::optional<qint64>> askChoice(QWidget* context, QString title, std::vector<Choice> choices,
                                             QString objectName) {
    auto* body = new QWidget;
    body->setObjectName(objectName + QStringLiteral("Body"));
    body->setFixedWidth(kDialogWidth);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The rows scroll when the window is too low for all of them.
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Turns null once the body is destroyed, so a late tap finds no dialog to close and does
    // nothing.
    QPointer<QWidget> dialog(body);
    for (const Choice& choice : choices) {
        auto* row = new kit::TapRow(rows);
        row->setObjectName(objectName + QLatin1Char('-') + QString::number(choice.value));
        row->setAccessibleName(choice.label);
        row->setFixedHeight(kRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, 16, 0);
        line->addWidget(kit::makeLabel(choice.label, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, row), 1);
        // Copied out because the handler must not hold a reference into `choices`.
        const qint64 value = choice.value;
        row->setOnTap([dialog, value] {
            if (dialog)
                kit::closeModal(dialog, value);
        });
        list->addWidget(row);
    }
    scroll->setWidget(rows);
    const int allRows = kRowHeight * int(choices.size());
    // Room for the title and the dialog's margins stays in the window.
    const int room = context && context->window() ? context->window()->height() - 160 : allRows;
    // Ten rows need 480: a window 500 high leaves 340, so the list scrolls, and one 250 high
    // leaves 90, which is raised to 144, three rows. The inner min keeps the lower bound from
    // passing the upper one, which std::clamp requires: two rows give 96 for both.
    scroll->setFixedHeight(std::clamp(room, std::min(allRows, 3 * kRowHeight), allRows));
    column->addWidget(scroll);

    kit::DialogSpec spec{.title = std::move(title), .body = body, .objectName = objectName};
    auto asking = kit::openDialog(context, std::move(spec));
    co_return kit::resultAs<qint64>(co_await std::move(asking));
}

} // namespace zuno::settings_dialogs
