/*
 * Draws the cover shown while the app is locked and turns key presses into a PIN for PinLock to
 * check. Keypad clicks and keyPressEvent() end in the same onDigit(), onBackspace() and verify(),
 * which change _entered, _message, _delay and _checking; _refresh() then copies that state into
 * the widgets, so a change to it shows only once _refresh() has run. verify(), _refreshDelay() and
 * _tryBiometry() are coroutines that wait for the lock, and the screen may be destroyed meanwhile:
 * each takes a token from _life first and tests it before touching a member again.
 */
#include "screens/account/pin_lock_screen.h"

#include "core/clock.h"
#include "core/secret_wipe.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"
#include "store/pin_lock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kDot = 12;
constexpr int kDotMargin = 6;
constexpr int kKeyWidth = 72;
constexpr int kKeyHeight = 56;
constexpr int kKeyPadding = 8;
constexpr int kKeyLabelPx = 20;
constexpr int kColumnMaxWidth = 360;
constexpr int kColumnMinWidth = 320;

constexpr int kBackspace = 10;
constexpr int kOk = 11;

QString storeErrorText() {
    return L::theSecureStoreCannotBe();
}

} // namespace

PinDots::PinDots(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinLockDots"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PinDots::setCount(int count) {
    if (count == _count)
        return;
    _count = count;
    updateGeometry();
    update();
}

QSize PinDots::sizeHint() const {
    // The height stays when no digit is typed, so the keypad does not jump.
    return {std::max(1, _count) * (kDot + 2 * kDotMargin), kDot};
}

void PinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::theme().color(kit::ColorRole::primary));
    const int step = kDot + 2 * kDotMargin;
    // The row is centred: with 4 dots in a width of 200, step is 24 and x starts at (200 - 96) / 2
    // + 6 = 58; the last dot ends at 142, which leaves 58 on the right too.
    int x = (width() - _count * step) / 2 + kDotMargin;
    for (int i = 0; i < _count; ++i, x += step)
        p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
}

PinLockScreen::PinLockScreen(PinLock& lock, QWidget* parent) : QWidget(parent), _lock(lock) {
    setObjectName(QStringLiteral("pinLockScreen"));
    setFocusPolicy(Qt::StrongFocus);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pinLockScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(kColumnMaxWidth);
    column->setMinimumWidth(kColumnMinWidth);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    scroll->setWidget(canvas);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scroll);

    _icon = new kit::IconView(QStringLiteral("lock"), 48, column);
    _icon->setObjectName(QStringLiteral("pinLockIcon"));
    _icon->setColorRole(int(kit::ColorRole::primary));
    v->addWidget(_icon, 0, Qt::AlignHCenter);
    v->addSpacing(16);

    _title = kit::makeLabel(L::appLocked(), kit::TextStyle::titleLarge, kit::ColorRole::onSurface, column);
    _title->setObjectName(QStringLiteral("pinLockTitle"));
    _title->setAlignment(Qt::AlignHCenter);
    v->addWidget(_title);
    v->addSpacing(8);

    _prompt = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::outline, column);
    _prompt->setObjectName(QStringLiteral("pinLockPrompt"));
    _prompt->setAlignment(Qt::AlignHCenter);
    _prompt->setWordWrap(true);
    v->addWidget(_prompt);
    v->addSpacing(24);

    _dots = new PinDots(column);
    v->addWidget(_dots);
    v->addSpacing(24);

    v->addWidget(_pad(), 0, Qt::AlignHCenter);
    v->addSpacing(8);

    _biometry = new kit::Button(kit::ButtonVariant::text, L::unlockWithBiometrics(), column);
    _biometry->setObjectName(QStringLiteral("pinLockBiometry"));
    _biometry->setIconName(QStringLiteral("fingerprint"));
    connect(_biometry, &QPushButton::clicked, this, [this] { _tryBiometry(); });
    v->addWidget(_biometry, 0, Qt::AlignHCenter);

    connect(&_lock, &PinLock::changed, this, &PinLockScreen::_refresh);
    // _refresh() uses the prompt, the dots, all twelve keys and the biometry button, so it can
    // first run only here, when they all exist.
    _refresh();
    _refreshDelay(); // not awaited: keeps the delay current while a lock-out runs
    // Once, after the first frame, as the prompt would come up on its own.
    QMetaObject::invokeMethod(this, [this] { _tryBiometry(); }, Qt::QueuedConnection);
}

