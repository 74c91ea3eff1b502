/*
 * Lists the monitors, shows them as rows in a bottom sheet and hands back the id of the tapped row
 * as a coroutine result. installScreenPicker gives pickOverTheCall to the call's media; that
 * function finds a widget to ask over, reads the monitors afresh and awaits pickScreenToShare. The
 * id travels as the sheet's close result: a row passes it to closeModal, and the waiting coroutine
 * takes it out of a std::any. No value means nothing was chosen or the call went away, while an
 * empty id is a choice of its own.
 */
#include "screens/calls/call_screen_picker.h"

#include "calls/call_service.h"
#include "kit/icons.h"
#include "kit/sheets.h"
#include "l10n/texts_calls.h"
#include "screens/calls/call_menu_sheet.h"
#include "ui/settings_kit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>

namespace zuno {

std::vector<ShareableScreen> shareableScreens() {
    std::vector<ShareableScreen> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        // Qt lays screens out in device-independent pixels; the capture takes the display's own.
        const qreal ratio = s->devicePixelRatio();
        const QRect logical = s->geometry();
        // Each edge is rounded by itself to a whole pixel: a 1280 × 720 logical size at ratio 1.5
        // becomes 1920 × 1080.
        const QRect pixels(QPoint(int(std::lround(logical.x() * ratio)), int(std::lround(logical.y() * ratio))),
                           QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
        if (pixels.isEmpty())
            continue;
        out.push_back({s->name(), pixels, s == primary});
    }
    // The test is true only for a primary screen against a non-primary one, so the stable sort
    // moves the primary to the front and leaves the others in Qt's order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.primary && !b.primary; });
    return out;
}

namespace {

QString sizeText(const QRect& pixels) {
    return QStringLiteral("%1 × %2").arg(pixels.width()).arg(pixels.height());
}

void buildRows(const std::vector<ShareableScreen>& screens, call_sheets::CallSheetBody& body, QVBoxLayout& column) {
    column.addWidget(call_sheets::sheetTitle(L::callShareScreen(), &body));
    const auto add = [&](const QString& objectName, const QString& icon, const QString& title,
                         const QString& subtitle, const QString& id) {
        // A choice, not a way further: no chevron.
        auto* none = new kit::IconView(QString(), 24, &body);
        SettingsItem::Options options{.subtitle = subtitle, .onTap = [&body, id] { kit::closeModal(&body, id); },
                                      .trailing = none};
        auto* row = new SettingsItem(icon, title, options, &body);
        row->setObjectName(objectName);
        column.addWidget(row);
    };
    // With one monitor the desktop and the screen are the same area, so the extra row appears from
    // two on. Its size is the bounding box of all regions: two 1920 × 1080 screens side by side
    // give 3840 × 1080.
    if (screens.size() > 1) {
        QRect all;
        for (const ShareableScreen& s : screens)
            all = all.united(s.pixels);
        add(QStringLiteral("callShareDesktop"), QStringLiteral("desktop_windows"),
            L::entireDesktop(),
            L::allMonitors1().arg(sizeText(all)), QString());
    }
    for (size_t i = 0; i < screens.size(); ++i) {
        const ShareableScreen& s = screens[i];
        QString subtitle = sizeText(s.pixels);
        if (s.primary && screens.size() > 1)
            subtitle += L::primary();
        // The system's own name tells several monitors apart; a lone one needs none.
        if (!s.name.isEmpty() && screens.size() > 1)
            subtitle = s.name + QStringLiteral(" · ") + subtitle;
        const QRect& r = s.pixels;
        // The object name counts from 0 and the title from 1, so callShareScreen0 is the row
        // titled with number 1.
        add(QStringLiteral("callShareScreen%1").arg(i), QStringLiteral("monitor"),
            L::screen1().arg(i + 1), subtitle,
            rtc::screenRegionId(r.x(), r.y(), r.width(), r.height()));
    }
}

} // namespace

QCoro::Task<std::optional<QString>> pickScreenToShare(QPointer<QWidget> screen, CallService& calls,
                                                      std::vector<ShareableScreen> screens) {
    // The call id is taken before the sheet opens and compared again on every change and after the
    // wait, so a choice made for one call is not used for another.
    const std::optional<qint64> callId = calls.reads().callId();
    if (!call_sheets::stillOn(screen, calls, callId))
        co_return std::nullopt;
    auto build = [screens](call_sheets::CallSheetBody& body, QVBoxLayout& column) {
        buildRows(screens, body, column);
    };
    auto* body = new call_sheets::CallSheetBody(calls, build, false, QStringLiteral("callScreenPickerBody"));
    // The call ending closes the picker: there is nothing left to share into.
    QObject::connect(&calls, &CallService::changed, body, [body, screen, &calls, callId] {
        if (!call_sheets::stillOn(screen, calls, callId))
            kit::closeModal(body);
    });
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callScreenPicker")});
    const std::any chosen = co_await std::move(showing);
    // The pointer form of any_cast gives null instead of throwing when the result holds no
    // QString, which is how a sheet closed without a choice ends up as nullopt.
    const QString* id = std::any_cast<QString>(&chosen);
    if (!id || !call_sheets::stillOn(screen, calls, callId))
        co_return std::nullopt;
    co_return *id;
}

namespace {

// Over the call screen where it is shown, else over the active window. A plain
// function: its frame holds what it needs, not the closure that started it.
QCoro::Task<std::optional<QString>> pickOverTheCall(CallService& calls) {
    QPointer<QWidget> over;
    // The search does not stop at the first match: with several visible call screens the last one
    // found is used.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* found = top->isVisible() ? top->findChild<QWidget*>(QStringLiteral("callScreen")) : nullptr;
        if (found && found->isVisible())
            over = found;
    }
    if (!over)
        over = QApplication::activeWindow();
    if (!over)
        co_return QString(); // no window to ask in: the whole display
    // The monitors are read at each request, so one plugged in since the last share is listed.
    auto picking = pickScreenToShare(over, calls, shareableScreens());
    co_return co_await std::move(picking);
}

} // namespace

void installScreenPicker(CallService& calls) {
    // The closure keeps a reference, so the service must outlive every use of the picker by its
    // media.
    calls.media().setScreenPicker([&calls] { return pickOverTheCall(calls); });
}

} // namespace zuno
