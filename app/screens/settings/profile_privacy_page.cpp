/*
 * Edits the profile's hiding flags as four switches over one bit mask and sends them only on save.
 * load() splits the account's mask into _values, setValue() changes one of them, editedMask()
 * joins them again, and save() sends the result and makes it the new _baseline; _refresh()
 * repaints the controls from these fields. The back button and Escape both lead to requestBack(),
 * which asks before leaving when dirty() is true.
 */
#include "screens/settings/profile_privacy_page.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// The texts and name of one switch row. The row takes objectName as it is and its toggle adds
// "Switch", for example profPrivHideBioSwitch.
struct SwitchText {
    QString icon;
    QString title;
    QString subtitle;
    const char* objectName;
};

// The order must match that of bits, because one index picks the text, the value and the bit. With
// two entries exchanged, a switch would change the flag described by the other.
std::array<SwitchText, 4> switchTexts() {
    return {{{QStringLiteral("hide_image"), L::profPrivHideAvatar(), L::profPrivHideAvatarSub(), "profPrivHideAvatar"},
             {QStringLiteral("person_off"), L::profPrivHideName(), L::profPrivHideNameSub(), "profPrivHideName"},
             {QStringLiteral("speaker_notes_off"), L::profPrivHideBio(), L::profPrivHideBioSub(), "profPrivHideBio"},
             {QStringLiteral("search_off"), L::profPrivHideFromSearch(), L::profPrivHideFromSearchSub(),
              "profPrivHideFromSearch"}}};
}

// Shared by the intro, the not-loaded text and the error line, which differ only in text, color
// and object name.
kit::ClampedLabel* textLine(const QString& text, ColorRole role, const QString& objectName) {
    auto* label = new kit::ClampedLabel(text, 0);
    label->setObjectName(objectName);
    kit::setTextStyle(label, TextStyle::bodyMedium);
    kit::setTextColor(label, role);
    return label;
}

} // namespace

SettingsProfilePrivacyScreen::SettingsProfilePrivacyScreen(ZunoSession& session, QWidget* parent)
    : kit::Page(L::profPrivTitle(), parent), _session(session) {
    setObjectName(QStringLiteral("profilePrivacyPage"));
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("profilePrivacyList"));
    list->column()->setSpacing(12);

    auto* intro = textLine(L::profPrivNote(), ColorRole::onSurfaceVariant, QStringLiteral("profPrivNote"));
    intro->setContentsMargins(16, 8, 16, 0);
    list->addChild(intro);

    _notLoadedLine = new QWidget;
    _notLoadedLine->setObjectName(QStringLiteral("profPrivNotLoaded"));
    auto* notLoadedRow = new QHBoxLayout(_notLoadedLine);
    notLoadedRow->setContentsMargins(16, 0, 8, 0);
    notLoadedRow->setSpacing(8);
    notLoadedRow->addWidget(textLine(L::profPrivNotLoaded(), ColorRole::error, QStringLiteral("profPrivNotLoadedText")),
                            1);
    auto* retry = new kit::Button(kit::ButtonVariant::text, L::retry());
    retry->setObjectName(QStringLiteral("profPrivRetry"));
    retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(retry, &QPushButton::clicked, this, &SettingsProfilePrivacyScreen::load);
    notLoadedRow->addWidget(retry, 0, Qt::AlignVCenter);
    list->addChild(_notLoadedLine);

    _errorLine = textLine(QString(), ColorRole::error, QStringLiteral("profPrivError"));
    _errorLine->setContentsMargins(16, 0, 16, 0);
    list->addChild(_errorLine);

    QList<QWidget*> rows;
    const auto texts = switchTexts();
    for (int i = 0; i < int(bits.size()); ++i) {
        auto* toggle = new kit::Switch;
        toggle->setObjectName(QString::fromLatin1(texts[i].objectName) + QStringLiteral("Switch"));
        // Uses clicked and not toggled: _refresh() calls setChecked, which would otherwise come
        // back into setValue() as if the user had edited.
        connect(toggle, &QAbstractButton::clicked, this, [this, i](bool on) { setValue(i, on); });
        auto* row = new SettingsItem(texts[i].icon, texts[i].title,
                                     {.subtitle = texts[i].subtitle,
                                      .onTap = [toggle] {
                                          // A tap anywhere on the row acts as a tap on the switch:
                                          // click() flips it and emits clicked, so setValue() is
                                          // reached by the same path.
                                          if (toggle->isEnabled())
                                              toggle->click();
                                      },
                                      .trailing = toggle});
        row->setObjectName(QString::fromLatin1(texts[i].objectName));
        _switches[i] = toggle;
        _rows[i] = row;
        rows << row;
    }
    auto* body = new QWidget;
    auto* card = new QVBoxLayout(body);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    for (QWidget* row : settingsRows(rows))
        card->addWidget(row);
    list->addChild(new SettingsCard(body));

    _save = new kit::Button(kit::ButtonVariant::filled, L::save());
    _save->setObjectName(QStringLiteral("profPrivSave"));
    _save->setFixedHeight(48);
    connect(_save, &QPushButton::clicked, this, [this] { save(); }); // not awaited: it ends with a snack bar or the error line
    list->addChild(new SettingsActions({_save}));
    setBody(list);

    // Back goes through the guard: the page's own handler instead of the bar's plain pop.
    disconnect(appBar(), &kit::AppBar::backRequested, this, nullptr);
    connect(appBar(), &kit::AppBar::backRequested, this, &SettingsProfilePrivacyScreen::requestBack);
    // Comes last because it ends in _refresh(), which uses the lines, switches, rows and save
    // button made above.
    load();
}

