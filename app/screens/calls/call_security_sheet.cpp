/*
 * Fills a bottom sheet with notes on the call's security, the state of the connection and a
 * quality line for each peer, and draws the switch for the secure screen setting.
 * showCallSecuritySheet starts openSheet, whose build closure runs buildSheet over the service's
 * current readings. CallSecureToggle keeps no on/off flag of its own: a click changes the setting
 * in the call's media, and _sync reads it back whenever the service reports a change. One 200 ms
 * animation holds the blend between the two looks, which paintEvent turns into colours.
 */
#include "screens/calls/call_security_sheet.h"

#include "calls/call_service.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_calls.h"
#include "screens/calls/call_menu_rules.h"
#include "screens/calls/call_menu_sheet.h"
#include "session/session.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

namespace {

QWidget* encRow(const QString& icon, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(24, 6, 24, 6);
    line->setSpacing(16);
    auto* glyph = new kit::IconView(icon, 20, row);
    glyph->setColorRole(int(kit::ColorRole::primary));
    // Top alignment keeps the icon beside the first line when the text wraps; the label's stretch
    // of 1 gives it the remaining width.
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = kit::makeLabel(text, kit::TextStyle::bodyMedium, kit::ColorRole::onSurface, row);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    return row;
}

// The engine names connection states in WebRTC's words; the user reads their own language.
QString pairStateText(const QString& state) {
    // The table holds functions, not texts, so the wording is fetched at each call instead of
    // being fixed when the static table is first built. A state that is not listed is shown as the
    // engine spelled it.
    static const std::pair<const char16_t*, QString (*)()> names[] = {
        {u"New", &L::callPairNew},
        {u"Connecting", &L::callPairConnecting},
        {u"Connected", &L::callPairConnected},
        {u"Disconnected", &L::callPairDisconnected},
        {u"Failed", &L::callPairFailed},
        {u"Closed", &L::callPairClosed},
    };
    for (const auto& [name, text] : names)
        if (state == QStringView(name))
            return text();
    return state;
}

// The side margins of 24 match those of encRow, so plain text lines up with the icon rows; top
// sets the gap to whatever stands above.
QLabel* small(const QString& text, kit::TextStyle style, kit::ColorRole role, QWidget* parent, int top = 4) {
    auto* label = kit::makeLabel(text, style, role, parent);
    label->setWordWrap(true);
    label->setContentsMargins(24, top, 24, 0);
    return label;
}

void buildSheet(ZunoSession& session, CallService& calls, const CallRoutes::NameOf& nameOf,
                call_sheets::CallSheetBody& body, QVBoxLayout& column) {
    column.addWidget(call_sheets::sheetTitle(L::callSecurityTitle(), &body));
    column.addWidget(encRow(QStringLiteral("call"), L::callSecurityP2p(), &body));
    column.addWidget(encRow(QStringLiteral("enhanced_encryption"), L::callSecurityDtls(), &body));
    column.addWidget(encRow(QStringLiteral("dns"), L::callSecurityMeta(), &body));
    column.addWidget(encRow(QStringLiteral("help_outline"), L::callSecurityE2e(), &body));
    // An empty state means no pair state is there to name yet, so the general connecting text
    // stands in for it.
    const QString state = calls.reads().pairState();
    auto* connection = small(state.isEmpty() ? L::callConnecting() : L::callConnection(pairStateText(state)),
                             kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, &body, 8);
    connection->setObjectName(QStringLiteral("callSecurityConnection"));
    column.addWidget(connection);
    // These pointers are read only while the sheet is being built; the labels get finished
    // strings, and no peer is held after this function returns.
    const QList<const CallPeer*> peers = calls.reads().peers();
    if (!peers.isEmpty()) {
        auto* divider = new QWidget(&body);
        divider->setFixedHeight(1);
        // A plain QWidget does not paint its palette's window colour by itself; without this the
        // one-pixel line would not show.
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, kit::theme().divider);
        divider->setPalette(palette);
        column.addSpacing(12);
        column.addWidget(divider);
        column.addWidget(small(L::callQosTitle(), kit::TextStyle::titleSmall, kit::ColorRole::onSurface, &body, 8));
        column.addWidget(small(L::callQosNote(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, &body));
        // Read once before the loop, so every peer's detail is worded for the same session state.
        const bool online = session.state() == SessionState::online;
        for (const CallPeer* peer : peers) {
            // The name lookup may be empty, and calling an empty one would fail, so the peer is
            // then shown as "?".
            const QString name = nameOf ? nameOf(peer->remoteId) : QStringLiteral("?");
            column.addWidget(small(name, kit::TextStyle::labelLarge, kit::ColorRole::onSurface, &body, 10));
            auto* detail = small(call_menu::qosDetail(peer->qos, online), kit::TextStyle::bodySmall,
                                 kit::ColorRole::onSurfaceVariant, &body, 2);
            detail->setObjectName(QStringLiteral("callQosDetail"));
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column.addWidget(detail);
        }
    }
    auto* gotIt = new kit::Button(kit::ButtonVariant::text, L::callGotIt(), &body);
    gotIt->setObjectName(QStringLiteral("callSecurityGotIt"));
    QObject::connect(gotIt, &QAbstractButton::clicked, &body, [&body] { kit::closeModal(&body); });
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(24, 12, 24, 0);
    actions->addStretch(1);
    actions->addWidget(gotIt);
    column.addLayout(actions);
}

QCoro::Task<> openSheet(QPointer<QWidget> screen, ZunoSession& session, CallService& calls, CallRoutes::NameOf nameOf) {
    // The closure copies nameOf but only refers to the session and the service, so both must still
    // exist when it runs.
    auto build = [&session, &calls, nameOf](call_sheets::CallSheetBody& body, QVBoxLayout& column) {
        buildSheet(session, calls, nameOf, body, column);
    };
    // A snapshot of the moment it opened: it does not follow the engine.
    auto* body = new call_sheets::CallSheetBody(calls, build, false, QStringLiteral("callSecuritySheetBody"));
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callSecuritySheet")});
    co_await std::move(showing);
}

} // namespace

