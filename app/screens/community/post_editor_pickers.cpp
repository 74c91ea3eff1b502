/*
 * Asks the user for a file, a day or a time, each as a coroutine that ends with the chosen value
 * or with nothing. The day and time questions share one pattern: build a small widget, mirror its
 * value into shared storage on every change, open it as a dialog and read the storage once the
 * dialog has answered. The dialog's answer only tells whether the user confirmed; the value itself
 * comes from the storage.
 */
#include "screens/community/post_editor_pickers.h"

#include "kit/dialog.h"
#include "kit/file_pick.h"
#include "kit/result_as.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_home.h"

#include <QCalendarWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zuno {

// The name filter follows the kind asked for, and the path comes back as picked, without a look at
// the file's contents.
QCoro::Task<std::optional<QString>> pickPostMediaFile(QWidget* context, bool video) {
    kit::FilePickOptions options;
    options.objectName = QStringLiteral("postEditorFileDialog");
    options.nameFilter = video ? QStringLiteral("Video (*.mp4 *.webm *.mov *.mkv)")
                               : QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.webp)");
    auto picking = kit::pickExistingFile(context, std::move(options));
    co_return co_await std::move(picking);
}

namespace {

// Only the choosing action carries a value, which is how the callers tell it from cancelling. The
// prefix keeps object names apart: "postDay" gives "postDayCancel" and "postDayChoose".
std::vector<kit::DialogAction> chooseOrCancel(const char* prefix) {
    return {{.label = L::cancel(), .objectName = QString::fromLatin1(prefix) + QStringLiteral("Cancel")},
            {.label = L::choose(),
             .objectName = QString::fromLatin1(prefix) + QStringLiteral("Choose"),
             .variant = kit::ButtonVariant::filled,
             .value = QStringLiteral("choose")}};
}

} // namespace

// Needs `first` to be no later than `last`, because std::clamp is undefined for a reversed range.
QCoro::Task<std::optional<QDate>> pickPostDay(QWidget* context, QDate initial, QDate first, QDate last) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("postDayCalendar"));
    calendar->setDateRange(first, last);
    // An initial day outside the range moves to the nearer end: 5 May in a range that starts on 10
    // May selects 10 May.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    column->addWidget(calendar);
    // Starts with the selected day, so confirming without touching the calendar returns that day.
    // The shared pointer keeps the value readable after the dialog, even if the calendar in its
    // body is gone by then.
    auto chosen = std::make_shared<QDate>(calendar->selectedDate());
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, body,
                     [calendar, chosen] { *chosen = calendar->selectedDate(); });
    kit::DialogSpec dialog{.body = body, .actions = chooseOrCancel("postDay"), .objectName = QStringLiteral("postDayPicker")};
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    // An answer that holds no string counts as cancelled, whatever day was clicked before.
    if (kit::resultAs<QString>(answer))
        co_return *chosen;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QTime>> pickPostTime(QWidget* context, QTime initial) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QTimeEdit(initial, body);
    edit->setObjectName(QStringLiteral("postTimeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    column->addWidget(edit);
    // Holds the initial time until the user edits it, and like the chosen day it does not depend
    // on the widget's lifetime after the dialog.
    auto chosen = std::make_shared<QTime>(initial);
    QObject::connect(edit, &QTimeEdit::timeChanged, body, [chosen](QTime t) { *chosen = t; });
    kit::DialogSpec dialog{.body = body, .actions = chooseOrCancel("postTime"), .objectName = QStringLiteral("postTimePicker")};
    auto asking = kit::openDialog(context, std::move(dialog));
    const std::any answer = co_await std::move(asking);
    if (kit::resultAs<QString>(answer))
        co_return *chosen;
    co_return std::nullopt;
}

} // namespace zuno
