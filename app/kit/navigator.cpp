#include "kit/navigator.h"

#include "kit/focus_return.h"
#include "kit/theme.h"

#include <QApplication>

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>

#include <utility>

namespace kit {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() {
    // Anyone still waiting for a page gets "nothing" rather than hanging forever.
    auto routes = std::move(_routes);
    _routes.clear();
    for (auto& r : routes)
        r.done.complete({});
}

Navigator* Navigator::of(const QWidget* w) {
    for (auto* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(p))
            return nav;
    return nullptr;
}

void Navigator::setRoot(QWidget* page) {
    auto old = std::move(_routes);
    _routes.clear();
    _routes.push_back(Route{page, {}, {}});
    addWidget(page);
    setCurrentWidget(page);
    _focusTop();
    for (auto& r : old) {
        if (r.page && r.page != page) {
            removeWidget(r.page);
            r.page->deleteLater();
        }
        r.done.complete({});
    }
    Q_EMIT pagesChanged();
}

QCoro::Task<std::any> Navigator::pushAny(QWidget* page) {
    if (!_routes.empty()) {
        QWidget* focus = QApplication::focusWidget();
        if (_routes.back().page && _routes.back().page->isAncestorOf(focus))
            _routes.back().focus = focus;
    }
    _routes.push_back(Route{page, {}, {}});
    core::Completer<std::any> done = _routes.back().done;
    addWidget(page);
    _showTop();
    Q_EMIT pagesChanged();
    co_return co_await done.wait();
}

void Navigator::pushDetached(QWidget* page) {
    // Nobody awaits this page's result; the task finishes on its own when popped.
    [[maybe_unused]] auto task = pushAny(page);
}

bool Navigator::pop(std::any value) {
    if (_routes.size() <= 1)
        return false;
    _removeTop(std::move(value));
    return true;
}

bool Navigator::popPage(const QWidget* page, std::any value) {
    if (!page || !isCurrent(page))
        return false;
    return pop(std::move(value));
}

bool Navigator::remove(const QWidget* page) {
    if (!page)
        return false;
    if (isCurrent(page))
        return pop();
    for (size_t i = 1; i < _routes.size(); ++i) {
        if (_routes[i].page != page)
            continue;
        Route route = std::move(_routes[i]);
        _routes.erase(_routes.begin() + qsizetype(i));
        removeWidget(route.page);
        route.page->hide();
        route.page->deleteLater();
        Q_EMIT pagesChanged();
        route.done.complete({});
        return true;
    }
    return false;
}

void Navigator::popToFirst() {
    while (_routes.size() > 1)
        _removeTop({});
}

bool Navigator::isCurrent(const QWidget* page) const {
    return page && !_routes.empty() && _routes.back().page == page;
}

QWidget* Navigator::top() const { return _routes.empty() ? nullptr : _routes.back().page.data(); }

void Navigator::_removeTop(std::any value) {
    Route route = std::move(_routes.back());
    _routes.pop_back();
    if (route.page) {
        removeWidget(route.page);
        route.page->hide();
        route.page->deleteLater();
    }
    _showTop();
    Q_EMIT pagesChanged();
    // Last: the waiting caller resumes right here and may push again.
    route.done.complete(std::move(value));
}

void Navigator::_showTop() {
    QWidget* page = top();
    if (!page)
        return;
    setCurrentWidget(page);
    _focusTop();
    if (!theme().animations || !isVisible())
        return;
    // A short fade-in stands in for the platform's page transition.
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* anim = new QPropertyAnimation(effect, "opacity", effect);
    anim->setDuration(150);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QPointer<QWidget> guard = page;
    connect(anim, &QPropertyAnimation::finished, page, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    anim->start();
}

void Navigator::_focusTop() {
    QWidget* page = top();
    if (!page || !isVisible())
        return; // showEvent does it
    // Back from a page pushed over this one: where the user left off.
    if (QPointer<QWidget> left = std::exchange(_routes.back().focus, nullptr);
        left && left->isVisible() && left->isEnabled() && page->isAncestorOf(left)) {
        left->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Qt may have handed the focus to whatever came next in the chain (the app
    // bar's back button): the caret belongs in the first field, if there is one.
    QWidget* focus = QApplication::focusWidget();
    if (focus && page->isAncestorOf(focus) && isTextInput(focus))
        return;
    if (focusFirstField(page) || (focus && page->isAncestorOf(focus)))
        return;
    // A page without fields still gets the focus, so Esc and Alt+Left reach it.
    focusFirstControl(page);
}

void Navigator::showEvent(QShowEvent* event) {
    QStackedWidget::showEvent(event);
    _focusTop();
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && pop()) {
        event->accept();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

} // namespace kit
