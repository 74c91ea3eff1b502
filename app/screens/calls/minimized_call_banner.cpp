#include "screens/calls/minimized_call_banner.h"

#include "calls/call_service.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_session.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/calls/call_widgets.h"
#include "ui/call_event_text.h"
#include "ui/call_handset_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace zuno {

namespace {

QColor bannerFill() { return kit::theme().isDark() ? QColor(0x1b, 0x5e, 0x20) : QColor(0xc8, 0xe6, 0xc9); }
QColor bannerInk() { return kit::theme().isDark() ? QColor(0xc8, 0xf5, 0xcb) : QColor(0x1b, 0x5e, 0x20); }

// The red round hang-up button of the banner.
class EndButton : public QToolButton {
public:
    explicit EndButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("callBannerEnd"));
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        auto* glyph = new CallHandsetIcon(QStringLiteral("call_end"), 22, this);
        glyph->setColor(Qt::white);
        glyph->move(13, 13);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = callEndColor();
        if (underMouse())
            fill = fill.lighter(110);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(6, 6, 36, 36));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(bannerInk(), 2));
            p.drawEllipse(QRectF(3, 3, 42, 42));
        }
    }
};

} // namespace

QString bannerText(qint64 talkMs) { return L::callsCall() + QLatin1Char(' ') + callTimerText(talkMs); }

MinimizedCallBanner::MinimizedCallBanner(CallService& calls, QWidget* parent) : QWidget(parent), _calls(calls) {
    setObjectName(QStringLiteral("minimizedCallBanner"));
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _spacer = new QWidget(this);
    _spacer->setFixedSize(48, 48);
    row->addWidget(_spacer);
    _area = new QWidget(this);
    _area->setObjectName(QStringLiteral("callBannerRestore"));
    _area->setCursor(Qt::PointingHandCursor);
    _area->setFocusPolicy(Qt::StrongFocus);
    _area->installEventFilter(this);
    auto* middle = new QHBoxLayout(_area);
    middle->setContentsMargins(8, 0, 8, 0);
    _text = new QLabel(_area);
    _text->setObjectName(QStringLiteral("callBannerText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setAlignment(Qt::AlignCenter);
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _text->setFont(kit::theme().font(kit::TextStyle::titleSmall));
    middle->addWidget(_text);
    row->addWidget(_area, 1);
    auto* end = new EndButton(this);
    connect(end, &QToolButton::clicked, this, [this] { _calls.hangUp(); });
    _end = end;
    row->addWidget(end);
    connect(&_calls, &CallService::changed, this, &MinimizedCallBanner::refresh);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, &MinimizedCallBanner::refresh);
    _clock = core::Clock::I().periodic(1000, [this] { _tick(); });
    refresh();
}

QString MinimizedCallBanner::text() const { return _text->text(); }

void MinimizedCallBanner::refresh() {
    _end->setToolTip(_calls.reads().isGroup() ? L::callLeave() : L::callFinish());
    _end->setAccessibleName(_end->toolTip());
    const bool wantToggle = _calls.media().screenSharing();
    if (wantToggle != _toggleShown) {
        _toggleShown = wantToggle;
        if (_toggle)
            _toggle->deleteLater();
        _toggle = nullptr;
        if (wantToggle) {
            _toggle = new CallSecureToggle(_calls, true, this);
            _toggle->setFixedSize(48, 48);
            static_cast<QHBoxLayout*>(layout())->insertWidget(0, _toggle);
        }
        _spacer->setVisible(!_toggle);
    }
    _text->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(bannerInk().name()));
    _text->setText(bannerText(_calls.reads().talkTimeMs()));
    update();
}

void MinimizedCallBanner::_tick() {
    // The time stands still unless the call is running.
    if (_calls.reads().phase() == CallPhase::active)
        _text->setText(bannerText(_calls.reads().talkTimeMs()));
}

bool MinimizedCallBanner::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _area) {
        const bool key = e->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space ||
                          static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        if (key || (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)) {
            _calls.restore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void MinimizedCallBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), bannerFill());
}

} // namespace zuno
