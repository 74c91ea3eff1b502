/*
 * Builds the power saving page once and afterwards only repaints it from the shared PowerSaver. A
 * tap on a mode, a threshold chip or an effect switch writes one field through PowerSaver::update,
 * and _refresh reads the settings back into the controls. The constructor stores the widgets in
 * the arrays that _refresh walks, so its own call to _refresh has to come after all of them are
 * filled.
 */
#include "screens/settings/power_page.h"

#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "screens/settings/settings_rows.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Returns a reference to the flag behind an effect, so one mapping serves both the read in
// effectOn and the write in the switch callback: with PowerEffect::blur, assigning to the result
// sets s.blur. The reactionAnimations case leaves the switch and reaches the last return, which
// also gives the function a result on every path.
bool& effectSwitch(PowerSettings& s, PowerEffect effect) {
    switch (effect) {
    case PowerEffect::gifAutoplay: return s.gifAutoplay;
    case PowerEffect::transitions: return s.transitions;
    case PowerEffect::menuAnimations: return s.menuAnimations;
    case PowerEffect::blur: return s.blur;
    case PowerEffect::motion: return s.motion;
    case PowerEffect::reactionAnimations: break;
    }
    return s.reactionAnimations;
}

// The cast only lets const settings go through effectSwitch. The flag is returned as a bool copy,
// so no writable reference to the settings gets out.
bool effectOn(const PowerSettings& s, PowerEffect effect) { return effectSwitch(const_cast<PowerSettings&>(s), effect); }

} // namespace

PowerPage::PowerPage(QWidget* parent) : kit::Page(L::power(), parent) {
    setObjectName(QStringLiteral("powerPage"));
    auto& saver = PowerSaver::I();

    // The order here is the order of the rows on the page and of the entries in _modes. The
    // strings only end up in object names, such as powerMode-auto.
    const std::array<std::pair<PowerMode, QString>, 3> modes{{
        {PowerMode::off, QStringLiteral("off")},
        {PowerMode::always, QStringLiteral("always")},
        {PowerMode::autoByBattery, QStringLiteral("auto")},
    }};
    // The radio rows and the threshold box share this column, which puts the threshold inside the
    // mode card, right under the rows.
    auto* modeBody = new QWidget;
    auto* modeColumn = new QVBoxLayout(modeBody);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(0);
    QList<QWidget*> modeRows;
    for (size_t i = 0; i < modes.size(); ++i) {
        const PowerMode mode = modes[i].first;
        // The row starts without text because _refresh supplies it: the subtitle of the automatic
        // mode changes with the battery, so the texts can't be set once here.
        auto* row = new kit::RadioRow(QString());
        row->setObjectName(QStringLiteral("powerMode-") + modes[i].second);
        // Clicking the chosen row would uncheck it; the refresh after the change puts it back.
        connect(row, &QAbstractButton::clicked, this, [this, mode] {
            PowerSaver::I().update([mode](PowerSettings& s) { s.mode = mode; });
            _refresh();
        });
        _modes[i] = {mode, row};
        modeRows << row;
    }
    for (QWidget* row : settingsRows(modeRows))
        modeColumn->addWidget(row);

    _thresholdBox = new QWidget;
    _thresholdBox->setObjectName(QStringLiteral("powerThreshold"));
    auto* thresholdColumn = new QVBoxLayout(_thresholdBox);
    thresholdColumn->setContentsMargins(16, 4, 16, 12);
    thresholdColumn->setSpacing(8);
    _thresholdLabel = kit::makeLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::onSurface);
    _thresholdLabel->setObjectName(QStringLiteral("powerThresholdText"));
    thresholdColumn->addWidget(_thresholdLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Each value gives the caption, the object name and the number stored on a tap: 15 becomes the
    // chip "15 %", named powerThreshold-15, which writes s.threshold = 15.
    for (size_t i = 0; i < thresholds.size(); ++i) {
        const int value = thresholds[i];
        auto* chip = new kit::Chip(QString::number(value) + QStringLiteral(" %"));
        chip->setObjectName(QStringLiteral("powerThreshold-") + QString::number(value));
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            PowerSaver::I().update([value](PowerSettings& s) { s.threshold = value; });
            // Called directly, as for the modes, so the chips match the stored threshold even when
            // the tapped value was already in use.
            _refresh();
        });
        _chips[i] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    thresholdColumn->addLayout(chips);
    modeColumn->addWidget(_thresholdBox);

    const std::array<std::tuple<PowerEffect, QString, QString, QString>, 6> effects{{
        {PowerEffect::gifAutoplay, QStringLiteral("gif"), L::fxAutoplayGif(), QStringLiteral("gif_box")},
        {PowerEffect::transitions, QStringLiteral("transitions"), L::fxTransitions(), QStringLiteral("animation")},
        {PowerEffect::menuAnimations, QStringLiteral("menus"), L::fxMenus(), QStringLiteral("menu_open")},
        {PowerEffect::blur, QStringLiteral("blur"), L::fxBlur(), QStringLiteral("blur_on")},
        {PowerEffect::motion, QStringLiteral("motion"), L::fxAnimatedBg(), QStringLiteral("wallpaper")},
        {PowerEffect::reactionAnimations, QStringLiteral("reactions"), L::fxReactions(),
         QStringLiteral("add_reaction")},
    }};
    QList<QWidget*> effectRows;
    for (size_t i = 0; i < effects.size(); ++i) {
        const auto& [effect, key, title, icon] = effects[i];
        // A plain copy of the enum value, so the callback holds nothing that refers to the table,
        // which ends with the constructor.
        const PowerEffect which = effect;
        auto* row = makeSwitchRow(icon, title, effectOn(saver.settings(), effect), [which](bool on) {
            PowerSaver::I().update([which, on](PowerSettings& s) { effectSwitch(s, which) = on; });
        });
        row->setObjectName(QStringLiteral("powerEffect-") + key);
        _effects[i] = {effect, row};
        effectRows << row;
    }

    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("powerList"));
    auto* modeGroup = new QWidget;
    auto* modeGroupColumn = new QVBoxLayout(modeGroup);
    modeGroupColumn->setContentsMargins(0, 0, 0, 0);
    modeGroupColumn->setSpacing(0);
    modeGroupColumn->addWidget(new SettingsSectionLabel(L::modeSection()));
    modeGroupColumn->addWidget(new SettingsCard(modeBody));
    list->addChild(modeGroup);
    auto* effectsGroup = new SettingsGroup(L::effectsSection(), effectRows);
    effectsGroup->setObjectName(QStringLiteral("powerEffects"));
    list->addChild(effectsGroup);
    auto* fxNote = new SettingsNote(L::fxNote());
    fxNote->setObjectName(QStringLiteral("powerEffectsNote"));
    list->addChild(fxNote);
    list->addChild(new SettingsSectionLabel(L::criticalSection()));
    auto* critical = new SettingsNote(L::criticalNote(), QMargins(16, 12, 16, 12));
    critical->setObjectName(QStringLiteral("powerCriticalNote"));
    list->addChild(new SettingsCard(critical));
    setBody(list);

    // Settings and the battery's state both arrive here.
    connect(&saver, &PowerSaver::changed, this, &PowerPage::_refresh);
    // The first fill. It dereferences every pointer in _modes, _chips and _effects, which start as
    // null, and gives the radio rows their first texts.
    _refresh();
}

