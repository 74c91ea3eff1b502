/*
 * Builds the frame of a page: a title bar on top, a replaceable body below it, and a scrolling
 * column for content of limited width. A click on the back button leaves the bar as backRequested,
 * and the page answers it by asking its navigator to pop it. The full title is stored apart from
 * the label, so it can be cut again from the original text at each new width.
 */
#include "kit/app_bar.h"

#include "l10n/l10n.h"
#include "l10n/texts_accessibility.h"
#include "kit/plain_tool_tip.h"

#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kit {

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    _back = new IconButton(QStringLiteral("arrow_back"), QString(), this);
    _back->setObjectName(QStringLiteral("appBarBack"));
    _back->setColorRole(int(ColorRole::onSurface));
    _back->setAccessibleName(zuno::L::a11yBack());
    // The button is the connection's context object, so the connection ends with it and the lambda
    // never uses a deleted pointer.
    connect(&zuno::localeNotifier(), &zuno::LocaleNotifier::changed, _back,
            [back = _back] { back->setAccessibleName(zuno::L::a11yBack()); });
    connect(_back, &QToolButton::clicked, this, &AppBar::backRequested);
    _title = makeLabel(QString(), TextStyle::titleLarge, ColorRole::onSurface, this);
    _title->setObjectName(QStringLiteral("appBarTitle"));
    _title->setProperty("kitText", QVariant());
    QFont f = theme().font(TextStyle::titleLarge);
    f.setPixelSize(theme().metrics.appBarTitleSize);
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    // Ignored keeps the text's length out of the layout's sums; otherwise a long title would force
    // a wide bar instead of being cut.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _actions = new QHBoxLayout;
    _actions->setSpacing(0);
    row->addWidget(_back);
    row->addSpacing(4);
    row->addWidget(_title, 1);
    row->addLayout(_actions);
    setTitle(title);
}

void AppBar::setTitle(const QString& title) {
    _fullTitle = title;
    _elide();
}

QString AppBar::title() const { return _fullTitle; }

void AppBar::setBackVisible(bool visible) { _back->setVisible(visible); }

void AppBar::addAction(QWidget* action) {
    action->setParent(this);
    _actions->addWidget(action);
}

void AppBar::_elide() {
    const QFontMetrics fm(_title->font());
    // A label without a width yet is measured as 400 px, so the title is not cut down to nothing.
    const int w = _title->width() > 0 ? _title->width() : 400;
    _title->setText(fm.elidedText(_fullTitle, Qt::ElideRight, w));
    // The tooltip is set only when the text was cut, and cleared once the title fits again.
    _title->setToolTip(_title->text() == _fullTitle ? QString() : plainToolTip(_fullTitle));
}

void AppBar::resizeEvent(QResizeEvent*) { _elide(); }

void AppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme().color(ColorRole::surface));
}

Page::Page(const QString& title, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _bar = new AppBar(title, this);
    _layout->addWidget(_bar);
    connect(_bar, &AppBar::backRequested, this, [this] {
        // Looked up at the click, not in the constructor, so a page may be built before it has a
        // navigator; without one the click does nothing.
        if (auto* nav = Navigator::of(this))
            nav->popPage(this);
    });
}

void Page::setBody(QWidget* body) {
    // The old body is deleted from the event loop, so one of its own signal handlers may replace
    // it.
    if (_body)
        _body->deleteLater();
    _body = body;
    body->setParent(this);
    _layout->addWidget(body, 1);
}

void Page::showEvent(QShowEvent*) {
    auto* nav = Navigator::of(this);
    // Worked out at each show: the bottom page (depth 1) gets no back button, nor does a page
    // outside a navigator.
    _bar->setBackVisible(nav && nav->depth() > 1 && nav->isCurrent(this));
}

CenteredColumn::CenteredColumn(int maxWidth, QMargins padding, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own: Tab goes from control to control, and the
    // area scrolls to each one as it takes the focus.
    setFocusPolicy(Qt::NoFocus);
    // The column fills the width up to maxWidth and stays centred; content sits at
    // the top. No alignment on the column itself: an aligned widget shrinks to its
    // size hint, so the form would narrow and wrapped text would be cut.
    auto* canvas = new QWidget;
    auto* rows = new QVBoxLayout(canvas);
    rows->setContentsMargins(padding);
    auto* line = new QHBoxLayout;
    rows->addLayout(line);
    rows->addStretch(1);
    auto* inner = new QWidget(canvas);
    inner->setMaximumWidth(maxWidth);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _column = new QVBoxLayout(inner);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    line->addStretch(0);
    // Only the column has a stretch factor, so it grows first; past its maximum the side stretches
    // share the rest. With maxWidth 600 and 1000 px inside the padding, each side gets 200.
    line->addWidget(inner, 1);
    line->addStretch(0);
    setWidget(canvas);
}

void CenteredColumn::addWidget(QWidget* w, int stretch, Qt::Alignment alignment) {
    _column->addWidget(w, stretch, alignment);
}

void CenteredColumn::addSpacing(int px) { _column->addSpacing(px); }

} // namespace kit
