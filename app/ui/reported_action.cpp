#include "ui/reported_action.h"

#include "kit/snack_bar.h"
#include "session/friendly_error.h"

#include <QPointer>
#include <QWidget>

namespace zuno {

QCoro::Task<bool> finishedOrReported(QWidget* page, QCoro::Task<> action) {
    QPointer<QWidget> alive(page);
    // Looked up before the wait: the page may be gone when the answer comes.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(page);
    try {
        co_await std::move(action);
    } catch (const std::exception& e) {
        if (alive && snacks)
            snacks->post(friendlyError(e));
        co_return false;
    }
    co_return !alive.isNull();
}

} // namespace zuno
