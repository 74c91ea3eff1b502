/*
 * Builds the sheet in which the user picks the sending and receiving quality of a call. The body
 * follows the call service, so a pick goes out through setQuality and the boxes and notes are
 * filled again from the service's state on its next change signal. The coroutine finishes when the
 * sheet's own task does.
 */
#include "screens/calls/call_quality_sheet.h"

#include "calls/call_service.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_calls.h"
#include "screens/calls/call_menu_sheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The combo box selects by the enum's numeric value and reads the pick back by position here, so
// this order has to match the enum's values.
constexpr CallQuality choices[] = {CallQuality::auto_, CallQuality::voiceScreen, CallQuality::audioOnly};

QString labelOf(CallQuality quality) {
    switch (quality) {
    case CallQuality::auto_: return L::callQualityAuto();
    case CallQuality::voiceScreen: return L::callQualityVoiceScreen();
    case CallQuality::audioOnly: return L::callQualityAudioOnly();
    }
    return {};
}

QWidget* choiceRow(const QString& objectName, const QString& label, CallQuality current, bool enabled,
                   std::function<void(CallQuality)> choose, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(24, 6, 24, 6);
    line->addWidget(kit::makeLabel(label, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, row), 1);
    auto* box = new QComboBox(row);
    box->setObjectName(objectName);
    for (CallQuality quality : choices)
        box->addItem(labelOf(quality), int(quality));
    box->setCurrentIndex(int(current));
    box->setEnabled(enabled);
    box->setMinimumWidth(180);
    // The activated signal comes from a user's pick and not from setCurrentIndex, so filling the
    // box during a rebuild does not send a quality change.
    QObject::connect(box, qOverload<int>(&QComboBox::activated), row, [choose = std::move(choose)](int index) {
        choose(choices[qBound(0, index, 2)]);
    });
    line->addWidget(box);
    return row;
}

void buildSheet(CallService& calls, call_sheets::CallSheetBody& body, QVBoxLayout& column) {
    column.addWidget(call_sheets::sheetTitle(L::callQuality(), &body));
    const bool enabled = !calls.media().mediaBusy() && calls.reads().inCall();
    column.addWidget(choiceRow(
        QStringLiteral("callQualitySend"), L::send2(), calls.watches().sendQuality(), enabled,
        [&calls](CallQuality q) {
            // One direction is passed and the other left empty, so each box speaks for its own
            // side only.
            calls.watches().setQuality(std::nullopt, q); /* reports its own failure */
        },
        &body));
    column.addWidget(choiceRow(
        QStringLiteral("callQualityReceive"), L::receive(), calls.watches().receiveQuality(), enabled,
        [&calls](CallQuality q) { calls.watches().setQuality(q, std::nullopt); }, &body));
    // One peer is enough to raise a flag, so a note appears once even when several peers share the
    // condition. A negative policy revision is what marks a peer as legacy.
    bool limitFailed = false, dirty = false, legacy = false;
    for (const CallPeer* peer : calls.reads().peers()) {
        limitFailed = limitFailed || peer->limitFailed;
        dirty = dirty || peer->policyDirty;
        legacy = legacy || peer->policyRevision < 0;
    }
    QStringList notes;
    if (calls.watches().qualityLimited())
        notes << L::callQualityLimited();
    if (limitFailed)
        notes << L::callScreenLimitUnavailable();
    if (dirty)
        notes << L::callQualityPending();
    // A legacy peer matters here only once the user has moved the receiving side away from
    // automatic.
    if (calls.watches().receiveQuality() != CallQuality::auto_ && legacy)
        notes << L::callQualityLegacy();
    for (int i = 0; i < notes.size(); ++i) {
        auto* note = kit::makeLabel(notes.at(i), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, &body);
        note->setObjectName(QStringLiteral("callQualityNote%1").arg(i));
        note->setWordWrap(true);
        note->setContentsMargins(24, 6, 24, 0);
        column.addWidget(note);
    }
    column.addSpacing(8);
}

} // namespace

QCoro::Task<> showCallQualitySheet(QPointer<QWidget> screen, CallService& calls) {
    if (!screen)
        co_return;
    // The service is captured by reference and used on every rebuild and pick, so it has to
    // outlive the sheet.
    auto build = [&calls](call_sheets::CallSheetBody& body, QVBoxLayout& column) { buildSheet(calls, body, column); };
    auto* body = new call_sheets::CallSheetBody(calls, build, true, QStringLiteral("callQualitySheetBody"));
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callQualitySheet")});
    co_await std::move(showing);
}

} // namespace zuno
