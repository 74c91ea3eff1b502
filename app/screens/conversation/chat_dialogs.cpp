/*
 * Asks for the auto-delete period and shows the invitation link, each in a modal dialog run as a
 * coroutine. A function builds a body widget, opens it with kit::openDialog and waits for the
 * value the dialog is closed with, through kit::closeModal or an action of the spec. The
 * auto-delete choice can open the custom period dialog over itself; pickCustomOver carries that
 * answer back and closes the choice with it. Widgets needed after a wait are held in a QPointer,
 * since they may be gone by then.
 */
#include "screens/conversation/chat_dialogs.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace zuno::chat_dialogs {

using chat_menu::PeriodUnit;
using kit::ColorRole;

namespace {

// Both the fixed height of a row and the unit in which askAutoDelete sizes its scroll area; the
// two must stay equal for whole rows to fit.
constexpr int kRowHeight = 44;
constexpr int kDialogWidth = 360;

// One choice of the auto-delete dialog: its label and, when it is the current period, a tick.
kit::TapRow* periodRow(const QString& label, bool ticked, const QString& objectName, QWidget* parent) {
    auto* row = new kit::TapRow(parent);
    row->setObjectName(objectName);
    row->setAccessibleName(label);
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(12);
    auto* text = kit::makeLabel(label, kit::TextStyle::bodyLarge, ColorRole::onSurface, row);
    line->addWidget(text, 1);
    if (ticked) {
        auto* tick = new kit::IconView(QStringLiteral("check"), 20, row);
        tick->setObjectName(objectName + QStringLiteral("-tick"));
        tick->setColorRole(int(ColorRole::primary));
        line->addWidget(tick);
    }
    return row;
}

// The custom period from over the choice: a period in range closes the choice
// with it; one out of range is told and the choice stays.
QCoro::Task<> pickCustomOver(QPointer<QWidget> choice, QPointer<QWidget> page) {
    // Both guards are taken by value, so they live in the coroutine's frame after the tap handler
    // that started it has returned.
    auto asking = askCustomPeriod(choice.data());
    const std::optional<CustomPeriod> picked = co_await std::move(asking);
    // No pick means the custom dialog was cancelled, and the choice stays open under it. A null
    // choice went away during the wait, so there is nothing left to close.
    if (!picked || !choice)
        co_return;
    // The custom dialog checks the number alone; number and unit together are judged here. 10000
    // weeks pass there, yet their 6048000000 seconds would not even fit a quint32.
    const std::optional<quint32> period = chat_menu::customPeriod(picked->number, picked->unit);
    if (!period) {
        if (page)
            kit::SnackBarHost::of(page)->post(L::thePeriodIsFrom1Hour());
        co_return;
    }
    // Closes with a quint32, as the rows do, because askAutoDelete takes its result out as that
    // type.
    kit::closeModal(choice, *period);
}

} // namespace

// The result is whatever `body` gets closed with, by a tapped row or by pickCustomOver. `page` is
// used as a plain pointer only until the dialog is open; the custom path, which runs later, gets a
// guard instead.
QCoro::Task<std::optional<quint32>> askAutoDelete(QWidget* page, quint32 current) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("autoDeleteBody"));
    body->setFixedWidth(kDialogWidth);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* note = new kit::ClampedLabel(L::newMessagesInThisChatWill(), 0, body);
    note->setObjectName(QStringLiteral("autoDeleteNote"));
    kit::setTextStyle(note, kit::TextStyle::bodyMedium);
    kit::setTextColor(note, ColorRole::onSurfaceVariant);
    note->setContentsMargins(16, 0, 16, 0);
    column->addWidget(note);
    column->addSpacing(8);

    // The rows scroll when the window is too low for all of them.
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("autoDeleteRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor `rows` paints a background, so the dialog's own surface shows
    // behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QPointer<QWidget> choice(body);
    for (const quint32 period : chat_menu::autoDeletePeriods) {
        // A current period that is not among the offered ones, such as a custom one, leaves every
        // row without a tick.
        auto* row = periodRow(chat_menu::autoDeleteLabel(period), period == current,
                              QStringLiteral("autoDelete-%1").arg(period), rows);
        row->setOnTap([choice, period] {
            if (choice)
                kit::closeModal(choice, period);
        });
        list->addWidget(row);
    }
    auto* other = periodRow(L::chooseAnotherPeriod(), false, QStringLiteral("autoDeleteOther"), rows);
    QPointer<QWidget> pageGuard(page);
    other->setOnTap([choice, pageGuard] {
        pickCustomOver(choice, pageGuard); // not awaited: it closes the choice itself
    });
    list->addWidget(other);
    // Set once the list is filled; from here the scroll area owns `rows`.
    scroll->setWidget(rows);
    // One more than the offered periods, for the row that leads to a custom one.
    const int allRows = kRowHeight * int(chat_menu::autoDeletePeriods.size() + 1);
    // Room for the title, the note and the dialog's margins stays in the window.
    const int room = page && page->window() ? page->window()->height() - 220 : allRows;
    // Never under three rows, never over all of them. With seven periods all rows take 8 * 44 =
    // 352: a window 500 high gives 280 and the rows scroll, one 300 high gives 80, raised to 132.
    // The clamp needs its lower bound not above the upper one, so at least two periods must be
    // offered.
    scroll->setFixedHeight(std::clamp(room, 3 * kRowHeight, allRows));
    column->addWidget(scroll);

    kit::DialogSpec spec;
    spec.title = L::autoDeleteMessages();
    spec.body = body;
    spec.objectName = QStringLiteral("autoDeleteDialog");
    auto asking = kit::openDialog(page, std::move(spec));
    // None (dismissed) and 0 (off) are different answers; a caller must not merge them.
    co_return kit::resultAs<quint32>(co_await std::move(asking));
}

