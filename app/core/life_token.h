#pragma once

#include <memory>
#include <utility>

namespace core {

// Whether an object outlived an await. The owner keeps a LifeToken member; a
// coroutine takes a watch before each co_await and checks it afterwards:
//
//     const auto alive = _life.watch();
//     co_await something();
//     if (!alive)
//         co_return;
//
// QObjects that screens hand around use QPointer for the same question.
class LifeToken {
public:
    class Watch {
    public:
        explicit Watch(std::weak_ptr<int> life) : _life(std::move(life)) {}
        bool alive() const { return !_life.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        std::weak_ptr<int> _life;
    };

    LifeToken() = default;
    // A copied owner is another owner: it gets its own life.
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }

    Watch watch() const { return Watch(_life); }
    // Ends the life before the owner goes, for a destructor that first resumes its waiters.
    void end() { _life.reset(); }

private:
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

} // namespace core
