/*
 * Builds the appearance page's controls and keeps them in step with two controllers, one for the
 * theme and its schedule, one for the look of chats and accents. A control writes to a controller,
 * and the controller's changed signal runs _sync, which copies the current settings back into the
 * controls. _build makes a fresh list at the start and after a language change, and ends with
 * _sync to fill it. Changes made during a drag go through updateLive, finished ones through
 * update. The pickers and the reset question are coroutines that check, after their wait, whether
 * the page still exists.
 */
#include "screens/settings/appearance_page.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_sign_in.h"
#include "models/appearance_controller.h"
#include "models/theme_controller.h"
#include "screens/compose/poll_create_widgets.h"
#include "screens/settings/appearance_dialogs.h"
#include "screens/settings/chat_background_editor.h"
#include "screens/settings/color_swatch.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zuno {

namespace {

// The sliders count whole steps while the settings hold real values; the helpers below convert
// both ways. Ten steps of 2 from 6 end at 26.
constexpr int kRadiusMin = 6, kRadiusStep = 2, kRadiusSteps = 10;  // 6 to 26
constexpr qreal kScaleMin = 0.85, kScaleStep = 0.05;
constexpr int kScaleSteps = 9; // 85 % to 130 %
constexpr quint32 kOwnBubbleStart = 0xFFEFFDDEu;

qreal radiusOfStep(int step) { return kRadiusMin + kRadiusStep * step; }
// Rounds to the nearest step and clamps values outside the range. A radius of 17 gives 5.5, which
// rounds to step 6 and so stands at 18; a radius of 40 stands at the last step.
int stepOfRadius(qreal r) { return std::clamp(int(std::lround((r - kRadiusMin) / kRadiusStep)), 0, kRadiusSteps); }
qreal scaleOfStep(int step) { return kScaleMin + kScaleStep * step; }
// A scale of 1.0 is 0.15 above the minimum, which is step 3. Rounding, not truncation, absorbs the
// small error of dividing by 0.05.
int stepOfScale(qreal s) { return std::clamp(int(std::lround((s - kScaleMin) / kScaleStep)), 0, kScaleSteps); }
QString radiusText(qreal r) { return QString::number(std::lround(r)); }
QString scaleText(qreal s) { return QString::number(std::lround(s * 100)) + QStringLiteral(" %"); }

// Compares the rgba values because QColor's own == also compares the colour model. A colour from
// the picker is built from HSL and would differ from an equal preset given in RGB.
bool isPreset(const QColor& c) {
    const auto presets = AppearanceController::accentPresets();
    return std::any_of(presets.begin(), presets.end(), [&](const auto& p) { return p.second.rgba() == c.rgba(); });
}

// The label starts empty; _sync writes its text.
QLabel* trailingText(QWidget* parent, const QString& name) {
    auto* label = kit::makeLabel(QString(), kit::TextStyle::bodyLarge, kit::ColorRole::onSurfaceVariant, parent);
    label->setObjectName(name);
    return label;
}

// A settings row with a slider under it, padded like the row.
QWidget* withSlider(SettingsItem* row, kit::Slider* slider) {
    // The row and the slider become children of the box through its layouts, so they go with it.
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 4);
    v->setSpacing(0);
    v->addWidget(row);
    auto* pad = new QHBoxLayout;
    pad->setContentsMargins(4, 0, 4, 0); // the track's ends under the row's edges
    pad->addWidget(slider);
    v->addLayout(pad);
    return box;
}

} // namespace

AppearancePage::AppearancePage(ThemeController& theme, QWidget* parent)
    : kit::Page(L::appearance(), parent), _theme(theme), _look(AppearanceController::I()) {
    setObjectName(QStringLiteral("appearancePage"));
    // Runs before the signals are connected, so _sync finds its controls in place whenever a
    // controller reports a change.
    _build();
    connect(&_theme, &ThemeController::changed, this, &AppearancePage::_sync);
    connect(&_look, &AppearanceController::changed, this, &AppearancePage::_sync);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        appBar()->setTitle(L::appearance());
        // Never under a thumb being dragged: the texts follow at its release.
        if (_dragging)
            _rebuildWhenIdle = true;
        else
            _build();
    });
}

