/*
 * Shows the account's profile link as a QR code on a card whose look can be chosen, saves or
 * shares that card as a PNG, and scans other people's codes. _refresh() picks the page and fills
 * in the account's texts, _applyStyle() does the same for the chosen look, and _layoutCard() sizes
 * the code; session, theme and resize events call them again. savePng() and share() both go
 * through _writeCard(), which takes its picture from renderPng(). The coroutines test a token from
 * _life after a wait before they use the screen.
 */
#include "screens/account/profile_qr_screen.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "domain/account_rules.h"
#include "domain/link_types.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "screens/account/account_platform.h"
#include "screens/account/profile_qr_parts.h"
#include "screens/account/user_profile_screen.h"
#include "screens/routes.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kCardMaxWidth = 356;
// The card's side margins, 22 + 22, and also the least space left beside the card in the window:
// _layoutCard() uses it for both.
constexpr int kCardMargin = 44;
// A card 356 wide is saved as a picture 1068 pixels wide.
constexpr qreal kRenderScale = 3.0;
const QColor kBackground(0xFF0A0E13u);
const QColor kInk(0xFF0C1722u);

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QLabel* whiteLabel(const QString& t, TextStyle style, qreal alpha) {
    auto* label = kit::makeLabel(t, style, ColorRole::onSurface);
    label->setProperty("kitColor", QVariant()); // this screen is dark whatever the theme
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qrScreenWhite(alpha));
    label->setPalette(palette);
    // name() without HexArgb would give #rrggbb and lose the alpha.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(qrScreenWhite(alpha).name(QColor::HexArgb)));
    return label;
}

} // namespace