// The single way out for the back button and Escape. With unsaved edits the page stays and the
// dialog decides; otherwise it is popped at once.
void SettingsProfilePrivacyScreen::requestBack() {
    if (dirty()) {
        askToLeave(); // not awaited: it closes the page itself when confirmed
        return;
    }
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

// The navigator is looked up when the page is shown, because the page is constructed before it is
// pushed and has none to find at that point. If it is later shown under another navigator, the
// filter moves there.
void SettingsProfilePrivacyScreen::showEvent(QShowEvent* e) {
    kit::Page::showEvent(e);
    // The navigator pops its top page on Escape, whether the key came to it or
    // up from the page: the guard sees the key first.
    if (auto* nav = kit::Navigator::of(this); nav && nav != _watched) {
        if (_watched)
            _watched->removeEventFilter(this);
        _watched = nav;
        nav->installEventFilter(this);
    }
}

// Takes Escape only while this page is the current one, leaving the key alone when another page
// lies on top. Returning true stops the event, so the navigator doesn't also pop the page behind
// the question.
bool SettingsProfilePrivacyScreen::eventFilter(QObject* watched, QEvent* e) {
    // The type first: while the navigator is being destroyed its child events
    // come here, and it is no longer a Navigator to compare with.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && watched == _watched
        && _watched->isCurrent(this)) {
        requestBack();
        return true;
    }
    return kit::Page::eventFilter(watched, e);
}

// An empty value means the flag was never read from the account, so there is nothing to edit. A
// real edit also removes the message of an earlier failed save.
void SettingsProfilePrivacyScreen::setValue(int index, bool on) {
    if (!_values[index])
        return;
    _values[index] = on;
    _error.reset();
    _refresh();
}

// Joins the switches into one mask: with only the first and third on, the result is bits[0] |
// bits[2]. An unknown value counts as off here, which is why _canSave() requires all of them to be
// known.
quint32 SettingsProfilePrivacyScreen::editedMask() const {
    quint32 mask = 0;
    for (int i = 0; i < int(bits.size()); ++i)
        if (_values[i].value_or(false))
            mask |= bits[i];
    return mask;
}

// Both conditions are needed: a later load() that finds no account leaves the old values in place,
// and then only _notLoaded keeps saving disabled. Unchanged settings don't disable it.
bool SettingsProfilePrivacyScreen::_canSave() const {
    return !_notLoaded && std::all_of(_values.begin(), _values.end(), [](const auto& v) { return v.has_value(); });
}

// Reads the account the session already holds and sends no request, so a retry succeeds only once
// the session has it. When found, its mask replaces any edits: each value is true if its bit is
// set in _baseline. When missing, the values stay as they were.
void SettingsProfilePrivacyScreen::load() {
    const auto& account = _session.account();
    if (account) {
        _notLoaded = false;
        _baseline = account->privacy();
        for (int i = 0; i < int(bits.size()); ++i)
            _values[i] = (_baseline & bits[i]) != 0;
    } else {
        _notLoaded = true;
    }
    _refresh();
}

QCoro::Task<> SettingsProfilePrivacyScreen::save() {
    const auto alive = _life.watch();
    // Fixed before the wait, since the switches stay usable meanwhile. _baseline later gets this
    // mask, the one really sent, and not an edit made during the request.
    const quint32 mask = editedMask();
    try {
        auto saving = _session.setProfilePrivacy(mask);
        co_await std::move(saving);
    } catch (...) {
        // The page may have been destroyed while the request ran, so no member may be touched
        // until this check has passed; the success path repeats it.
        if (!alive)
            co_return;
        qCInfo(lcScreens) << "profile privacy: not saved";
        // _values and _baseline are left alone, so the edits stay on screen and can be saved
        // again.
        _error = L::profPrivSaveFailed();
        _refresh();
        co_return;
    }
    if (!alive)
        co_return;
    _baseline = mask;
    _refresh();
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(L::profPrivSaved());
}

// Asks once at a time: _asking makes a second back press or Escape return while the dialog is open
// instead of stacking another on it.
QCoro::Task<> SettingsProfilePrivacyScreen::askToLeave() {
    if (_asking)
        co_return;
    _asking = true;
    const auto alive = _life.watch();
    auto asking = showConfirmDialog(this, L::profPrivLeave(), L::profPrivLeaveTitle(),
                                    {.content = L::profPrivLeaveBody(), .objectName = QStringLiteral("profPrivLeaveDialog")});
    const bool leave = co_await std::move(asking);
    if (!alive)
        co_return;
    // Cleared before the answer is examined, so that a user who stays is asked again at the next
    // attempt to leave.
    _asking = false;
    if (!leave)
        co_return;
    // Pops directly and not through requestBack(), which would find the same unsaved edits and ask
    // again.
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

// Repaints everything from the fields. An unknown value shows as off with both its switch and its
// row disabled, so it can't be taken for a setting that was read as off.
void SettingsProfilePrivacyScreen::_refresh() {
    _notLoadedLine->setVisible(_notLoaded);
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    for (int i = 0; i < int(bits.size()); ++i) {
        const bool known = _values[i].has_value();
        _switches[i]->setChecked(_values[i].value_or(false));
        _switches[i]->setEnabled(known);
        _rows[i]->setEnabled(known);
    }
    _save->setEnabled(_canSave());
}

// Without a navigator it logs and completes at once; otherwise the task lasts as long as the push
// it awaits.
QCoro::Task<> openProfilePrivacyPage(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "profile privacy: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new SettingsProfilePrivacyScreen(session));
}

} // namespace zuno