QCoro::Task<std::optional<CustomPeriod>> askCustomPeriod(QWidget* anchor) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("customPeriodBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* field = new kit::TextField(body);
    field->setObjectName(QStringLiteral("customPeriodField"));
    field->editor()->setObjectName(QStringLiteral("customPeriodNumber"));
    // The hint only shapes an on-screen keyboard. Other text can still be typed or pasted, which
    // is why `accept` checks the number.
    field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setLabel(L::number110000());
    field->setText(QStringLiteral("1"));
    field->setMinimumWidth(280);
    column->addWidget(field);

    // The unit: one of three, hours at first.
    auto unit = std::make_shared<PeriodUnit>(PeriodUnit::hours);
    auto* units = new QHBoxLayout;
    units->setSpacing(8);
    auto* group = new QButtonGroup(body);
    group->setExclusive(true);
    struct UnitChoice {
        PeriodUnit unit;
        QString label;
        const char* objectName;
    };
    const UnitChoice choices[] = {{PeriodUnit::hours, L::hours(), "customPeriodHours"},
                                  {PeriodUnit::days, L::days(), "customPeriodDays"},
                                  {PeriodUnit::weeks, L::weeks(), "customPeriodWeeks"}};
    for (const UnitChoice& choice : choices) {
        auto* chip = new kit::Chip(choice.label, body);
        chip->setObjectName(QString::fromLatin1(choice.objectName));
        chip->setCheckable(true);
        // Room for the tick from the start, so that choosing a unit moves nothing.
        chip->setChecked(true);
        chip->setMinimumWidth(chip->sizeHint().width());
        // Must agree with the starting value of `unit`: the handler is connected further down, so
        // this first check is not recorded by it.
        chip->setChecked(choice.unit == PeriodUnit::hours);
        // Joins the group only after the measuring above. An exclusive group refuses to uncheck
        // its checked button, so a chip already in it could not be set back.
        group->addButton(chip);
        const PeriodUnit value = choice.unit;
        // A change of unit toggles two chips, the old one off and the new one on, in either case
        // through this handler; only the one switched on writes. The shared pointer is held by the
        // handlers and by `accept`, so all of them see one value.
        QObject::connect(chip, &QAbstractButton::toggled, body, [unit, value](bool on) {
            if (on)
                *unit = value;
        });
        units->addWidget(chip);
    }
    units->addStretch(1);
    column->addLayout(units);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel(), body);
    cancel->setObjectName(QStringLiteral("customPeriodCancel"));
    cancel->setMinimumSize(88, 48);
    auto* done = new kit::Button(kit::ButtonVariant::filled, L::done(), body);
    done->setObjectName(QStringLiteral("customPeriodDone"));
    done->setMinimumSize(120, 48);
    for (auto* b : {cancel, done}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    // Closed without a value, so the caller gets none, as on a dismissal.
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { kit::closeModal(body); });
    auto accept = [body, field, unit] {
        // Anything but a number from 1 to 10000 leaves the dialog as it is.
        if (const auto number = chat_menu::customNumber(field->text()))
            kit::closeModal(body, CustomPeriod{*number, *unit});
    };
    // Done and the field's submit signal run the same check. `body` is the context of both
    // connections, so they end with it and the captured pointers are not used after it is gone.
    QObject::connect(done, &QPushButton::clicked, body, accept);
    QObject::connect(field, &kit::TextField::submitted, body, accept);

    kit::DialogSpec spec;
    spec.title = L::otherPeriod();
    spec.body = body;
    spec.objectName = QStringLiteral("customPeriodDialog");
    auto asking = kit::openDialog(anchor, std::move(spec));
    field->editor()->setFocus(Qt::OtherFocusReason); // the dialog is up: the number is typed at once
    field->editor()->selectAll();
    co_return kit::resultAs<CustomPeriod>(co_await std::move(asking));
}

// `link` is taken by value because it is needed again after the wait, when the caller's string may
// no longer exist.
QCoro::Task<> showInviteLink(QWidget* page, QString link) {
    auto* shown = new QLabel(link);
    shown->setObjectName(QStringLiteral("inviteLinkText"));
    // Keeps characters of the link from being read as rich text markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown->setWordWrap(true);
    shown->setMinimumWidth(380); // a whole link on one line
    kit::setTextStyle(shown, kit::TextStyle::bodyLarge);
    kit::setTextColor(shown, ColorRole::onSurface);

    kit::DialogSpec spec;
    spec.title = L::inviteLink();
    spec.body = shown;
    spec.objectName = QStringLiteral("inviteLinkDialog");
    spec.actions.push_back({.label = L::emojiCopy(), .objectName = QStringLiteral("inviteLinkCopy"), .value = true});
    spec.actions.push_back({.label = L::done(), .objectName = QStringLiteral("inviteLinkDone"),
                            .value = false});
    QPointer<QWidget> guard(page);
    auto showing = kit::openDialog(page, std::move(spec));
    // Only Copy carries true; Done and a dismissal without a value both end up as false.
    const bool copy = kit::resultAs<bool>(co_await std::move(showing)).value_or(false);
    if (!copy)
        co_return;
    // Copying does not need the page, so it happens even when the page was closed meanwhile; only
    // the snack bar is then left out.
    QGuiApplication::clipboard()->setText(link);
    if (guard)
        kit::SnackBarHost::of(guard)->post(L::linkCopied());
}

} // namespace zuno::chat_dialogs