ProfileQrScreen::ProfileQrScreen(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("profileQrScreen"));
    _pages = new QStackedLayout(this);

    // Without an account: an ordinary page.
    _noAccount = new QWidget;
    auto* plain = new QVBoxLayout(_noAccount);
    plain->setContentsMargins(0, 0, 0, 0);
    _noAccountBar = new kit::AppBar(L::qrProfileTooltip());
    _noAccountBar->setBackVisible(true);
    connect(_noAccountBar, &kit::AppBar::backRequested, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    plain->addWidget(_noAccountBar);
    auto* none = kit::makeLabel(L::profileNoAccount(), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
    none->setAlignment(Qt::AlignCenter);
    plain->addWidget(none, 1);
    _pages->addWidget(_noAccount);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("profileQrContent"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(12, 12, 12, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    auto* close = new QrGlassButton(QStringLiteral("close"), L::callClose());
    close->setObjectName(QStringLiteral("profileQrClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    _title = whiteLabel(QString(), TextStyle::titleMedium, 1.0);
    _title->setObjectName(QStringLiteral("profileQrTitle"));
    _title->setAlignment(Qt::AlignCenter);
    // A long name must not widen the screen: the title takes the width it is given and _refresh()
    // cuts the text to it.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* shareButton = new QrGlassButton(QStringLiteral("share"), L::qrProfileShare());
    shareButton->setObjectName(QStringLiteral("profileQrShare"));
    connect(shareButton, &QAbstractButton::clicked, this, [this] { share(); }); // not awaited: it reports itself
    top->addWidget(close);
    top->addWidget(_title, 1);
    top->addWidget(shareButton);
    column->addLayout(top);

    _card = new QrCardView;
    _card->setObjectName(QStringLiteral("profileQrCard"));
    auto* cardColumn = new QVBoxLayout(_card);
    // _layoutCard() repeats these margins and the spacing as 22 + 18 + 10 and kCardMargin; change
    // them together.
    cardColumn->setContentsMargins(22, 22, 22, 18);
    cardColumn->setSpacing(10);
    _qr = new ZunoQrCode(QString(), 200, {}, true);
    _qr->setObjectName(QStringLiteral("profileQrCode"));
    cardColumn->addWidget(_qr, 0, Qt::AlignHCenter);
    _cardName = new QLabel;
    _cardName->setObjectName(QStringLiteral("profileQrUsername"));
    _cardName->setTextFormat(Qt::PlainText);
    _cardName->setAlignment(Qt::AlignCenter);
    QFont nameFont = _cardName->font();
    nameFont.setPixelSize(22);
    nameFont.setBold(true);
    _cardName->setFont(nameFont);
    _cardName->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kInk.name()));
    cardColumn->addWidget(_cardName);

    auto* area = new QrCardArea(_card);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 8, 0, 8);
    areaColumn->setSpacing(16);
    areaColumn->addStretch(1);
    areaColumn->addWidget(_card, 0, Qt::AlignHCenter);
    auto* hint = _hint = whiteLabel(L::qrProfileHint(), TextStyle::bodyMedium, 0.7);
    hint->setObjectName(QStringLiteral("profileQrHint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(300);
    // Room for the wrapped lines in the style the label gets once polished.
    hint->setMinimumHeight(QFontMetrics(kit::theme().font(TextStyle::bodyMedium)).lineSpacing() * 2 + 8);
    areaColumn->addWidget(hint, 0, Qt::AlignHCenter);
    areaColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileQrScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(area);
    column->addWidget(scroll, 1);

    // The looks, Save and Scan.
    auto* panel = _panel = new QWidget;
    panel->setObjectName(QStringLiteral("profileQrPanel"));
    panel->setMaximumWidth(480);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(10);
    auto* looks = new QWidget;
    looks->setObjectName(QStringLiteral("profileQrLooks"));
    looks->setAttribute(Qt::WA_StyledBackground);
    // The selector by name keeps the background off the labels and swatches inside.
    looks->setStyleSheet(QStringLiteral("#profileQrLooks { background: rgba(255,255,255,15); border-radius: 18px; }"));
    auto* looksColumn = new QVBoxLayout(looks);
    looksColumn->setContentsMargins(16, 12, 16, 12);
    looksColumn->setSpacing(10);
    auto* header = new QHBoxLayout;
    _appearanceLabel = whiteLabel(L::appearance().toUpper(), TextStyle::labelMedium, 0.6);
    _selectedLabel = whiteLabel(QString(), TextStyle::labelMedium, 0.9);
    _selectedLabel->setObjectName(QStringLiteral("profileQrSelectedLook"));
    header->addWidget(_appearanceLabel);
    header->addStretch(1);
    header->addWidget(_selectedLabel);
    looksColumn->addLayout(header);
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(14);
    swatches->addStretch(1);
    _options = qrStyleOptions(kit::theme().color(ColorRole::primary));
    for (const QrStyleOption& option : _options) {
        auto* swatch = new QrStyleSwatch(option, kit::theme().color(ColorRole::primary));
        // The handler gets its own copy of the id, as option refers into _options, which a theme
        // change replaces.
        const QString id = option.id;
        connect(swatch, &QAbstractButton::clicked, this, [this, id] { selectStyle(id); });
        swatches->addWidget(swatch);
        // _applyStyle() pairs _swatches[i] with _options[i], so both keep the same order.
        _swatches.push_back(swatch);
    }
    swatches->addStretch(1);
    looksColumn->addLayout(swatches);
    panelColumn->addWidget(looks);
    auto* save = new kit::Button(kit::ButtonVariant::filled, L::save());
    save->setObjectName(QStringLiteral("profileQrSave"));
    save->setIconName(QStringLiteral("download"));
    save->setMinimumHeight(50);
    connect(save, &QPushButton::clicked, this, [this] { savePng(); }); // not awaited: it reports itself
    panelColumn->addWidget(save);
    auto* scanButton = new kit::Button(kit::ButtonVariant::text, L::qrProfileScanOther());
    scanButton->setObjectName(QStringLiteral("profileQrScan"));
    scanButton->setIconName(QStringLiteral("qr_code_scanner"));
    scanButton->setStyleSheet(QStringLiteral("color: white;"));
    connect(scanButton, &QPushButton::clicked, this, [this] { scan(); }); // not awaited, as above
    panelColumn->addWidget(scanButton, 0, Qt::AlignHCenter);
    column->addWidget(panel, 0, Qt::AlignHCenter);
    panel->setMinimumWidth(0);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _pages->addWidget(_content);

    // A stored look that is none of the four is ignored (and left as it is).
    if (const auto stored = core::Preferences::I().getString(kQrProfileStylePref); stored && isQrStyleId(*stored))
        _styleId = *stored;

    connect(&_session, &ZunoSession::changed, this, &ProfileQrScreen::_refresh);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] {
        // The looks are worked out from the primary colour, so a new theme needs a new list before
        // it is applied.
        _options = qrStyleOptions(kit::theme().color(ColorRole::primary));
        _applyStyle();
    });
    // Both calls need the widgets built above. The first marks the look read from the preferences,
    // the second picks the page.
    _applyStyle();
    _refresh();
}

ProfileQrScreen::~ProfileQrScreen() = default;

QString ProfileQrScreen::_username() const {
    const auto& account = _session.account();
    return account ? withoutAt(text(account->username())) : QString();
}

// Runs at each change of the session and each resize, since the cut texts depend on the widths.
void ProfileQrScreen::_refresh() {
    const auto& account = _session.account();
    if (!account) {
        _pages->setCurrentWidget(_noAccount);
        return;
    }
    _pages->setCurrentWidget(_content);
    const QString username = _username();
    const QString name = text(account->display_name());
    const QString title = name.isEmpty() ? atUsername(username) : name;
    // Before the first layout a width may be tiny; 40 keeps a few letters. The tooltip holds the
    // title in full.
    _title->setText(_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, _title->width())));
    _title->setToolTip(title);
    _qr->setData(profileUrl(username));
    _cardName->setText(_cardName->fontMetrics().elidedText(atUsername(username), Qt::ElideRight,
                                                           std::max(40, _qr->side())));
    _layoutCard();
}