AppearancePage::~AppearancePage() = default;

void AppearancePage::_build() {
    // These pointers belong to the list that is about to be replaced. _accentCard appends the new
    // swatches, and _sync matches them to the presets by index, so old entries left in front would
    // shift the match and dangle.
    _presets.clear();
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("appearanceList"));
    list->column()->setSpacing(8);
    list->addChild(_themeGroup());
    list->addChild(new SettingsSectionLabel(L::accentSection()));
    list->addChild(_accentCard());
    list->addChild(new SettingsSectionLabel(L::chatsSection()));
    list->addChild(_backgroundCard());
    // Has to come before _textScaleGroup: it also creates _scale and _scaleText, which that group
    // merely places.
    list->addChild(_bubblesGroup());
    list->addChild(_textScaleGroup());
    list->addChild(new SettingsNote(L::systemFontNote()));
    list->addChild(_extraGroup());
    // The body is set nowhere else in this class, so an existing one is a SettingsListView from an
    // earlier build and the cast below holds. On the first build there is none and no place to
    // restore.
    if (QWidget* old = body()) {
        // Keep the place in the list across a rebuild.
        const int at = static_cast<SettingsListView*>(old)->verticalScrollBar()->value();
        old->hide();
        setBody(list);
        // Set after the new list has become the body, with the value read from the old list before
        // it was replaced.
        list->verticalScrollBar()->setValue(at);
    } else {
        setBody(list);
    }
    // The new controls hold no settings yet; this fills in their texts, checks and positions.
    _sync();
}

