/*
 * Draws the home screen's bottom navigation and runs the four tabs behind it, all addressed by one
 * index from 0 to 3. Clicks, arrow steps, shortcuts and the back request end in selectTab, which
 * stores the index, has tabScreen build the screen if needed, switches the stack and then calls
 * _refreshNav. _refreshNav derives labels, checks and badges from the session and the stored
 * index, and also runs when the session or the language changes. The link coroutines at the end
 * hand their work to Routes, above whatever page is in front.
 */
#include "screens/home/home_shell.h"

#include "core/logging.h"
#include "kit/focus_marks.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_sign_in.h"
#include "models/chat_list_model.h"
#include "screens/front_page.h"
#include "screens/home/chat_list_screen.h"
#include "screens/routes.h"
#include "kit/snack_bar.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/list_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Used for both the bar's fixed height and the buttons' size hint, and paintEvent's offsets fill
// it: pill from 8 to 38, label from 42 to 60.
constexpr int kNavHeight = 64;

// A row's position is its tab index, so the order must agree with tabLabels, the stack and the
// contacts, calls, chats and settings constants. The key becomes the button's object name.
struct Destination {
    const char* key;
    const char* icon;
    const char* selectedIcon;
};
// Material's regular set has no outlined telephone or gear; the selected one is drawn in the accent.
constexpr std::array<Destination, 4> kDestinations{{
    {"homeNavContacts", "people_outline", "people"},
    {"homeNavCalls", "call", "call"},
    {"homeNavChats", "chat_bubble_outline", "chat_bubble"},
    {"homeNavSettings", "settings", "settings"},
}};

} // namespace

// ---- navigation button ----------------------------------------------------------

HomeNavButton::HomeNavButton(QString icon, QString selectedIcon, QWidget* parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _selectedIcon(std::move(selectedIcon)) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes, for the hover pill
}

// An empty badge draws nothing. The text is also the accessible description, because the badge is
// only painted and has no widget of its own.
void HomeNavButton::setBadge(const QString& badge) {
    if (badge == _badge)
        return;
    _badge = badge;
    setAccessibleDescription(badge);
    update();
}

QSize HomeNavButton::sizeHint() const { return {96, kNavHeight}; }

void HomeNavButton::keyPressEvent(QKeyEvent* e) {
    if (kit::clickOnEnter(this, e))
        return;
    // Arrows follow the visual direction. Right gives +1 in a left-to-right layout but -1 in a
    // right-to-left one, where Left gives +1. Arrows with a modifier go to the base class.
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier) {
        const bool forward = (e->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight);
        Q_EMIT stepRequested(forward ? 1 : -1);
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void HomeNavButton::paintEvent(QPaintEvent*) {
    const kit::Theme& t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF r = rect();
    // The selected destination sits on a pill behind its icon.
    const QRectF pill(r.center().x() - 32, 8, 64, 30);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(kit::ColorRole::secondaryContainer));
        p.drawRoundedRect(pill, 15, 15);
    } else if (underMouse()) {
        QColor hover = t.color(kit::ColorRole::onSurface);
        hover.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(pill, 15, 15);
    }
    const QColor iconColor =
        on ? t.color(kit::ColorRole::onSecondaryContainer) : t.color(kit::ColorRole::onSurfaceVariant);
    const int size = 24;
    const QPixmap pm = kit::iconPixmap(on ? _selectedIcon : _icon, iconColor, size, devicePixelRatioF());
    // The pill's centre is at y 23, so the 24-pixel icon starts at y 11. The target box is in
    // logical pixels while pm.rect() covers the pixmap's own, so the icon keeps its size at any
    // pixel ratio.
    const QRectF iconBox(pill.center().x() - size / 2.0, pill.center().y() - size / 2.0, size, size);
    p.drawPixmap(iconBox, pm, pm.rect());

    if (!_badge.isEmpty()) {
        QFont font = t.font(kit::TextStyle::labelSmall);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF fm(font);
        const qreal h = 16;
        // Never narrower than it is high: a digit 6 wide would give 14 and is raised to 16, a
        // circle, while text 20 wide gives a pill of 28.
        const qreal w = std::max(h, fm.horizontalAdvance(_badge) + 8);
        const QRectF badge(iconBox.center().x() + 4, iconBox.top() - 4, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(kit::ColorRole::error));
        p.drawRoundedRect(badge, h / 2, h / 2);
        p.setFont(font);
        p.setPen(t.color(kit::ColorRole::onError));
        p.drawText(badge, Qt::AlignCenter, _badge);
    }

    QFont label = t.font(kit::TextStyle::labelMedium);
    label.setWeight(on ? QFont::DemiBold : QFont::Medium);
    p.setFont(label);
    p.setPen(on ? t.textColor(kit::ColorRole::onSurface) : t.textColor(kit::ColorRole::onSurfaceVariant));
    const QRectF labelBox(r.left() + 2, pill.bottom() + 4, r.width() - 4, r.bottom() - pill.bottom() - 8);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(label).elidedText(text(), Qt::ElideRight, labelBox.width()));

    // The ring lies 3 pixels outside the pill, hence radius 18 around the pill's 15.
    if (kit::FocusMarks::shown(this))
        kit::paintFocusRing(p, pill.adjusted(-3, -3, 3, 3), 18, t.color(kit::ColorRole::primary));
}