PinLockScreen::~PinLockScreen() { core::wipeSecret(_entered); }

// Builds the 3 by 4 grid and fills _keys in the same order, for _refresh() to switch on and off.
// The widget has no parent yet; adding it to the column's layout gives it one.
QWidget* PinLockScreen::_pad() {
    auto* pad = new QWidget;
    pad->setObjectName(QStringLiteral("pinLockPad"));
    auto* grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Index i lands in row i / 3, column i % 3: the 0 has index 10 and so sits at row 3, column 1,
    // between Backspace and OK.
    const std::array<int, 12> order{1, 2, 3, 4, 5, 6, 7, 8, 9, kBackspace, 0, kOk};
    // The kit's button rule fixes its label at 14 px; a key's own rule wins over it.
    const QString keyStyle = QStringLiteral("font-size:%1px;padding:0px;").arg(kKeyLabelPx);
    for (int i = 0; i < int(order.size()); ++i) {
        const int key = order[size_t(i)];
        const QString label = key == kBackspace ? QStringLiteral("⌫")
                              : key == kOk      ? QStringLiteral("✓")
                                                : QString::number(key);
        auto* button = new kit::Button(kit::ButtonVariant::tonal, label, pad);
        // _refresh() finds the OK key by the name pinKeyOk, so the two must change together.
        button->setObjectName(key == kBackspace ? QStringLiteral("pinKeyBackspace")
                              : key == kOk      ? QStringLiteral("pinKeyOk")
                                                : QStringLiteral("pinKey%1").arg(key));
        button->setStyleSheet(keyStyle);
        button->setFixedSize(kKeyWidth, kKeyHeight);
        // The keyboard reaches the keypad through the screen itself.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, key] {
            if (key == kBackspace)
                onBackspace();
            else if (key == kOk)
                verify(); // not awaited: the screen follows the lock's answer
            else
                onDigit(key);
        });
        auto* cell = new QWidget(pad);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(kKeyPadding, kKeyPadding, kKeyPadding, kKeyPadding);
        button->setParent(cell);
        cellLayout->addWidget(button);
        grid->addWidget(cell, i / 3, i % 3);
        _keys[size_t(i)] = button;
    }
    return pad;
}

bool PinLockScreen::_biometryOffered() const { return _lock.biometryEnabled() && _lock.biometryAvailable(); }

void PinLockScreen::_refresh() {
    const bool error = _message.has_value() || _lock.storeUnreadable();
    // The order of choice matters: a message from the last check hides the lock's own store
    // trouble, and the plain prompt shows only without either.
    _prompt->setText(_message ? *_message : _lock.storeUnreadable() ? storeErrorText() : L::enterThePasscode());
    kit::setTextColor(_prompt, error ? kit::ColorRole::error : kit::ColorRole::outline);
    _dots->setCount(int(_entered.size()));
    for (kit::Button* key : _keys) {
        const bool isOk = key->objectName() == u"pinKeyOk";
        // A lock-out disables all keys; a running check disables only OK, so digits can still be
        // typed meanwhile.
        key->setEnabled(_delay <= 0 && !(isOk && _checking));
    }
    _biometry->setVisible(_biometryOffered());
}

void PinLockScreen::onDigit(int digit) {
    // The keyboard gets here without passing a disabled button, so the lock-out is tested again. A
    // ninth digit is dropped without a word.
    if (_delay > 0 || _entered.size() >= kMaxDigits || digit < 0 || digit > 9)
        return;
    _entered.append(QChar(u'0' + digit));
    _message.reset();
    _refresh();
}

