/*
 * Runs a window's snack bars one after another. show() queues an entry and waits on its completer;
 * _showNext builds the view for the front entry and starts its timer. The timeout, the action
 * button and hideCurrent all end in _close, which brings up the next entry and then reports the
 * reason. A set _current means a bar is showing, and later entries wait for it to close.
 */
#include "kit/snack_bar.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "core/completer.h"
#include "kit/surface.h"
#include "kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>

namespace kit {

namespace {

constexpr int maxWidth = 600;
constexpr int minWidth = 320;
constexpr int sideMargin = 16;
constexpr int bottomMargin = 16;

} // namespace

struct SnackBarHost::Entry {
    QString text;
    SnackBarOptions options;
    core::Completer<SnackBarClosedReason> done;
};

// As a child of the window, the host is destroyed with it; the filter lets _place follow the
// window's resizes.
SnackBarHost::SnackBarHost(QWidget* window) : QObject(window), _window(window) {
    setObjectName(QStringLiteral("snackBarHost"));
    window->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() {
    // The window is going away: whoever waits learns the snack bar was dismissed.
    _timer.reset();
    auto queue = std::move(_queue);
    // The bar on screen goes first, so waiters are told in display order.
    if (_current)
        queue.push_front(std::move(_current));
    for (auto& e : queue)
        e->done.complete(SnackBarClosedReason::dismissed);
}

SnackBarHost* SnackBarHost::of(QWidget* w) {
    QWidget* window = w->window();
    // Only direct children count: a dialog parented to this window has a host of its own, which a
    // recursive search could return. The name must match the one set in the constructor.
    if (auto* host = window->findChild<SnackBarHost*>(QStringLiteral("snackBarHost"), Qt::FindDirectChildrenOnly))
        return host;
    return new SnackBarHost(window);
}

QCoro::Task<SnackBarClosedReason> SnackBarHost::show(const QString& text, SnackBarOptions options) {
    auto entry = std::make_shared<Entry>(Entry{text, std::move(options), {}});
    // Taken before the move below, which leaves entry null.
    auto done = entry->done;
    _queue.push_back(std::move(entry));
    if (!_current)
        _showNext();
    co_return co_await done.wait();
}

// The coroutine runs up to its first suspension inside this call, so the entry is queued by the
// time post returns.
void SnackBarHost::post(const QString& text, SnackBarOptions options) {
    // Fire and forget: the caller does not care how it closes.
    [[maybe_unused]] auto task = show(text, std::move(options));
}

std::optional<QString> SnackBarHost::currentText() const {
    return _current ? std::optional(_current->text) : std::nullopt;
}

void SnackBarHost::_showNext() {
    if (_queue.empty() || !_window)
        return;
    _current = _queue.front();
    _queue.pop_front();

    auto* view = new Surface(ColorRole::inverseSurface, theme().metrics.snackRadius, _window);
    view->setObjectName(QStringLiteral("snackBar"));
    auto* row = new QHBoxLayout(view);
    // The text button has 12px of side padding of its own, so the margin next to it is smaller.
    row->setContentsMargins(16, 6, _current->options.actionLabel ? 8 : 16, 6);
    row->setSpacing(8);
    auto* label = new ClampedLabel(_current->text, 2, view);
    label->setObjectName(QStringLiteral("snackBarText"));
    setTextStyle(label, TextStyle::bodyMedium);
    setTextColor(label, ColorRole::onInverseSurface);
    label->setMinimumHeight(36);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label, 1);
    if (_current->options.actionLabel) {
        auto* action = new Button(ButtonVariant::text, *_current->options.actionLabel, view);
        action->setObjectName(QStringLiteral("snackBarAction"));
        setTextColor(action, ColorRole::inversePrimary);
        connect(action, &QPushButton::clicked, this, [this] { _close(SnackBarClosedReason::action); });
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // _place works on _view, so it has to be set first.
    _view = view;
    _place();
    view->show();
    view->raise();
    // The time counts from when the bar appears, not from when it was queued.
    _timer = core::Clock::I().singleShot(_current->options.durationMs, [this] { _close(SnackBarClosedReason::timeout); });
}

void SnackBarHost::_place() {
    if (!_view || !_window)
        return;
    const int avail = _window->width() - 2 * sideMargin;
    // A 1000 wide window allows 320 to 600. At 300 only 268 is available, and both bounds drop to
    // 268, which keeps them in order for clamp.
    const int w = std::clamp(_view->sizeHint().width(), std::min(minWidth, avail), std::min(maxWidth, avail));
    const int h = _view->hasHeightForWidth() ? _view->heightForWidth(w) : _view->sizeHint().height();
    _view->setGeometry((_window->width() - w) / 2, _window->height() - bottomMargin - h, w, h);
}

void SnackBarHost::_close(SnackBarClosedReason reason) {
    if (!_current)
        return;
    _timer.reset();
    // Taken out before _showNext, which puts the next entry into _current.
    auto entry = std::move(_current);
    _current.reset();
    if (_view) {
        _view->hide();
        // Deletion is deferred because this may run inside the clicked signal of a button in that
        // view.
        _view->deleteLater();
    }
    // Runs before the completion, so code waiting on this entry resumes with the next bar already
    // up.
    _showNext();
    entry->done.complete(reason);
}

void SnackBarHost::hideCurrent() { _close(SnackBarClosedReason::dismissed); }

void SnackBarHost::clear() {
    // The queue is emptied before _close, whose _showNext would otherwise bring up the next entry.
    auto queue = std::move(_queue);
    _queue.clear();
    _close(SnackBarClosedReason::dismissed);
    for (auto& e : queue)
        e->done.complete(SnackBarClosedReason::dismissed);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _window && e->type() == QEvent::Resize)
        _place();
    return QObject::eventFilter(watched, e);
}

} // namespace kit