// ---- the shell ------------------------------------------------------------------

HomeShell::HomeShell(ZunoSession& session, Pages pages, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("homeShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The chat list is built now, the other tab screens when first wanted (the start
    // paints the chat list without them); once built each is kept, with its state.
    _stack = new QStackedWidget;
    _stack->setObjectName(QStringLiteral("homeTabs"));
    _chatList = new ChatListScreen(session);
    Q_ASSERT(pages.contacts && pages.calls && pages.settings);
    // A non-null entry in _unbuilt means that the stack still holds a placeholder at that index.
    // The chats entry is left unset, since its screen already exists.
    _unbuilt[contacts] = std::move(pages.contacts);
    _unbuilt[calls] = std::move(pages.calls);
    _unbuilt[settings] = std::move(pages.settings);
    // Empty placeholders keep stack positions equal to tab indexes before the real screens exist.
    for (int i = 0; i < 4; ++i)
        _stack->addWidget(i == chats ? _chatList : new QWidget);
    column->addWidget(_stack, 1);

    _nav = new QWidget;
    _nav->setObjectName(QStringLiteral("homeNav"));
    _nav->setFixedHeight(kNavHeight);
    _nav->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(_nav);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        const Destination& d = kDestinations[size_t(i)];
        auto* button = new HomeNavButton(QString::fromLatin1(d.icon), QString::fromLatin1(d.selectedIcon));
        button->setObjectName(QString::fromLatin1(d.key));
        row->addWidget(button);
        _buttons[size_t(i)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, i] { selectTab(i); });
        connect(button, &HomeNavButton::stepRequested, this, [this, i](int step) {
            // Wraps at both ends: from 0 a step of -1 gives (0 - 1 + 4) % 4 = 3, and from 3 a step
            // of +1 gives 0. Adding 4 keeps the left operand from going negative.
            const int next = (i + step + 4) % 4;
            _buttons[size_t(next)]->setFocus(Qt::TabFocusReason);
            selectTab(next);
        });
        // Ctrl+1 … Ctrl+4 pick a destination from anywhere in the shell.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        // Fires only while the focus is in the shell or one of its children, not elsewhere in the
        // same window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] { selectTab(i); });
    }
    column->addWidget(_nav);

    connect(&session, &ZunoSession::changed, this, &HomeShell::_refreshNav);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &HomeShell::_refreshNav);
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] {
        QPalette pal = _nav->palette();
        pal.setColor(QPalette::Window, kit::theme().color(kit::ColorRole::surfaceContainer));
        _nav->setPalette(pal);
        for (HomeNavButton* button : _buttons)
            button->update(); // painted in the theme's colours
    });
    // The handler above runs only on a later theme change, so the first colour is set here.
    QPalette pal = _nav->palette();
    pal.setColor(QPalette::Window, kit::theme().color(kit::ColorRole::surfaceContainer));
    _nav->setPalette(pal);
    _stack->setCurrentIndex(_selected);
    _refreshNav();
}

HomeShell::~HomeShell() = default;

QStringList HomeShell::tabLabels() const {
    return {L::navContacts(), L::navCalls(), L::navChats(), L::navSettings()};
}

int HomeShell::totalUnread() const { return _session.unreadInChatList(); }

// Builds the screen on first request and returns the same widget afterwards; an index out of range
// gives null. Use builtTabScreen to look without building.
QWidget* HomeShell::tabScreen(int index) {
    if (index < 0 || index > 3)
        return nullptr;
    // The factory is taken out before it runs, so a nested call for the same index cannot build a
    // second screen.
    if (auto make = std::exchange(_unbuilt[size_t(index)], nullptr)) {
        QWidget* stand = _stack->widget(index);
        const bool current = _stack->currentIndex() == index;
        // Inserting pushes the placeholder to index + 1, and removing it brings the later tabs
        // back to their own indexes. removeWidget does not delete, so the placeholder is deleted
        // by hand.
        _stack->insertWidget(index, make());
        _stack->removeWidget(stand);
        delete stand;
        // Removing the current placeholder makes the stack pick another page, so the new screen
        // has to be made current again.
        if (current)
            _stack->setCurrentIndex(index);
        Q_EMIT tabScreenBuilt(index);
    }
    return _stack->widget(index);
}

