/*
 * Shows a sign-in code for another device to scan and follows a QrLoginFlow that fetches, polls
 * and renews it. The flow reports through changed(), and the screen then reads its token and error
 * afresh instead of keeping copies. Once the flow has signed the session in, the page pops itself.
 * The flow can be deleted before the screen is, as soon as the page leaves the navigator, so the
 * slots check for it first.
 */
#include "screens/auth/qr_login_screen.h"

#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"
#include "screens/auth/qr_login_flow.h"
#include "domain/login_links.h"
#include "ui/bottom_inset.h"
#include "ui/qr_code.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kCardPadding = 12;
constexpr int kColumnMaxWidth = 420;

// The size is in pixels and the weight on Qt's numeric scale, where 400 is normal and 600
// demi-bold.
QLabel* centredText(const QString& text, int px, int weight, kit::ColorRole role) {
    auto* label = kit::makeLabel(text, kit::TextStyle::bodyMedium, role);
    label->setProperty("kitText", QVariant());
    QFont f = kit::theme().font(kit::TextStyle::bodyMedium);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    label->setFont(f);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ZunoQrView::ZunoQrView(const QString& data, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    // Fixed colours instead of theme roles, because the card beneath stays white in a dark theme
    // too.
    _code = new ZunoQrCode(data, kCodeSide, QrCodeStyle{QColor(0xFF14202Au), std::nullopt, QrModuleShape::square}, false, this);
    _code->setObjectName(QStringLiteral("qrLoginCode"));
    box->addWidget(_code);
    setFixedSize(kCodeSide + 2 * kCardPadding, kCodeSide + 2 * kCardPadding);
}

void ZunoQrView::setData(const QString& data) { _code->setData(data); }

void ZunoQrView::paintEvent(QPaintEvent*) {
    // White in both brightnesses: scanners want dark modules on a light ground.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Only the rounded shape is filled, so the corners outside it show what lies behind the card.
    card.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(card, Qt::white);
}

QrLoginScreen::QrLoginScreen(ZunoSession& session, const QString& serverUrl, QWidget* parent)
    : kit::Page(L::qrLoginTitle(), parent), _flow(new QrLoginFlow(session, serverUrl, this)) {
    setObjectName(QStringLiteral("qrLoginScreen"));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("qrLoginScroll"));
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control
    // Lets the canvas grow to the viewport, which gives the stretches above and below the column
    // room to centre it; a window too low for the content scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget;
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(24, 24, 24, bottomInset(this, 24));
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(kColumnMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // No alignment flag on the column itself: the wrapped hints then get the
    // height their width needs.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The column takes nearly all the width until its maximum stops it, then the side stretches
    // share the rest: of 952 px it gets 420, leaving about 266 on each side.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(canvas);

    _hint = centredText(L::qrLoginScanHint(), 16, 600, kit::ColorRole::onSurface);
    _hint->setObjectName(QStringLiteral("qrLoginHint"));
    v->addWidget(_hint);
    v->addSpacing(8);
    _subHint = centredText(L::qrLoginScanHintSub(), 13, 400, kit::ColorRole::onSurfaceVariant);
    _subHint->setObjectName(QStringLiteral("qrLoginHintSub"));
    v->addWidget(_subHint);
    v->addSpacing(20);

    // The spinner box is the size of the code itself.
    _spinnerBox = new QWidget;
    _spinnerBox->setObjectName(QStringLiteral("qrLoginSpinner"));
    _spinnerBox->setFixedSize(ZunoQrView::kCodeSide, ZunoQrView::kCodeSide);
    auto* spinnerLayout = new QVBoxLayout(_spinnerBox);
    spinnerLayout->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    v->addWidget(_spinnerBox, 0, Qt::AlignHCenter);
    // Starts without a code; _refresh() keeps it hidden until the flow has a token.
    _qr = new ZunoQrView(QString());
    _qr->setObjectName(QStringLiteral("qrLoginView"));
    v->addWidget(_qr, 0, Qt::AlignHCenter);

    v->addSpacing(12);
    _error = centredText(QString(), 13, 400, kit::ColorRole::error);
    _error->setObjectName(QStringLiteral("qrLoginError"));
    v->addWidget(_error);
    v->addSpacing(12);

    _refreshButton = new kit::Button(kit::ButtonVariant::outlined, L::qrLoginRefreshCode());
    _refreshButton->setObjectName(QStringLiteral("qrLoginRefresh"));
    _refreshButton->setIconName(QStringLiteral("refresh"));
    _refreshButton->setMinimumSize(160, 44);
    _refreshButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Always enabled: a press while a code is being fetched starts another fetch.
    connect(_refreshButton, &QPushButton::clicked, this, [this] {
        if (_flow)
            _flow->renew(); // not awaited: the flow reports through changed()
    });
    v->addWidget(_refreshButton, 0, Qt::AlignHCenter);

    setBody(scroll);

    // Connected before renew() is called: it emits changed() once before it waits for the server,
    // and _refresh() needs every widget above to exist.
    connect(_flow, &QrLoginFlow::changed, this, &QrLoginScreen::_refresh);
    connect(_flow, &QrLoginFlow::signedIn, this, &QrLoginScreen::_close);
    _refresh();
    _flow->renew(); // not awaited: the first code arrives through changed()
}

QrLoginScreen::~QrLoginScreen() = default;

void QrLoginScreen::showEvent(QShowEvent* e) {
    kit::Page::showEvent(e);
    if (_watchingNavigator)
        return;
    // Looked up on show because the page is constructed before it is pushed. Without a navigator
    // the flag stays false and the next show tries again; once connected, later shows must not
    // connect a second time.
    if (auto* nav = kit::Navigator::of(this)) {
        _watchingNavigator = true;
        connect(nav, &kit::Navigator::pagesChanged, this, &QrLoginScreen::_stopWhenRemoved);
    }
}

// Runs on every change of the navigator's pages, so it acts only when this page is no longer among
// them; a page pushed on top leaves the flow running.
void QrLoginScreen::_stopWhenRemoved() {
    auto* nav = kit::Navigator::of(this);
    if (_flow && (!nav || nav->indexOf(this) < 0))
        delete _flow; // stops both timers; answers still out change nothing
}

// With neither token nor error only the spinner shows. Token and error can show together: after a
// failed sign-in with a code's tokens the flow fetches a new code but keeps the message.
void QrLoginScreen::_refresh() {
    if (!_flow)
        return;
    const auto& token = _flow->token();
    const auto& error = _flow->errorText();
    // A spinner beside an error would say that something is still on its way.
    _spinnerBox->setVisible(!token && !error);
    _qr->setVisible(token.has_value());
    if (token)
        _qr->setData(qrLoginUrl(*token));
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
}

// Names this page instead of popping whatever is on top. LoginScreen, waiting on the push, then
// resumes if it still exists.
void QrLoginScreen::_close() {
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this, true);
}

} // namespace zuno