QWidget* AppearancePage::_themeGroup() {
    _modes = new QButtonGroup(this);
    QList<QWidget*> modes;
    const std::pair<ThemeMode, QString> choices[] = {
        {ThemeMode::system, L::themeSystem()}, {ThemeMode::light, L::themeLight()}, {ThemeMode::dark, L::themeDark()}};
    for (const auto& [mode, title] : choices) {
        auto* row = new kit::RadioRow(title);
        row->setObjectName(QStringLiteral("appearanceTheme_") + themeModeName(mode));
        row->setCheckable(true);
        // The mode's number is the button's id, so the click handler and _sync can convert between
        // mode and button without a table.
        _modes->addButton(row, int(mode));
        modes << row;
    }
    // idClicked comes from a user's click, not from setChecked, so the check that _sync makes does
    // not set the theme again.
    connect(_modes, &QButtonGroup::idClicked, this, [this](int id) { _theme.set(ThemeMode(id)); });

    // The switch and its two times are one row of the card, so the times
    // come and go with their dividers.
    auto* scheduleBlock = new QWidget;
    auto* block = new QVBoxLayout(scheduleBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    _schedule = new PollSwitchRow(scheduleBlock);
    _schedule->setObjectName(QStringLiteral("appearanceSchedule"));
    connect(_schedule, &PollSwitchRow::toggled, this, [this](bool on) { _theme.setSchedule(on); });
    block->addWidget(_schedule);

    // One container for both times and their dividers, so _sync shows or hides them with a single
    // call when the schedule is switched.
    _scheduleTimes = new QWidget(scheduleBlock);
    block->addWidget(_scheduleTimes);
    modes << scheduleBlock;
    auto* times = new QVBoxLayout(_scheduleTimes);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(0);
    _fromText = trailingText(_scheduleTimes, QStringLiteral("appearanceFromTime"));
    _from = new SettingsItem(QStringLiteral("dark_mode"), L::darkFrom(),
                             {.onTap = [this] { pickScheduleTime(true); }, .trailing = _fromText});
    _from->setObjectName(QStringLiteral("appearanceFrom"));
    _toText = trailingText(_scheduleTimes, QStringLiteral("appearanceToTime"));
    _to = new SettingsItem(QStringLiteral("light_mode"), L::darkTo(),
                           {.onTap = [this] { pickScheduleTime(false); }, .trailing = _toText});
    _to->setObjectName(QStringLiteral("appearanceTo"));
    times->addWidget(new SettingsRowDivider);
    times->addWidget(_from);
    times->addWidget(new SettingsRowDivider);
    times->addWidget(_to);

    auto* group = new SettingsGroup(L::themeSection(), modes);
    group->setObjectName(QStringLiteral("appearanceThemeGroup"));
    _modes->setParent(group); // goes with the rows at a rebuild
    return group;
}

QWidget* AppearancePage::_accentCard() {
    auto* swatchBox = new QWidget;
    auto* pad = new QVBoxLayout(swatchBox);
    pad->setContentsMargins(16, 12, 16, 12);
    auto* wrapBox = new QWidget(swatchBox);
    auto* wrap = new PollWrapLayout(wrapBox, 12);
    // Numbers the object names in preset order, the same order in which the swatches enter
    // _presets.
    int i = 0;
    for (const auto& [name, color] : AppearanceController::accentPresets()) {
        auto* s = new ColorSwatch(color, 40, ColorSwatch::Mark::ringAndCheck, wrapBox);
        s->setObjectName(QStringLiteral("appearanceAccent") + QString::number(i++));
        s->setToolTip(name);
        s->setAccessibleName(name);
        // The colour is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(s, &QAbstractButton::clicked, this, [this, c = color] {
            _look.update([c](AppearanceSettings& a) { a.accent = c; });
        });
        wrap->addWidget(s);
        _presets.push_back(s);
    }
    pad->addWidget(wrapBox);

    // Shows the accent in use, preset or not; _sync marks it when no preset matches.
    _customAccent = new ColorSwatch(_look.accent(), 40, ColorSwatch::Mark::ringAndCheck);
    _customAccent->setObjectName(QStringLiteral("appearanceCustomAccent"));
    _customAccent->setToolTip(L::customColor());
    _customAccent->setAccessibleName(L::customColor());
    connect(_customAccent, &QAbstractButton::clicked, this, [this] { pickCustomAccent(); });
    auto* custom = new SettingsItem(QStringLiteral("colorize"), L::customColor(), {.trailing = _customAccent});
    custom->setObjectName(QStringLiteral("appearanceCustomRow"));

    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (QWidget* w : settingsRows({swatchBox, custom}))
        v->addWidget(w);
    auto* card = new SettingsCard(column);
    card->setObjectName(QStringLiteral("appearanceAccentCard"));
    return card;
}

QWidget* AppearancePage::_backgroundCard() {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 12, 0, 8);
    v->setSpacing(8);
    auto* note = kit::makeLabel(L::previewNote(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, column);
    note->setWordWrap(true);
    note->setContentsMargins(16, 0, 16, 0);
    v->addWidget(note);
    _editor = new ChatBackgroundEditor(column);
    // The editor says whether a change is still under way. Live ones go through updateLive, the
    // same route as a slider being dragged, and the final one through update. The background is
    // captured by value, so the change does not depend on the editor's reference.
    connect(_editor, &ChatBackgroundEditor::changed, this, [this](const ChatBackground& bg, bool live) {
        const auto set = [bg](AppearanceSettings& a) { a.bg = bg; };
        if (live)
            _look.updateLive(set);
        else
            _look.update(set);
    });
    v->addWidget(_editor);
    auto* card = new SettingsCard(column);
    card->setObjectName(QStringLiteral("appearanceBackgroundCard"));
    return card;
}