// Sets every control from the stored settings, whatever caused the call. The radio rows and chips
// write on clicked, which Qt doesn't emit for setChecked, so repainting them here never writes
// back to the power saver.
void PowerPage::_refresh() {
    const PowerSaver& saver = PowerSaver::I();
    const PowerSettings& s = saver.settings();
    const bool automatic = s.mode == PowerMode::autoByBattery;
    for (const auto& [mode, row] : _modes) {
        row->setChecked(mode == s.mode);
        switch (mode) {
        case PowerMode::off: row->setTexts(L::modeOff(), {}); break;
        case PowerMode::always: row->setTexts(L::modeAlways(), L::modeAlwaysSub()); break;
        case PowerMode::autoByBattery:
            // While this mode is chosen, the subtitle reports the current battery level and
            // charging state; otherwise it is the general description.
            row->setTexts(L::modeAuto(),
                          automatic ? L::modeAutoNow(saver.batteryLevel(), saver.charging()) : L::modeAutoSub());
            break;
        }
    }
    // The threshold matters to the automatic mode alone. The label and chips below are still
    // updated while hidden, so they are right when the box appears.
    _thresholdBox->setVisible(automatic);
    _thresholdLabel->setText(L::threshold(s.threshold));
    // With a stored threshold of 20 the third chip is checked. A stored value outside the list,
    // say 25, matches no chip, while the label still shows it.
    for (size_t i = 0; i < thresholds.size(); ++i)
        _chips[i]->setChecked(thresholds[i] == s.threshold);
    for (const auto& [effect, row] : _effects)
        setSwitchRow(row, effectOn(s, effect));
}

QCoro::Task<> openPowerPage(QWidget* context) {
    return pushSettingsPage(context, new PowerPage, "power");
}

} // namespace zuno
