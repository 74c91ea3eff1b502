#pragma once

#include "core/completer.h"
#include "kit/result_as.h"

#include <QPointer>
#include <QStackedWidget>

#include <QCoro/QCoroTask>

#include <any>
#include <optional>
#include <vector>

namespace kit {

// A stack of pages. push() shows a page and completes with the value it is
// popped with (nothing for a plain back); popped pages are deleted. The first
// page is the root and is never popped.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest navigator above `w` (or `w` itself); nullptr when none.
    static Navigator* of(const QWidget* w);

    // Replaces every page with `page` as the only one (pending pushes complete empty).
    void setRoot(QWidget* page);

    // Shows `page` on top and completes when it is popped; the navigator owns it.
    QCoro::Task<std::any> pushAny(QWidget* page);
    template <typename T>
    QCoro::Task<std::optional<T>> push(QWidget* page) {
        co_return resultAs<T>(co_await pushAny(page));
    }
    // Starts a push whose result nobody waits for.
    void pushDetached(QWidget* page);

    // Pops the top page with `value`; false when only the root is left.
    bool pop(std::any value = {});
    // Pops `page` only when it is the top page (a page closing itself after an
    // await must not pop whatever has been pushed over it meanwhile).
    bool popPage(const QWidget* page, std::any value = {});
    // Takes `page` out from anywhere but the root, its push completing with
    // nothing; the pages above it stay. False when it is not a page here.
    bool removePage(const QWidget* page);
    // Pops everything above the root; each pending push completes empty.
    void popToFirst();

    bool isCurrent(const QWidget* page) const;
    QWidget* top() const;
    int depth() const { return int(_routes.size()); }

Q_SIGNALS:
    void pagesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        core::Completer<std::any> done;
        QPointer<QWidget> focus; // what had the focus when a page was pushed over this one
    };
    void _showTop();
    // The top page's focus: where it was left, else the caret in its first field.
    void _focusTop();
    void _removeTop(std::any value);

    std::vector<Route> _routes;
};

} // namespace kit