void showCallSecuritySheet(QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                           CallRoutes::NameOf nameOf) {
    if (screen)
        openSheet(screen, session, calls, std::move(nameOf)); // returns at once; the sheet runs on its own
}

CallSecureToggle::CallSecureToggle(CallService& calls, bool compact, QWidget* parent)
    : QAbstractButton(parent), _calls(calls), _compact(compact) {
    setObjectName(QStringLiteral("callSecureSwitch"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _fade.setDuration(200);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    // valueChanged carries a value that update() has no use for; qOverload<> picks the overload
    // without arguments. Each animation step thus causes a repaint.
    connect(&_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this,
            [this] { _calls.media().setSecureScreen(!_calls.media().secureScreen()); });
    connect(&calls, &CallService::changed, this, &CallSecureToggle::_sync);
    // Puts the fade at its end position before the first _sync, which then finds the time equal to
    // its target and starts nothing. A switch created while the setting is on appears on at once,
    // without fading in.
    _fade.setCurrentTime(calls.media().secureScreen() ? 200 : 0);
    _sync();
}

// Brings the state, texts and fade in line with the media. It may run on any change of the call,
// related or not: at rest on the right side, the fade is left alone.
void CallSecureToggle::_sync() {
    const bool on = _calls.media().secureScreen();
    // Where the platform cannot protect the window the switch says why, and stays off.
    const std::optional<QString> unavailable = _calls.media().secureScreenUnavailable();
    setEnabled(!unavailable);
    setAccessibleDescription(unavailable.value_or(QString()));
    setToolTip(unavailable ? *unavailable : on ? L::callSecureHintOn() : L::callSecureHintOff());
    // The name is set in compact mode too, where the button has no text and a screen reader would
    // have nothing else to announce.
    setAccessibleName(on ? L::callSecureOn() : L::callSecureOff());
    setText(_compact ? QString() : (on ? L::callSecureOn() : L::callSecureOff()));
    // The target is a time in the fade, not a colour value: 200 ms is fully on and 0 fully off.
    const int target = on ? 200 : 0;
    if (_fade.currentTime() != target && _fade.state() != QAbstractAnimation::Running) {
        _fade.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        _fade.start();
    } else if (_fade.state() == QAbstractAnimation::Running) {
        // A fade under way is turned around from where it stands instead of being restarted:
        // switched off at 120 ms, it runs back over those 120 ms without a jump in colour.
        _fade.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    }
    // The on and off texts can differ in width, so the layout has to ask sizeHint again.
    updateGeometry();
    update();
}

QSize CallSecureToggle::sizeHint() const {
    if (_compact)
        return {32, 32};
    QFont f = kit::theme().font(kit::TextStyle::labelMedium);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    // Icon 15, gap 6 and 24 for both ends: a text 60 wide gives 105. paintEvent starts the text at
    // 10 + 15 + 6 = 31, which leaves 14 on the right. The font here must stay the same as there,
    // or the text may be cut off.
    return {QFontMetrics(f).horizontalAdvance(text()) + 15 + 6 + 24, 30};
}

void CallSecureToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const qreal t = _fade.currentValue().toReal();
    const bool on = _calls.media().secureScreen();
    const QColor green = kit::colors::green600;
    // Linear blend of all four channels, a at t = 0 and b at t = 1. Halfway, the fill's alpha lies
    // between 31/255 (about 0.12) and 0.22, at about 0.17.
    auto mix = [t](QColor a, QColor b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    };
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!_compact) {
        QColor offFill(255, 255, 255, 31);
        QColor onFill = green;
        onFill.setAlphaF(0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(offFill, onFill));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    if (hasFocus()) {
        p.setPen(QPen(kit::theme().color(kit::ColorRole::primary), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on this outline, which lies 1.5 inside the widget, so the
        // ring's outer edge stays half a pixel within it and is not clipped.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2, box.height() / 2);
    }
    const QColor neutral = _compact ? kit::theme().color(kit::ColorRole::onSurfaceVariant) : QColor(255, 255, 255, 220);
    const int size = _compact ? 18 : 15;
    // The glyph's shape changes at once with the setting, while its colour follows the fade.
    const QPixmap glyph =
        kit::iconPixmap(on ? QStringLiteral("lock") : QStringLiteral("lock_open"), mix(neutral, green), size,
                        devicePixelRatioF());
    // Compact mode centres the icon, at (32 - 18) / 2 = 7 for the hinted size; otherwise it starts
    // at 10 and the text follows it.
    const int x = _compact ? (width() - size) / 2 : 10;
    p.drawPixmap(x, (height() - size) / 2, glyph);
    if (!_compact) {
        QFont f = kit::theme().font(kit::TextStyle::labelMedium);
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(x + size + 6, 0, width() - x - size - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

} // namespace zuno
