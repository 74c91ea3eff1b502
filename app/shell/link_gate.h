#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace zuno {

// Holds what an arriving link opens until the user can see it and act on it:
// the window is shown and no passcode cover stands in front. Held steps run in
// the order they came, on a turn of the loop of their own.
class LinkGate final : public QObject {
    Q_OBJECT
public:
    explicit LinkGate(std::function<bool()> open, QObject* parent = nullptr);

    bool isOpen() const { return _open(); }
    // Now (on the next turn) when open, else once it opens.
    void run(std::function<void()> step);
    // The condition may have changed: held steps go if it is open now.
    void recheck();
    size_t held() const { return _held.size(); }

private:
    void _release();

    std::function<bool()> _open;
    std::vector<std::function<void()>> _held;
    bool _releasing = false;
};

} // namespace zuno
