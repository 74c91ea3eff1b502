#pragma once

// What the call screen's sheets share: a body that follows the engine, the
// guard every chosen action passes, and the screen's snack bars.

#include "calls/call_service.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zuno {

class SettingsItem;
class ZunoSession;

namespace call_sheets {

// A sheet body filled by `build`, and filled again whenever the engine
// notifies when `follow` is set.
class CallSheetBody : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<void(CallSheetBody& body, QVBoxLayout& column)>;
    CallSheetBody(CallService& calls, Build build, bool follow, const QString& objectName);
    void rebuild();

private:
    Build _build;
    QVBoxLayout* _column;
};

// Empties `column` for a rebuild: the old views leave the screen at once and
// are deleted once the event that rebuilt them is over.
void clearColumn(QVBoxLayout& column);

QWidget* sheetTitle(const QString& text, QWidget* parent);
// A row of a sheet; with a reason it is disabled and shows the reason under its label.
SettingsItem* sheetRow(const QString& objectName, const QString& icon, const QString& label,
                       const std::optional<QString>& reason, std::function<void()> onTap, QWidget* parent);

// The screen is shown and the call opened on still runs.
bool stillOn(const QPointer<QWidget>& screen, const CallService& calls, std::optional<qint64> callId);
// A plain snack bar of the screen's window; nothing when it is gone.
void report(const QPointer<QWidget>& screen, const QString& text);

std::optional<qint64> myIdOf(const ZunoSession& session);
bool conferenceAdmission(const ZunoSession& session);

} // namespace call_sheets
} // namespace zuno