// Takes the look from _styleId, so that has to be set first. The swatches are given new options as
// well, because their accent follows the theme.
void ProfileQrScreen::_applyStyle() {
    const QrStyleOption& selected = selectedQrStyle(_options, _styleId);
    _qr->setStyle(selected.style);
    _selectedLabel->setText(selected.label);
    _appearanceLabel->setText(L::appearance().toUpper());
    const QColor accent = kit::theme().color(ColorRole::primary);
    for (size_t i = 0; i < _swatches.size() && i < _options.size(); ++i) {
        auto* swatch = static_cast<QrStyleSwatch*>(_swatches[i]);
        swatch->setOption(_options[i], accent);
        swatch->setChecked(_options[i].id == selected.id);
    }
}

void ProfileQrScreen::selectStyle(const QString& id) {
    if (id == _styleId || !isQrStyleId(id))
        return;
    _styleId = id;
    _applyStyle();
    // A look that cannot be remembered still shows now.
    if (!core::Preferences::I().setString(kQrProfileStylePref, id))
        qCInfo(lcScreens) << "profile QR: the chosen look was not remembered";
}

void ProfileQrScreen::_layoutCard() {
    // A desktop window is often wider than tall: the card also keeps to the
    // height left by the bars and the hint, so that it is seen whole.
    const int reserved = 12 + 40 + 12 + _panel->sizeHint().height() + 16 + 16 + _hint->minimumHeight() + 16 + 24;
    // The height left for the code, plus the side margins, gives the card's width, as the code is
    // square. With a height of 700, 384 reserved and a name 30 high: 700 - 384 - 80 + 44 = 280.
    const int byHeight = height() - reserved - (22 + 18 + 10 + _cardName->sizeHint().height()) + kCardMargin;
    // In a window 400 wide the three limits are 356, 356 and 280, so the card is 280 wide and the
    // code 236. Below 160 the card does not shrink further; the scroll area takes over.
    const int cardWidth = std::max(160, std::min({width() - kCardMargin, kCardMaxWidth, byHeight}));
    _qr->setSide(cardWidth - kCardMargin);
    _card->setFixedWidth(cardWidth);
}

void ProfileQrScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The code's side has to be new before _refresh() cuts the user name to it.
    _layoutCard();
    _refresh();
}

void ProfileQrScreen::paintEvent(QPaintEvent*) {
    // The page without an account keeps the ordinary background.
    if (_pages->currentWidget() != _content)
        return;
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0xFF111A24u));
    shade.setColorAt(1, QColor(0xFF06090Du));
    p.fillRect(rect(), shade);
    QColor glow = kit::theme().color(ColorRole::primary);
    // The glow is centred near the top: at 1000 by 800 it lies at (500, 96) with a radius of 550,
    // and fades from 28 % to nothing.
    QRadialGradient halo(QPointF(width() / 2.0, height() * 0.12), std::max(width(), height()) * 0.55);
    glow.setAlphaF(0.28f);
    halo.setColorAt(0, glow);
    glow.setAlphaF(0);
    halo.setColorAt(1, glow);
    p.fillRect(rect(), halo);
}