QWidget* HomeShell::builtTabScreen(int index) const {
    if (index < 0 || index > 3 || _unbuilt[size_t(index)])
        return nullptr;
    return _stack->widget(index);
}

void HomeShell::_refreshNav() {
    const QStringList labels = tabLabels();
    const int unread = totalUnread();
    const int missed = _session.missedCallsCount();
    // On every change notification: a button repaints only when what it shows changed
    // (its text, check and badge each repaint it themselves).
    for (int i = 0; i < 4; ++i) {
        HomeNavButton* button = _buttons[size_t(i)];
        if (button->text() != labels[i]) {
            button->setText(labels[i]);
            button->setAccessibleName(labels[i]);
        }
        // A click toggles a checkable button by itself, so clicking the selected tab would uncheck
        // it. Setting the check from _selected puts it back.
        button->setChecked(i == _selected);
        // Stays empty when the count is zero, which removes an earlier badge.
        QString badge;
        if (i == calls && missed > 0)
            badge = QString::number(missed);
        else if (i == chats && unread > 0)
            badge = countBadge(unread);
        button->setBadge(badge);
    }
}

void HomeShell::selectTab(int index) {
    if (index < 0 || index > 3)
        return;
    // Picking the calls tab again while it is open reloads the history. The test must come before
    // _selected is overwritten, or every switch to calls would count as a repeat.
    if (index == calls && _selected == calls)
        _reloadCallHistory(); // not awaited: the calls screen shows what the session caches
    const bool changed = index != _selected;
    _selected = index;
    tabScreen(index);
    _stack->setCurrentIndex(index);
    // Comes before _refreshNav, which reads the missed count again for the badge.
    if (index == calls)
        _session.markMissedCallsSeen();
    // Needed even when the tab is unchanged, to restore the check that the click toggled.
    _refreshNav();
    if (changed)
        Q_EMIT selectedTabChanged(index);
}

QCoro::Task<> HomeShell::_reloadCallHistory() {
    try {
        co_await _session.callHistory();
    } catch (const std::exception&) {
        // A failed background reload is left for the next one.
    }
}

// The links' entry points: the shell receives them, wherever the user is; what
// they open goes over the page in front, and they wait for nothing once the
// window has gone.
QCoro::Task<> HomeShell::openProfileByUsername(QString username) {
    if (!window()->isVisible())
        co_return;
    Routes* routes = Routes::of(this);
    if (!routes)
        co_return;
    // The operation shows its own failures.
    auto lookup = routes->openProfileByUsername(frontPage(this), std::move(username));
    // Nothing after this touches the shell, so it needs no life check, unlike confirmQrLogin.
    co_await std::move(lookup);
}

QCoro::Task<> HomeShell::confirmQrLogin(QString token) {
    if (token.isEmpty() || !window()->isVisible())
        co_return;
    // Looked up before the wait and held weakly, so it can be tested afterwards without going
    // through the shell, which may be gone by then.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    Routes* routes = Routes::of(this);
    if (!routes)
        co_return;
    const auto alive = _life.watch();
    try {
        auto confirming = routes->confirmQrLogin(frontPage(this), std::move(token));
        const bool confirmed = co_await std::move(confirming);
        // The order matters: alive is tested before window(), which would otherwise be called on a
        // destroyed shell. An unconfirmed login posts nothing.
        if (confirmed && alive && snacks && window()->isVisible())
            snacks->post(L::hubQrConfirmed());
    } catch (...) {
        // Uses only the weak pointer and no member, so a failure can still be reported after the
        // shell is destroyed.
        if (snacks)
            snacks->post(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> HomeShell::offerEmojiSet(QString token) {
    if (token.isEmpty() || !window()->isVisible())
        co_return;
    Routes* routes = Routes::of(this);
    if (!routes)
        co_return;
    auto offer = routes->offerEmojiSetInstall(frontPage(this), std::move(token));
    co_await std::move(offer);
}

// Returns true when chats is already selected and nothing was done here, false when the request
// was used up by going back to chats.
bool HomeShell::requestBack() {
    if (_selected == chats)
        return true;
    selectTab(chats);
    return false;
}

} // namespace zuno
