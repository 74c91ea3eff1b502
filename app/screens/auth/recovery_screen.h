#pragma once

#include "kit/app_bar.h"

class QLabel;

namespace kit {
class Button;
class ClampedLabel;
} // namespace kit

namespace zuno {

// What "forgot password" leads to: the client resets no passwords itself, so
// the page only explains that the server's administrator does, and leads back.
// Pushed as a page that returns nothing.
class RecoveryScreen : public kit::Page {
    Q_OBJECT
public:
    explicit RecoveryScreen(QWidget* parent = nullptr);

private:
    void _applyTexts();

    QLabel* _heading;
    kit::ClampedLabel* _body;
    kit::Button* _back;
};

} // namespace zuno