void PinLockScreen::onBackspace() {
    if (_delay > 0)
        return;
    _entered.chop(1);
    _message.reset();
    _refresh();
}

QCoro::Task<> PinLockScreen::verify() {
    // Three digits, a running lock-out or a check under way make this a quiet no-op, which also
    // covers Return, since that bypasses the disabled OK key.
    if (_delay >= 1 || _entered.size() < kMinDigits || _checking)
        co_return;
    const auto alive = _life.watch();
    _checking = true;
    _refresh();
    QString pin = _entered;
    bool correct = false;
    bool storeFailed = false;
    try {
        auto checking = _lock.verifyPin(pin);
        correct = co_await std::move(checking);
    } catch (...) {
        // The store or its worker failed: nothing was checked, nothing lets in.
        storeFailed = true;
    }
    // The local copy is wiped before the test of alive, so this happens even when the screen is
    // already gone.
    core::wipeSecret(pin);
    if (!alive)
        co_return;
    if (correct || storeFailed) {
        _checking = false;
        // Right: the lock unlocked itself and the root view takes the screen away.
        core::wipeSecret(_entered);
        _entered.clear();
        if (storeFailed)
            _message = storeErrorText();
        _refresh();
        co_return;
    }
    // Only a wrong PIN gets here. A failed read of the delay counts as 0, and the message is then
    // the plain wrong-code one.
    int delay = 0;
    try {
        auto reading = _lock.retryDelaySeconds();
        delay = co_await std::move(reading);
    } catch (...) {
        delay = 0;
    }
    if (!alive)
        co_return;
    _checking = false;
    core::wipeSecret(_entered);
    _entered.clear();
    _message = delay < 1 ? L::wrongCode() : L::tooManyAttemptsWaitDelayS(delay);
    // A _refreshDelay() may have stored a value while this one waited; the longer of the two holds
    // until the fresh read below. Setting it before _refresh() disables the keypad at once.
    _delay = std::max(_delay, delay);
    _refresh();
    _refreshDelay();
}

// Reads the remaining lock-out from the lock each time instead of counting down here. From 3
// seconds it might read 3, 2, 1 and 0, one second apart; the 0 enables the keypad and ends the
// chain. _message is left alone and goes at the next key.
QCoro::Task<> PinLockScreen::_refreshDelay() {
    if (_refreshingDelay)
        co_return; // a read is on its way and schedules the next one
    const auto alive = _life.watch();
    _refreshingDelay = true;
    // A call from verify() can come while a tick is pending; dropping that tick keeps a single
    // chain of timers.
    _delayTick.reset();
    int delay = 0;
    try {
        auto reading = _lock.retryDelaySeconds();
        delay = co_await std::move(reading);
    } catch (...) {
        delay = 0; // the store's trouble shows at the next check
    }
    if (!alive)
        co_return;
    _refreshingDelay = false;
    _delay = delay;
    _refresh();
    // Again in a second while the lock-out runs; the timer goes with the screen.
    if (delay > 0)
        _delayTick = core::Clock::I().singleShot(1000, [this] { _refreshDelay(); });
}

QCoro::Task<> PinLockScreen::_tryBiometry() {
    if (!_biometryOffered())
        co_return;
    const auto alive = _life.watch();
    auto asking = _lock.authenticateBiometry();
    const bool passed = co_await std::move(asking);
    if (passed && alive)
        _lock.unlock();
}

void PinLockScreen::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        onDigit(key - Qt::Key_0);
    } else if (key == Qt::Key_Backspace) {
        onBackspace();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        verify(); // not awaited, as the ✓ key
    } else {
        // Other keys go to the base class, which ignores them so that a parent can have them;
        // accepting here would swallow them.
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void PinLockScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The keypad's buttons refuse the focus, so the screen takes it at each showing; otherwise
    // typed digits might go elsewhere.
    setFocus(Qt::OtherFocusReason);
}

} // namespace zuno
