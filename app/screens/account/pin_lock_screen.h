#pragma once

#include "core/clock.h"
#include "core/life_token.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <optional>

class QLabel;

namespace kit {
class Button;
class IconView;
} // namespace kit

namespace zuno {

class PinLock;

// The row of dots, one per digit typed so far.
class PinDots : public QWidget {
    Q_OBJECT
public:
    explicit PinDots(QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _count = 0;
};

// The cover over the app while the PIN lock is locked: a keypad for a PIN of
// 4 to 8 digits (the keyboard's digits, Backspace and Return work too), the
// lock-out the lock enforces shown as a disabled keypad, and biometric unlock
// when switched on and available. It never closes itself: the root view takes
// it away once the lock reports that it is unlocked.
class PinLockScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinDigits = 4;
    static constexpr int kMaxDigits = 8;

    explicit PinLockScreen(PinLock& lock, QWidget* parent = nullptr);
    ~PinLockScreen() override;

    const QString& entered() const { return _entered; }
    const std::optional<QString>& message() const { return _message; }
    int delay() const { return _delay; }
    bool checking() const { return _checking; }

    void onDigit(int digit);
    void onBackspace();
    QCoro::Task<> verify();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* _pad();
    QCoro::Task<> _refreshDelay();
    QCoro::Task<> _tryBiometry();
    bool _biometryOffered() const;
    void _refresh();

    PinLock& _lock;
    QString _entered;
    std::optional<QString> _message;
    int _delay = 0;
    bool _checking = false;
    bool _refreshingDelay = false;
    core::TimerHandle _delayTick;
    kit::IconView* _icon;
    QLabel* _title;
    QLabel* _prompt;
    PinDots* _dots;
    std::array<kit::Button*, 12> _keys{};
    kit::Button* _biometry;
    core::LifeToken _life;
};

} // namespace zuno