QWidget* AppearancePage::_bubblesGroup() {
    _grouping = new PollSwitchRow;
    _grouping->setObjectName(QStringLiteral("appearanceGrouping"));
    connect(_grouping, &PollSwitchRow::toggled, this, [this](bool on) {
        _look.update([on](AppearanceSettings& a) { a.groupMessages = on; });
    });

    auto* trailing = new QWidget;
    auto* t = new QHBoxLayout(trailing);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(8);
    // Made with no colour; _sync gives it one and shows it when the user has a bubble colour of
    // their own.
    _ownSwatch = new ColorSwatch(QColor(), 32, ColorSwatch::Mark::ringAndCheck, trailing);
    _ownSwatch->setObjectName(QStringLiteral("appearanceOwnBubbleSwatch"));
    _ownSwatch->setToolTip(L::customColor());
    _ownSwatch->setAccessibleName(L::ownBubbleBrand());
    // No confirmation: the brand colour is one tap on Pick away from the old one.
    connect(_ownSwatch, &QAbstractButton::clicked, this, [this] {
        // An empty ownBubble stands for the brand colour, so clearing it is the way back. _sync
        // then hides this swatch, as nothing is left to clear.
        _look.update([](AppearanceSettings& a) { a.ownBubble.reset(); });
    });
    t->addWidget(_ownSwatch);
    auto* pickButton = new kit::Button(kit::ButtonVariant::text, L::pickBtn(), trailing);
    pickButton->setObjectName(QStringLiteral("appearanceOwnBubblePick"));
    connect(pickButton, &QAbstractButton::clicked, this, [this] { pickOwnBubble(); });
    t->addWidget(pickButton);
    _ownBubble = new SettingsItem(QStringLiteral("format_color_fill"), L::ownBubbleColor(),
                                  {.subtitle = L::ownBubbleBrand(), .trailing = trailing});
    _ownBubble->setObjectName(QStringLiteral("appearanceOwnBubble"));

    // Dragging shows live in every chat; one write follows at the release.
    const auto wire = [this](kit::Slider* slider, std::function<void(AppearanceSettings&, int)> set) {
        // The flag lets a language change know that a rebuild would take the slider away from
        // under the pointer.
        connect(slider, &QAbstractSlider::sliderPressed, this, [this] { _dragging = true; });
        connect(slider, &QAbstractSlider::valueChanged, this, [this, slider, set](int step) {
            const auto change = [set, step](AppearanceSettings& a) { set(a, step); };
            // The arrow keys and the wheel move the slider without holding it down. No release
            // follows such a change, so it has to go through update at once.
            if (slider->isSliderDown())
                _look.updateLive(change);
            else
                _look.update(change);
        });
        // The live changes of the drag are stored here. The flag falls first, so a language change
        // from here on rebuilds directly again.
        connect(slider, &QAbstractSlider::sliderReleased, this, [this] {
            _dragging = false;
            _look.save();
            // Makes up for a rebuild put off during the drag; exchange clears the request so that
            // it runs once. It is queued because _build replaces the very slider whose signal is
            // still being handled.
            if (std::exchange(_rebuildWhenIdle, false))
                QMetaObject::invokeMethod(this, &AppearancePage::_build, Qt::QueuedConnection);
        });
    };
    // Has no parent until the row below takes it as its trailing widget.
    _radiusText = trailingText(nullptr, QStringLiteral("appearanceRadiusText"));
    auto* radiusRow = new SettingsItem(QStringLiteral("rounded_corner"), L::bubbleRadius(), {.trailing = _radiusText});
    radiusRow->setObjectName(QStringLiteral("appearanceRadiusRow"));
    _radius = new kit::Slider;
    _radius->setObjectName(QStringLiteral("appearanceRadius"));
    _radius->setRange(0, kRadiusSteps);
    _radius->setTicks(true);
    _radius->setValueLabel([](int step) { return radiusText(radiusOfStep(step)); });
    // The slider passes a step and the setting stores the radius: step 5 writes 16.
    wire(_radius, [](AppearanceSettings& a, int step) { a.bubbleRadius = radiusOfStep(step); });

    auto* group = new SettingsGroup(L::bubblesSection(), {_grouping, _ownBubble, withSlider(radiusRow, _radius)});
    group->setObjectName(QStringLiteral("appearanceBubblesGroup"));

    // Made here because the scale slider needs the wiring above, which is local to this method.
    // Both widgets stay without a parent until _textScaleGroup puts them in its row, so the two
    // methods must be called as a pair and in this order.
    _scaleText = trailingText(nullptr, QStringLiteral("appearanceScaleText"));
    _scale = new kit::Slider;
    _scale->setObjectName(QStringLiteral("appearanceScale"));
    _scale->setRange(0, kScaleSteps);
    _scale->setTicks(true);
    _scale->setValueLabel([](int step) { return scaleText(scaleOfStep(step)); });
    wire(_scale, [](AppearanceSettings& a, int step) { a.chatTextScale = scaleOfStep(step); });
    return group;
}

