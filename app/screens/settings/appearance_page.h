#pragma once

#include "kit/app_bar.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <array>
#include <vector>

class QButtonGroup;
class QLabel;
class QWidget;

namespace kit {
class Slider;
}

namespace zuno {

class AppearanceController;
class ChatBackgroundEditor;
class ColorSwatch;
class PollSwitchRow;
class SettingsItem;
class ThemeController;

// Pushes the appearance page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openAppearancePage(QWidget* context, ThemeController& theme);

// The appearance page: theme and dark schedule, accent, the default chat
// background, bubbles, text size and animations. It keeps nothing of its own:
// every control writes to the theme or the appearance controller at once and
// shows what they hold whenever they notify.
class AppearancePage : public kit::Page {
    Q_OBJECT
public:
    explicit AppearancePage(ThemeController& theme, QWidget* parent = nullptr);
    ~AppearancePage() override;

    QCoro::Task<> pickCustomAccent();
    QCoro::Task<> pickOwnBubble();
    QCoro::Task<> pickScheduleTime(bool start);
    QCoro::Task<> confirmReset();

private:
    void _build();
    void _sync();
    QWidget* _themeGroup();
    QWidget* _accentCard();
    QWidget* _backgroundCard();
    QWidget* _bubblesGroup();
    QWidget* _textScaleGroup();
    QWidget* _extraGroup();

    ThemeController& _theme;
    AppearanceController& _look;
    bool _dragging = false;
    bool _rebuildWhenIdle = false;

    QButtonGroup* _modes = nullptr;
    PollSwitchRow* _schedule = nullptr;
    QWidget* _scheduleTimes = nullptr;
    SettingsItem* _from = nullptr;
    SettingsItem* _to = nullptr;
    QLabel* _fromText = nullptr;
    QLabel* _toText = nullptr;
    std::vector<ColorSwatch*> _presets;
    ColorSwatch* _customAccent = nullptr;
    ChatBackgroundEditor* _editor = nullptr;
    PollSwitchRow* _grouping = nullptr;
    SettingsItem* _ownBubble = nullptr;
    ColorSwatch* _ownSwatch = nullptr;
    QLabel* _radiusText = nullptr;
    kit::Slider* _radius = nullptr;
    QLabel* _scaleText = nullptr;
    kit::Slider* _scale = nullptr;
    PollSwitchRow* _animations = nullptr;
};

} // namespace zuno
