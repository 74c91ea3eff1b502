/*
 * Shows the session state as an icon and a text on a background whose colour fades when the theme
 * changes. refresh() derives visibility and content from the session, at construction and again on
 * session and locale changes, and leaves the _shown flag that the size and paint methods answer
 * from. Colour takes a separate path: _animateTo() records a start colour, a target and a start
 * time, and paintEvent() mixes them through currentColor(). The tick only asks for repaints and
 * ends itself, so the colour follows the clock and not the number of ticks.
 */
#include "ui/connection_banner.h"

#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "kit/tonal_palette.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_session.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::theme;

namespace {
constexpr qint64 kFrameMs = 16;

QColor bannerColor() {
    const QColor highest = theme().color(ColorRole::surfaceContainerHighest);
    return highest.isValid() ? highest : theme().color(ColorRole::surface);
}
} // namespace

ConnectionBanner::ConnectionBanner(ZunoSession& session, QWidget* parent) : ConnectionBanner(session, Look{}, parent) {}

// _to can copy _from because the class declares _from first. With both equal and no tick, the
// first paint shows the theme's colour without a fade.
ConnectionBanner::ConnectionBanner(ZunoSession& session, Look look, QWidget* parent)
    : QWidget(parent), _session(&session), _look(std::move(look)), _from(bannerColor()), _to(_from) {
    setObjectName(QStringLiteral("connectionBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    _icon = new kit::IconView(QStringLiteral("cloud_off"), 16, this);
    _icon->setObjectName(QStringLiteral("connectionBannerIcon"));
    _icon->setColorRole(int(ColorRole::onSurfaceVariant));
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    // A maxLines of zero or less still gives one line; the size methods treat it as single-line
    // too, as they test for more than 1.
    _label = new kit::ClampedLabel(QString(), std::max(1, _look.maxLines), this);
    if (_look.centred)
        _label->setAlignment(Qt::AlignCenter);
    _label->setObjectName(QStringLiteral("connectionBannerText"));
    kit::setTextStyle(_label, kit::TextStyle::bodySmall);
    kit::setTextColor(_label, ColorRole::onSurfaceVariant);
    row->addWidget(_label, 1, Qt::AlignVCenter);

    connect(&session, &ZunoSession::changed, this, &ConnectionBanner::refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ConnectionBanner::refresh);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] { _animateTo(bannerColor()); });
    refresh();
}

// An empty result is what hides the strip, so a destroyed session and the online state share it.
// Idle counts as needing a sign-in.
QString ConnectionBanner::text() const {
    if (!_session)
        return {};
    switch (_session->state()) {
    case SessionState::offline:
        return _look.offlineText ? _look.offlineText() : L::theServiceIsTemporarilyUnavailableActions();
    case SessionState::connecting:
        return L::chatsConnecting();
    case SessionState::online:
        return {};
    case SessionState::idle:
    case SessionState::authRequired:
        return L::chatsAuthRequired();
    }
    return {};
}

QString ConnectionBanner::iconName() const {
    if (!_session)
        return {};
    switch (_session->state()) {
    case SessionState::offline:
        return QStringLiteral("cloud_off");
    case SessionState::connecting:
        return QStringLiteral("sync");
    case SessionState::online:
        return {};
    case SessionState::idle:
    case SessionState::authRequired:
        return QStringLiteral("lock_outline");
    }
    return {};
}

void ConnectionBanner::refresh() {
    const QString shownText = text();
    const bool shown = !shownText.isEmpty();
    if (shown) {
        _icon->setName(iconName());
        _label->setText(shownText);
        _label->setToolTip(shownText);
    }
    // Hidden children and a zero size hint: online, the strip leaves no gap in the layout.
    _icon->setVisible(shown);
    _label->setVisible(shown);
    // _shown has to hold the new value before updateGeometry(), because the layout then asks for
    // sizeHint(), which reads it.
    if (std::exchange(_shown, shown) != shown)
        updateGeometry();
    update();
}

QSize ConnectionBanner::sizeHint() const {
    if (!_shown)
        return {0, 0};
    // A text of several lines takes what it needs at the width the strip has now.
    if (_look.maxLines > 1 && width() > 0)
        return {120, heightForWidth(width())};
    // One line: with a font 15 px high the 16 px icon decides, giving 16 + 6 + 6 = 28.
    const QMargins m = layout()->contentsMargins();
    const int textH = QFontMetrics(_label->font()).height();
    return {120, std::max(16, textH) + m.top() + m.bottom()};
}

void ConnectionBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can wrap the text differently. The height this asks for comes back as a resize
    // with the same width and stops here, so there is no layout loop.
    if (_shown && _look.maxLines > 1 && event->oldSize().width() != width() && sizeHint().height() != height())
        updateGeometry();
}

bool ConnectionBanner::hasHeightForWidth() const { return _shown && _look.maxLines > 1; }

int ConnectionBanner::heightForWidth(int width) const {
    if (!_shown)
        return 0;
    const QMargins m = layout()->contentsMargins();
    // At width 400 with a 16 px icon, the text gets 400 - 12 - 12 - 16 - 8 = 352. A very narrow
    // strip still asks the label for at least 1 px.
    const int textWidth = width - m.left() - m.right() - _icon->sizeHint().width() - layout()->spacing();
    const int textH = _label->heightForWidth(std::max(1, textWidth));
    return std::max(16, textH) + m.top() + m.bottom();
}

QColor ConnectionBanner::targetColor() const { return _to; }

QColor ConnectionBanner::currentColor() const {
    if (!_tick)
        return _to;
    // The cast keeps the fraction: 50 ms into the 200 ms change gives 0.25.
    const qreal t = qreal(core::Clock::I().monotonicMs() - _changeStartMs) / colorChangeMs;
    return t >= 1 ? _to : kit::mix(_from, _to, std::max<qreal>(0, t));
}

void ConnectionBanner::_animateTo(const QColor& target) {
    if (target == _to)
        return;
    // A change mid-way starts from the colour on screen, so it never jumps.
    _from = currentColor();
    // currentColor() above reads the old target, tick and start time, so these may change only
    // after it.
    _to = target;
    _tick.reset();
    // Without a tick currentColor() returns the target, so the new colour applies at once.
    if (!theme().animations || !isVisible()) {
        update();
        return;
    }
    _changeStartMs = core::Clock::I().monotonicMs();
    _tick = core::Clock::I().periodic(kFrameMs, [this] {
        // With ticks exactly 16 ms apart the thirteenth, at 208 ms, ends the change; the repaint
        // after it uses the exact target.
        if (core::Clock::I().monotonicMs() - _changeStartMs >= colorChangeMs)
            _tick.reset();
        update();
    });
    update();
}

void ConnectionBanner::paintEvent(QPaintEvent*) {
    if (!_shown)
        return;
    QPainter p(this);
    p.fillRect(rect(), currentColor());
}

} // namespace zuno