QWidget* AppearancePage::_textScaleGroup() {
    // Takes over _scaleText and, two lines on, _scale, both just made by _bubblesGroup for this
    // build.
    auto* row = new SettingsItem(QStringLiteral("format_size"), L::textScale(), {.trailing = _scaleText});
    row->setObjectName(QStringLiteral("appearanceScaleRow"));
    auto* group = new SettingsGroup(L::textScaleSection(), {withSlider(row, _scale)});
    group->setObjectName(QStringLiteral("appearanceTextScaleGroup"));
    return group;
}

QWidget* AppearancePage::_extraGroup() {
    _animations = new PollSwitchRow;
    _animations->setObjectName(QStringLiteral("appearanceAnimations"));
    _animations->setTexts(L::uiAnimations(), L::uiAnimationsSub());
    connect(_animations, &PollSwitchRow::toggled, this, [this](bool on) {
        _look.update([on](AppearanceSettings& a) { a.uiAnimations = on; });
    });
    auto* reset = new SettingsItem(QStringLiteral("restore"), L::resetAppearance(),
                                   {.onTap = [this] { confirmReset(); }, .trailing = new QWidget});
    reset->setObjectName(QStringLiteral("appearanceReset"));
    auto* group = new SettingsGroup(L::extraSection(), {_animations, reset});
    group->setObjectName(QStringLiteral("appearanceExtraGroup"));
    return group;
}

// Copies the state of both controllers into the controls. It runs after each build and on each
// change signal, including the ones a control on this page has caused, so what it sets must not be
// written back as a new change.
void AppearancePage::_sync() {
    const AppearanceSettings& a = _look.settings();
    if (auto* b = _modes->button(int(_theme.mode()))) {
        const QSignalBlocker quiet(_modes);
        b->setChecked(true);
    }
    // The same two times appear in the switch's subtitle and in the rows below it; 1320 and 420
    // give "22:00–07:00".
    const QString range = hoursMinutesText(_theme.fromMinutes()) + QStringLiteral("–") + hoursMinutesText(_theme.toMinutes());
    _schedule->setTexts(L::darkSchedule(), _theme.scheduleOn() ? L::darkScheduleSubOn(range) : L::darkScheduleSubOff());
    _schedule->setChecked(_theme.scheduleOn());
    _scheduleTimes->setVisible(_theme.scheduleOn());
    _fromText->setText(hoursMinutesText(_theme.fromMinutes()));
    _toText->setText(hoursMinutesText(_theme.toMinutes()));

    const auto presets = AppearanceController::accentPresets();
    // Relies on _presets having been filled in the order of accentPresets(); the double bound
    // stops at the shorter of the two.
    for (size_t i = 0; i < _presets.size() && i < presets.size(); ++i)
        _presets[i]->setMarked(presets[i].second.rgba() == a.accent.rgba());
    _customAccent->setColor(a.accent);
    // The opposite of the test above: the custom swatch is marked exactly when no preset has the
    // accent's colour.
    _customAccent->setMarked(!isPreset(a.accent));

    // The editor gets the bubble colour and radius along with the background, so this call is
    // needed when those change too.
    _editor->setValue(a.bg, a.ownBubble, a.bubbleRadius);

    _grouping->setTexts(L::groupMessages(), a.groupMessages ? L::groupMessagesOnSub() : L::groupMessagesOffSub());
    _grouping->setChecked(a.groupMessages);
    // The subtitle and the swatch follow the same optional: a value means the user's own colour,
    // none the brand's.
    _ownBubble->setSubtitle(a.ownBubble ? L::ownBubbleCustom() : L::ownBubbleBrand());
    _ownSwatch->setVisible(a.ownBubble.has_value());
    _ownSwatch->setColor(a.ownBubble.value_or(QColor()));
    _ownSwatch->setMarked(a.ownBubble.has_value());

    // The text shows the stored value, while the slider stands at the nearest step. A stored
    // radius of 17 reads "17" with the slider at 18.
    _radiusText->setText(radiusText(a.bubbleRadius));
    _scaleText->setText(scaleText(a.chatTextScale));
    for (auto [slider, step] : {std::pair{_radius, stepOfRadius(a.bubbleRadius)}, {_scale, stepOfScale(a.chatTextScale)}}) {
        // A live change comes back here during the drag. The held slider is the source of that
        // value and is left to the user's hand; the other one is still set.
        if (slider->isSliderDown())
            continue;
        // Without the blocker, setValue would send valueChanged and the handler would store the
        // rounded step: merely showing a radius of 17 would turn it into 18.
        const QSignalBlocker quiet(slider);
        slider->setValue(step);
    }
    _animations->setChecked(a.uiAnimations);
}

