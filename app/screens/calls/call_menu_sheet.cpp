/*
 * Supplies the shared pieces of the call sheets: a body that empties its column and runs the
 * caller's build function again, the title and rows which that function adds, and helpers for
 * acting on the call screen. The body runs the build function once on construction and, if asked
 * to follow, on each change signal of the call service. The helpers take the screen as a guarded
 * pointer, so they can still be called after it has been destroyed.
 */
#include "screens/calls/call_menu_sheet.h"

#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "session/direct_requests.h"
#include "session/session.h"
#include "ui/settings_kit.h"

#include <QApplication>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace zuno::call_sheets {

CallSheetBody::CallSheetBody(CallService& calls, Build build, bool follow, const QString& objectName)
    : _build(std::move(build)), _column(new QVBoxLayout(this)) {
    setObjectName(objectName);
    _column->setContentsMargins(0, 16, 0, 12);
    _column->setSpacing(0);
    if (follow)
        connect(&calls, &CallService::changed, this, &CallSheetBody::rebuild);
    rebuild();
}

void CallSheetBody::rebuild() {
    // Keep the keyboard on the same row across a rebuild, while it is in here: the
    // last row that had it is remembered after the focus has gone elsewhere.
    QString focused;
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        focused = f->objectName();
    clearColumn(*_column);
    _build(*this, *_column);
    if (focused.isEmpty())
        return;
    // The row is found again by its object name, so a build function has to give a row the same
    // unique name every time for the focus to return to it.
    if (auto* again = findChild<QWidget*>(focused); again && again->isEnabled())
        again->setFocus();
    else if (auto* sheet = kit::ModalOverlay::of(this))
        sheet->setFocus(); // its row went or is disabled now: Escape must still close the sheet
}

void clearColumn(QVBoxLayout& column) {
    // takeAt hands over the layout item but not the widget in it, so the two are freed separately.
    // Widgets are reached directly in the column and in layouts one level down.
    while (QLayoutItem* item = column.takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* w = child->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
}

QWidget* sheetTitle(const QString& text, QWidget* parent) {
    auto* title = kit::makeLabel(text, kit::TextStyle::titleMedium, kit::ColorRole::onSurface, parent);
    title->setObjectName(QStringLiteral("callSheetTitle"));
    title->setWordWrap(true);
    title->setContentsMargins(24, 0, 24, 8);
    return title;
}

SettingsItem* sheetRow(const QString& objectName, const QString& icon, const QString& label,
                       const std::optional<QString>& reason, std::function<void()> onTap, QWidget* parent) {
    SettingsItem::Options options;
    options.subtitle = reason;
    if (!reason)
        options.onTap = std::move(onTap);
    auto* row = new SettingsItem(icon, label, options, parent);
    row->setObjectName(objectName);
    row->setEnabled(!reason);
    if (reason) // unavailable reads muted, its reason beneath
        kit::setTextColor(row->titleLabel(), kit::ColorRole::onSurfaceVariant);
    return row;
}

// Two empty ids compare equal, which is why a running call is required as well as a matching id.
bool stillOn(const QPointer<QWidget>& screen, const CallService& calls, std::optional<qint64> callId) {
    return screen && screen->isVisible() && calls.reads().inCall() && calls.reads().callId() == callId;
}

void report(const QPointer<QWidget>& screen, const QString& text) {
    if (!screen)
        return;
    auto* host = kit::SnackBarHost::of(screen);
    host->hideCurrent();
    host->post(text);
}

std::optional<qint64> myIdOf(const ZunoSession& session) {
    if (const auto& account = session.account())
        return account->id();
    return std::nullopt;
}

bool conferenceAdmission(const ZunoSession& session) { return directRequests(session).conferenceAdmission(); }

} // namespace zuno::call_sheets