// Draws the card afresh into an image instead of copying the screen, so the size does not depend
// on the display's scale. None when the card is not on screen or the PNG cannot be made.
std::optional<QByteArray> ProfileQrScreen::renderPng() {
    if (!_card->isVisible() || _card->width() <= 0 || _card->height() <= 0)
        return std::nullopt;
    QImage image(_card->size() * kRenderScale, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set the card still paints in its own units, and each becomes 3 by 3 pixels.
    image.setDevicePixelRatio(kRenderScale);
    image.fill(Qt::transparent);
    {
        // The painter has to end before the image is saved, hence the block.
        QPainter p(&image);
        // Without DrawWindowBackground nothing fills the corners outside the rounded card, and
        // they stay transparent.
        _card->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QByteArray png;
    QBuffer sink(&png);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

// Shared by Save and Share: takes the picture, writes it to directory and then either reports the
// path or passes the file on. It catches standard exceptions itself, as the buttons do not await
// it.
QCoro::Task<> ProfileQrScreen::_writeCard(QString directory, bool sharing) {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    // The picture is taken before anything is awaited, while the card is surely there.
    const std::optional<QByteArray> png = renderPng();
    if (!png) {
        if (snacks)
            snacks->post(L::qrProfileRenderFail());
        co_return;
    }
    const QString username = _username();
    try {
        // Thrown so that a missing folder ends in the same catch, log line and snack bar as a
        // failed write.
        if (directory.isEmpty() || !QDir().mkpath(directory))
            throw std::runtime_error("no folder to save the picture in");
        const QString path = QDir(directory).filePath(qrCardFileName(username));
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or
        // short write leaves an older picture untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit())
            throw std::runtime_error("the picture could not be written");
        if (!sharing) {
            if (snacks)
                snacks->post(L::qrProfileSaved(QDir::toNativeSeparators(path)));
            co_return;
        }
        auto handing = AccountPlatform::I().share(this, L::qrProfileShareText(username, profileUrl(username)), path);
        co_await std::move(handing);
    } catch (const std::exception& e) {
        qCWarning(lcScreens) << "profile QR:" << e.what();
        // Sharing may fail after the screen has closed; then the failure is only logged.
        if (alive && snacks)
            snacks->post(friendlyError(e));
    }
}

QCoro::Task<> ProfileQrScreen::savePng() { co_await _writeCard(AccountPlatform::I().documentsDir(), false); }

QCoro::Task<> ProfileQrScreen::share() { co_await _writeCard(QDir::tempPath(), true); }

QCoro::Task<> ProfileQrScreen::scan() {
    Routes* routes = Routes::of(this);
    if (!routes)
        co_return;
    const auto alive = _life.watch();
    auto scanning = routes->scanQrCode(this);
    const std::optional<ScannedCode> code = co_await std::move(scanning);
    // Invitations and sign-in codes are not for this screen.
    if (!alive || !code || code->kind != ScannedCode::Kind::profile)
        co_return;
    // Looked up after the token test, as of() needs the screen itself; the QPointer then covers
    // the wait for the lookup.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    v1::Account account;
    try {
        auto looking = _session.lookupProfile(code->value);
        account = co_await std::move(looking);
    } catch (...) {
        // A failed lookup ends here with a message naming the scanned value, and no profile opens.
        if (alive && snacks)
            snacks->post(L::qrProfileOpenFailed(code->value, friendlyError(std::current_exception())));
        co_return;
    }
    // The second wait needs its own test: the screen may have closed during the lookup.
    if (!alive)
        co_return;
    auto opening = openUserProfile(this, _session, std::move(account));
    co_await std::move(opening);
}

QCoro::Task<> openProfileQrScreen(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "profile QR: no navigator to open the screen on";
        co_return;
    }
    // The screen is made only once there is a navigator to take it; before the test above it would
    // have no owner.
    co_await nav->pushAny(new ProfileQrScreen(session));
}

} // namespace zuno