// Starts from the accent in use. The page can be closed while the dialog is open, so self is
// tested before _look is reached; a cancelled picker changes nothing.
QCoro::Task<> AppearancePage::pickCustomAccent() {
    QPointer<AppearancePage> self(this);
    auto picking = showColorPicker(this, _look.accent(), L::theInterfaceColorAppliesToButtons());
    const std::optional<QColor> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    const QColor c = *picked;
    _look.update([c](AppearanceSettings& a) { a.accent = c; });
}

QCoro::Task<> AppearancePage::pickOwnBubble() {
    QPointer<AppearancePage> self(this);
    // With no colour of the user's own, the picker opens on a fixed start colour. That colour is
    // not stored unless the user applies it.
    const QColor start = _look.settings().ownBubble.value_or(QColor::fromRgba(kOwnBubbleStart));
    auto picking = showColorPicker(this, start, L::theColorOfYourMessageBubbles());
    const std::optional<QColor> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    const QColor c = *picked;
    _look.update([c](AppearanceSettings& a) { a.ownBubble = c; });
}

// One method for both ends of the schedule: true picks the start of the dark hours, false their
// end.
QCoro::Task<> AppearancePage::pickScheduleTime(bool start) {
    QPointer<AppearancePage> self(this);
    auto picking = pickTimeOfDay(this, start ? L::darkFrom() : L::darkTo(),
                                 start ? _theme.fromMinutes() : _theme.toMinutes());
    const std::optional<int> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    // The other end is read after the wait, so a change made meanwhile is kept. Passing true
    // leaves the schedule switched on with the new time.
    if (start)
        _theme.setSchedule(true, *picked, _theme.toMinutes());
    else
        _theme.setSchedule(true, _theme.fromMinutes(), *picked);
}

// The settings of this page are split between two controllers, so a full reset has to reach both.
// Nothing is touched unless the user confirmed and the page still exists.
QCoro::Task<> AppearancePage::confirmReset() {
    QPointer<AppearancePage> self(this);
    auto asking = showConfirmDialog(this, L::reset(), L::resetAppearanceConfirm(),
                                    {.content = L::resetAppearanceBody(), .objectName = QStringLiteral("appearanceResetDialog")});
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    _theme.resetToDefaults();
    _look.resetToDefaults();
}

// The page is created once a navigator is found, so the early return leaves nothing to delete. The
// page works on the given controller by reference, and that controller must outlive it.
QCoro::Task<> openAppearancePage(QWidget* context, ThemeController& theme) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "appearance: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new AppearancePage(theme));
}

} // namespace zuno
