/*
 * Shows a call and rebuilds its whole view from the call service's state. Change signals, finished
 * member and contact loads, and slide switches all end in _rebuild, which gets a new widget tree
 * from _build, swaps it for the old one and restores the keyboard focus. The builder methods
 * therefore leave anything that must last, such as the chosen slide or the self view's place, in
 * the screen's fields. Between rebuilds a one-second clock refreshes just the status labels.
 * Sheets over the screen are recognised by comparing the window's overlays with those noted when
 * it was shown.
 */
#include "screens/calls/call_screen.h"

#include "calls/call_service.h"
#include "core/logging.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_session.h"
#include "l10n/texts_shell.h"
#include "screens/calls/call_controls.h"
#include "screens/calls/call_grid_view.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/calls/call_widgets.h"
#include "screens/routes.h"
#include "session/chat_entry.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/call_event_text.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kAvatarRadius = 56;

// Children stacked over one another: fill ones take the whole box, the others
// sit where their alignment puts them.
class StackBox : public QWidget {
public:
    explicit StackBox(QWidget* parent = nullptr) : QWidget(parent) {}
    // An empty alignment is the mark of a filling item, which resizeEvent tests for. Qt puts a
    // newly parented child above its siblings, so the order of the fill and at calls is the
    // stacking order, lowest first.
    QWidget* fill(QWidget* w) {
        w->setParent(this);
        _items.append({w, Qt::Alignment(), QMargins()});
        return w;
    }
    QWidget* at(QWidget* w, Qt::Alignment align, QMargins margins = {}) {
        w->setParent(this);
        _items.append({w, align, margins});
        return w;
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // Positions are worked out on resize alone, so the items have to be added before the box
        // gets its size. One added later would stay unplaced until the next resize.
        for (const Item& item : _items) {
            if (!item.widget)
                continue;
            if (!item.align) {
                item.widget->setGeometry(rect());
                continue;
            }
            const QRect room = rect().marginsRemoved(item.margins);
            QSize size = item.widget->sizeHint().boundedTo(room.size());
            // Justify here means the full width of the room at the hinted height, whatever width
            // the hint asks for.
            if (item.align & Qt::AlignJustify)
                size.setWidth(room.width());
            // QRect's right() and bottom() lie one pixel inside the far edge, hence the + 1 below.
            // In a room that starts at 0 and is 400 wide, a widget 44 wide aligned right starts at
            // 399 + 1 - 44 = 356.
            int x = room.left(), y = room.top();
            if (item.align & Qt::AlignHCenter)
                x = room.left() + (room.width() - size.width()) / 2;
            else if (item.align & Qt::AlignRight)
                x = room.right() + 1 - size.width();
            if (item.align & Qt::AlignVCenter)
                y = room.top() + (room.height() - size.height()) / 2;
            else if (item.align & Qt::AlignBottom)
                y = room.bottom() + 1 - size.height();
            item.widget->setGeometry(x, y, size.width(), size.height());
        }
    }

private:
    struct Item {
        QPointer<QWidget> widget;
        Qt::Alignment align;
        QMargins margins;
    };
    QList<Item> _items;
};

// A rounded pill of one colour.
class Pill : public QWidget {
public:
    explicit Pill(QColor fill) : _fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        // A radius of half the height turns both ends into half circles at any size.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QColor _fill;
};

QWidget* pillBox(const QString& icon, const QString& text, QColor bg, QColor fg, const QString& name) {
    auto* pill = new Pill(bg);
    pill->setObjectName(name);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    if (!icon.isEmpty()) {
        auto* glyph = new kit::IconView(icon, 18, pill);
        glyph->setColor(fg);
        row->addWidget(glyph);
    }
    auto* label = callLabel(text, kit::TextStyle::labelLarge, kit::ColorRole::onPrimary, pill);
    // The style sheet overrides the colour role given above, and the ARGB form of the name keeps
    // the alpha of fg.
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(fg.name(QColor::HexArgb)));
    row->addWidget(label);
    return pill;
}

CallCircleButton* iconButton(const QString& icon, const QString& tip, const QString& name) {
    auto* b = new CallCircleButton(icon, tip, 44);
    b->setObjectName(name);
    b->setColors(Qt::transparent, callColor(kit::ColorRole::onSurface));
    return b;
}

// The picture goes dark with a word on why, while frames do not arrive.
QWidget* frozenVeil() {
    auto* veil = new QWidget;
    veil->setObjectName(QStringLiteral("callFrozenVideo"));
    veil->setAttribute(Qt::WA_StyledBackground);
    // The selector names the veil itself, so the dark fill is not repeated behind the labels and
    // the icon inside it.
    veil->setStyleSheet(QStringLiteral("#callFrozenVideo{background: rgba(0,0,0,140);}"));
    auto* column = new QVBoxLayout(veil);
    column->addStretch(1);
    auto* icon = new kit::IconView(QStringLiteral("sync"), 36, veil);
    icon->setColor(Qt::white);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(callLabel(L::callVideoUnavailable(), kit::TextStyle::titleMedium, kit::ColorRole::onSurface), 0, Qt::AlignHCenter);
    column->addWidget(callLabel(L::callRestoring(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return veil;
}

QLabel* errorLabel(const QString& text) {
    auto* label = callLabel(text, kit::TextStyle::bodyMedium, kit::ColorRole::error);
    label->setObjectName(QStringLiteral("callMediaError"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CallScreen::CallScreen(CallService& calls, ZunoSession& session, QWidget* parent)
    : QWidget(parent), _calls(calls), _session(session) {
    setObjectName(QStringLiteral("callScreen"));
    // The screen has to be able to hold the focus itself: _rebuild falls back to it when no tile
    // can take the focus, and Escape arrives through it.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    // The call keeps its own dark look whatever the app's brightness.
    setPalette(callTheme().palette());
    connect(&_calls, &CallService::changed, this, &CallScreen::_onChange);
    if (_calls.reads().chatId() && _calls.reads().isGroup())
        _loadMembers(*_calls.reads().chatId());
    // Neither load is awaited. The screen is built right away with the names at hand, and each
    // load that succeeds rebuilds it later.
    _loadContacts();
    _onChange();
}

// The flag is cleared first, so that a load still waiting finds it false or gone when it resumes
// and leaves the screen alone.
CallScreen::~CallScreen() {
    *_alive = false;
    _closeOwnSheets();
}

// Any open overlay of the window that was not there when the screen was shown counts as the call's
// own. A screen that is itself the window has none.
QList<QWidget*> CallScreen::_ownSheets() const {
    QList<QWidget*> sheets;
    if (!window() || window() == this)
        return sheets;
    for (QObject* child : window()->children()) {
        auto* overlay = qobject_cast<kit::ModalOverlay*>(child);
        if (!overlay || overlay->isClosed() || _sheetsBefore.contains(QPointer<QWidget>(overlay)))
            continue;
        sheets.append(overlay);
    }
    return sheets;
}

void CallScreen::_closeOwnSheets() {
    // A sheet of the call must not outlive the call screen over the chat.
    for (QWidget* sheet : _ownSheets())
        static_cast<kit::ModalOverlay*>(sheet)->dismiss();
}

void CallScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Taken afresh on each show, so overlays that were already open, such as those of the page
    // below, are not dismissed together with the call.
    _sheetsBefore.clear();
    if (window() && window() != this)
        for (QObject* child : window()->children())
            if (auto* overlay = qobject_cast<kit::ModalOverlay*>(child); overlay && !overlay->isClosed())
                _sheetsBefore.append(overlay);
}

void CallScreen::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The sheets stay open then and close only when the application hides the screen.
    if (!e->spontaneous())
        _closeOwnSheets();
}

QCoro::Task<> CallScreen::_loadMembers(qint64 chatId) {
    // The screen can be destroyed while the load is awaited. After the wait no member may be
    // touched before this weak pointer has shown that the flag still exists and is true.
    std::weak_ptr<bool> alive = _alive;
    try {
        co_await _session.loadMembers(chatId);
    } catch (const std::exception&) {
        co_return; // the names fall back to what the call knows
    }
    if (alive.lock() && *alive.lock())
        _rebuild();
}

QCoro::Task<> CallScreen::_loadContacts() {
    std::weak_ptr<bool> alive = _alive;
    QList<v1::Account> accounts;
    try {
        accounts = co_await _session.contacts();
    } catch (const std::exception&) {
        // Without contacts, avatarFileOf falls back to the participant info of the call.
        co_return;
    }
    auto flag = alive.lock();
    if (!flag || !*flag)
        co_return;
    _contacts.clear();
    for (const v1::Account& a : accounts)
        _contacts.insert(a.id(), a);
    _rebuild();
}

void CallScreen::_onChange() {
    const bool active = _calls.reads().phase() == CallPhase::active;
    // This runs on every change signal, so a running clock is kept. Starting it anew each time
    // would put off the next tick, and frequent changes could hold the timer text still.
    if (active && !_clock)
        _clock = core::Clock::I().periodic(1000, [this] { _tick(); });
    else if (!active)
        _clock.reset();
    _rebuild();
}

void CallScreen::_tick() {
    const QString status = statusText();
    // Updating the labels in place spares a full rebuild every second. A label may have been
    // deleted with its page, hence the null check.
    for (const auto& label : _statusLabels)
        if (label && label->text() != status)
            label->setText(status);
}

// The id is not checked here. The _build that follows drops it again unless an active call has a
// tile with that id and a picture.
void CallScreen::openSlide(qint64 id) {
    _slideId = id;
    _rebuild();
}

void CallScreen::closeSlide() {
    _slideId.reset();
    _rebuild();
}

void CallScreen::_rebuild() {
    // The focus has to be read before the swap, because hiding the old content takes the focus
    // away from the widgets in it.
    QWidget* focused = QApplication::focusWidget();
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // A sheet over the call keeps the keyboard: Escape must reach it, not this screen.
    QWidget* windowFocus = window()->focusWidget();
    // The screen may claim the focus only if nothing outside it holds the window's focus and no
    // sheet of the call is open.
    const bool focusHere =
        (!windowFocus || windowFocus == this || isAncestorOf(windowFocus)) && _ownSheets().isEmpty();
    // Emptied before _build, since _statusLabel fills the list again while the new page is being
    // made.
    _statusLabels.clear();
    QWidget* next = _build();
    next->setParent(this);
    next->setGeometry(rect());
    // The first build has no earlier phase and so does not count as a change. Fading is kept to
    // phase changes because rebuilds within a phase can follow one another quickly and would make
    // the picture flicker.
    const bool phaseChanged = _shownPhase && *_shownPhase != _calls.reads().phase();
    _shownPhase = _calls.reads().phase();
    if (_content) {
        // Out of the tree at once: nothing may find the old view any more.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = next;
    _content->show();
    if (phaseChanged && kit::theme().animations && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(_content);
        _content->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QPointer<QWidget> page = _content;
        connect(fade, &QPropertyAnimation::finished, _content, [page] {
            if (page)
                page->setGraphicsEffect(nullptr);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // A rebuild must not take the keyboard user's place away.
    if (!focusName.isEmpty())
        if (auto* again = _content->findChild<QWidget*>(focusName); again && again->focusPolicy() != Qt::NoFocus)
            again->setFocus(Qt::OtherFocusReason);
    // When the old focus could not be restored, the slide is tried first, then the full tile, then
    // the screen itself, so that Escape keeps reaching keyPressEvent.
    if (focusHere && !_content->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != this
        && isVisible()) {
        if (auto* slide = _content->findChild<QWidget*>(QStringLiteral("callSlide")))
            slide->setFocus(Qt::OtherFocusReason);
        else if (auto* tile = _content->findChild<QWidget*>(QStringLiteral("callFullTile")))
            tile->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
}

void CallScreen::resizeEvent(QResizeEvent*) {
    if (_content)
        _content->setGeometry(rect());
}

void CallScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Without a call the screen stays black, matching the empty page that _build returns for the
    // idle phase.
    if (_calls.reads().phase() != CallPhase::idle)
        p.fillRect(rect(), callColor(kit::ColorRole::surface));
}

void CallScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape && e->key() != Qt::Key_Back) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Back never closes the call: it closes the top sheet, else a slide, else collapses the call.
    e->accept();
    // Qt moves a raised widget to the end of its parent's children, so the last sheet is the
    // topmost one. Once the call has ended, with no sheet or slide open, the key is accepted and
    // does nothing.
    if (const QList<QWidget*> sheets = _ownSheets(); !sheets.isEmpty())
        static_cast<kit::ModalOverlay*>(sheets.last())->dismiss();
    else if (_slideId)
        closeSlide();
    else if (_calls.reads().phase() != CallPhase::ended)
        _calls.minimize();
}

QWidget* CallScreen::_build() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("callScreenContent"));
    const CallPhase phase = _calls.reads().phase();
    if (phase == CallPhase::idle)
        return root;
    if (_slideId) {
        // A slide lasts only while the call is active and a tile with its id still has a picture.
        // When a presenter stops, the id is cleared here and the same build goes on with the
        // normal view.
        bool keep = false;
        if (phase == CallPhase::active)
            for (const CallTileData& t : presentationTiles())
                keep = keep || (t.id == *_slideId && t.renderer);
        if (!keep)
            _slideId.reset();
    }
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A slide takes the whole page. The top bar, the quality note and the call controls below are
    // skipped, and _presentationGrid hands the grid controls of its own.
    if (_slideId) {
        column->addWidget(_presentationGrid());
        return root;
    }
    // A group call that is outgoing or active gets a bar above the content. The other live cases,
    // a ringing group call included, get a row laid over the content, and an ended call gets
    // neither.
    const bool groupBar = _calls.reads().isGroup() && (phase == CallPhase::outgoing || phase == CallPhase::active);
    if (groupBar)
        column->addWidget(_groupTopBar());
    auto* stack = new StackBox;
    QWidget* topRow = phase != CallPhase::ended && !groupBar ? _overlayTopRow() : nullptr;
    // Set before _body runs, because _addPip reads it there to keep the self view below the row.
    // The row itself joins the stack after the body so that it lies on top and its buttons can be
    // clicked.
    _pipTop = topRow ? topRow->sizeHint().height() : 0;
    stack->fill(_body());
    if (topRow)
        stack->at(topRow, Qt::AlignTop | Qt::AlignJustify);
    column->addWidget(stack, 1);
    if (phase == CallPhase::active && _calls.watches().qualityLimited()) {
        auto* note = new QPushButton(kit::icon(QStringLiteral("network_check"), callColor(kit::ColorRole::primary), 18),
                                     L::callQualityLimited());
        note->setObjectName(QStringLiteral("callQualityLimited"));
        note->setFlat(true);
        note->setStyleSheet(QStringLiteral("QPushButton{color:%1; background:transparent; border:none; padding:8px;}")
                                .arg(callTheme().textColor(kit::ColorRole::primary).name()));
        connect(note, &QPushButton::clicked, this, [this] {
            if (Routes* routes = Routes::of(this))
                routes->openCallQuality(this);
        });
        column->addWidget(note, 0, Qt::AlignHCenter);
    }
    if (QWidget* controls = buildCallControls({_calls, _session, this, [this](qint64 id) { return nameOf(id); }}))
        column->addWidget(controls);
    return root;
}

QString CallScreen::_baseStatus() const {
    switch (_calls.reads().phase()) {
    case CallPhase::outgoing:
        if (_calls.reads().isGroup())
            return L::callGroupRinging();
        return _calls.reads().noAnswer() ? L::callNoAnswer() : L::callRinging();
    case CallPhase::active: return callTimerText(_calls.reads().talkTimeMs());
    case CallPhase::ended: return _calls.reads().endText().value_or(L::callEnded());
    default: return {};
    }
}

// The first matching condition wins: reconnecting, then busy media, then sharing. In a group the
// presenter's name replaces the timer, while in a call between two the sharing text is built
// around it, so the talk time is still passed on.
QString CallScreen::_statusFor(const QString& status) const {
    if (_calls.reads().reconnecting())
        return L::callReconnecting();
    if (_calls.media().mediaBusy())
        return L::callVideoTuning();
    if (_calls.reads().isGroup()) {
        if (const auto presenter = _calls.reads().presenterId())
            return L::callPresenter(nameOf(*presenter));
        if (_calls.media().screenSharing())
            return L::callPresenter(L::callYou());
        return status;
    }
    if (_calls.media().screenSharing() || _calls.reads().remoteScreenOn())
        return L::callScreenSharing(status);
    return status;
}

QString CallScreen::statusText() const {
    // The end text stands as it is.
    if (_calls.reads().phase() == CallPhase::ended)
        return _baseStatus();
    return _statusFor(_baseStatus());
}

QLabel* CallScreen::_statusLabel(const QString& status, int style) {
    auto* label = callLabel(status, kit::TextStyle(style), kit::ColorRole::onSurfaceVariant);
    label->setObjectName(QStringLiteral("callStatus"));
    label->setAlignment(Qt::AlignCenter);
    // Registered labels are rewritten by _tick. The end text is final, so its label is left out.
    if (_calls.reads().phase() != CallPhase::ended)
        _statusLabels.append(label);
    return label;
}

QWidget* CallScreen::_body() {
    switch (_calls.reads().phase()) {
    case CallPhase::incoming: return _incoming();
    case CallPhase::outgoing:
    case CallPhase::active: return _center(true, statusText());
    case CallPhase::ended: return _center(false, statusText());
    default: return new QWidget;
    }
}

QWidget* CallScreen::_title(const QString& status) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("callTitle"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* name = callLabel(_calls.reads().peerName(), kit::TextStyle::headlineSmall, kit::ColorRole::onSurface);
    name->setObjectName(QStringLiteral("callPeerName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    column->addWidget(_statusLabel(status, int(kit::TextStyle::bodyLarge)));
    return block;
}

// Chooses between three pages: the tile grid for a live group call, the remote picture for a live
// call between two with video or a shared screen, and otherwise a page with avatars, name and
// status.
QWidget* CallScreen::_center(bool live, const QString& status) {
    if (live && (_calls.reads().isGroup() || _slideId))
        return _presentationGrid();
    // Until the peer's media state is known, the kind of call decides. A video call thus opens on
    // the black stage at once, and moves to the avatar page if the peer then turns out to send
    // neither camera nor screen.
    const bool remoteShown = !_calls.reads().peerMediaKnown()
                                 ? _calls.reads().isVideo()
                                 : (_calls.reads().peerVideoOn() || _calls.reads().peerScreenOn());
    if (live && !_calls.reads().isGroup() && remoteShown) {
        auto* stack = new StackBox;
        stack->setObjectName(QStringLiteral("callRemoteStage"));
        auto* black = new QWidget;
        black->setObjectName(QStringLiteral("callRemoteVideo"));
        black->setAttribute(Qt::WA_StyledBackground);
        black->setStyleSheet(QStringLiteral("#callRemoteVideo{background:black;}"));
        // The black layer lies lowest, so the stage looks finished even while there is no remote
        // video to put on it.
        stack->fill(black);
        if (auto slot = _calls.reads().remoteVideo()) {
            auto* video = new CallVideoView(slot);
            video->setObjectName(QStringLiteral("callRemoteVideoView"));
            stack->fill(video);
        }
        // Added after the video so that it covers it, and before the error and the title so that
        // both stay readable above it.
        if (_calls.watches().remoteVideoStale())
            stack->fill(frozenVeil());
        if (const auto error = _calls.reads().mediaError()) {
            auto* box = errorLabel(*error);
            // Appended to the existing style sheet, since replacing it would lose whatever
            // callLabel has set there.
            box->setStyleSheet(box->styleSheet() + QStringLiteral("QLabel{background: rgba(0,0,0,150); border-radius: 8px; padding: 6px 10px;}"));
            stack->at(box, Qt::AlignBottom | Qt::AlignHCenter, QMargins(16, 0, 16, 24));
        }
        auto* title = _title(status);
        for (auto* l : title->findChildren<QLabel*>())
            l->setAlignment(Qt::AlignLeft);
        // Readable over any picture, a white shared screen too.
        title->setAttribute(Qt::WA_StyledBackground);
        title->setStyleSheet(title->styleSheet() + QStringLiteral("#callTitle{background: rgba(0,0,0,190); border-radius: 12px;}"));
        title->layout()->setContentsMargins(12, 8, 12, 8);
        // The title starts at 60 and the chip 8 below its end: for a title 70 high, that is 60 +
        // 70 + 8 = 138.
        stack->at(title, Qt::AlignTop | Qt::AlignLeft, QMargins(20, 60, 20, 0));
        // Under the title, which a long status would otherwise run into on a narrow window.
        if (_calls.media().screenSharing() || _calls.reads().peerScreenOn())
            stack->at(_screenChip(), Qt::AlignTop | Qt::AlignHCenter, QMargins(0, 60 + title->sizeHint().height() + 8, 0, 0));
        if (_calls.reads().peerScreenOn()) {
            auto* full = new CallCircleButton(QStringLiteral("fullscreen"), L::fullScreen(), 44);
            full->setObjectName(QStringLiteral("callOpenSlide"));
            // The fallback to 0 is the same one presentationTiles uses for the tile's id, so
            // _build can match the two even when the peer's id is missing.
            connect(full, &QAbstractButton::clicked, this, [this] { openSlide(_calls.reads().peerId().value_or(0)); });
            stack->at(full, Qt::AlignBottom | Qt::AlignRight, QMargins(0, 0, 16, 16));
        }
        // On this page the self view is added even without a local preview, and then shows its
        // camera-off icon. The avatar page below adds it only when there is a preview.
        _addPip(stack);
        return stack;
    }
    auto* stack = new StackBox;
    // The page scrolls so that a long name, status or error stays reachable in a low window. The
    // transparent style lets the background from paintEvent show through.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 64, 24, 16);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(_avatars(), 0, Qt::AlignHCenter);
    column->addWidget(_title(status));
    if (_calls.reads().isGroup()) {
        auto* line = callLabel(participantsLine(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
        line->setObjectName(QStringLiteral("callParticipants"));
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    if (_calls.reads().remoteScreenOn() || _calls.media().screenSharing())
        column->addWidget(_screenChip(), 0, Qt::AlignHCenter);
    if (const auto error = _calls.reads().mediaError())
        column->addWidget(errorLabel(*error));
    column->addStretch(1);
    scroll->setWidget(inner);
    stack->fill(scroll);
    if (_calls.media().localPreviewOn())
        _addPip(stack);
    return stack;
}

QWidget* CallScreen::_incoming() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("callIncoming"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 64, 24, 32);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(_avatars(), 0, Qt::AlignHCenter);
    auto* name = callLabel(_calls.reads().peerName(), kit::TextStyle::headlineSmall, kit::ColorRole::onSurface);
    name->setObjectName(QStringLiteral("callPeerName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    // Leaves room for two lines, so a very long name cannot push the answer buttons out of the
    // window. With a line spacing of 30 the limit is 64.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(name);
    if (_calls.reads().isGroup()) {
        auto* line = callLabel(participantsLine(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
        line->setObjectName(QStringLiteral("callParticipants"));
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    const QString kind = _calls.reads().isVideo()
                             ? (_calls.reads().isGroup() ? L::callGroupVideoIncoming() : L::callVideoIncoming())
                             : (_calls.reads().isGroup() ? L::callGroupIncoming() : L::callAudioIncoming());
    auto* kindLabel = callLabel(kind, kit::TextStyle::bodyLarge, kit::ColorRole::onSurfaceVariant);
    kindLabel->setObjectName(QStringLiteral("callKind"));
    kindLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(kindLabel);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(72);
    buttons->addStretch(1);
    auto* decline = new CallRoundButton(callEndColor(), QStringLiteral("call_end"), L::toastDecline());
    decline->setObjectName(QStringLiteral("callDecline"));
    connect(decline, &QAbstractButton::clicked, this, [this] { _calls.decline(); });
    auto* accept = new CallRoundButton(kit::colors::green600, QStringLiteral("call"), L::callAccept());
    accept->setObjectName(QStringLiteral("callAccept"));
    connect(accept, &QAbstractButton::clicked, this, [this] { _calls.accept(); });
    buttons->addWidget(decline);
    buttons->addWidget(accept);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return view;
}

QWidget* CallScreen::_presentationGrid() {
    auto* stack = new StackBox;
    CallGridView::Options o;
    o.session = &_session;
    o.videoCall = _calls.reads().isVideo();
    o.selectedId = _slideId;
    // Both callbacks wait for the next turn of the event loop, because switching the slide
    // rebuilds the page and removes the very grid that is calling. With the screen as the timer's
    // context, the call is dropped if the screen goes first.
    o.onSelect = [this](qint64 id) { QTimer::singleShot(0, this, [this, id] { openSlide(id); }); };
    o.onExit = [this] { QTimer::singleShot(0, this, [this] { closeSlide(); }); };
    if (_slideId)
        o.controls = buildConferenceControls({_calls, _session, this, [this](qint64 id) { return nameOf(id); }}, true);
    auto* grid = new CallGridView(presentationTiles(), std::move(o));
    auto* pad = new QWidget;
    auto* padBox = new QVBoxLayout(pad);
    padBox->setContentsMargins(_slideId ? QMargins() : QMargins(8, 8, 8, 8));
    padBox->addWidget(grid);
    stack->fill(pad);
    // The small view is left out beside a slide and while the own screen is shared.
    if (!_slideId && _calls.media().localPreviewOn() && !_calls.media().screenSharing())
        _addPip(stack);
    return stack;
}

void CallScreen::_addPip(QWidget* stack) {
    // Under the top row, never over its buttons.
    auto* pip = new CallPip(_calls, _pip, stack);
    pip->setTopInset(_pipTop);
}

QList<CallTileData> CallScreen::presentationTiles() const {
    QList<CallTileData> tiles;
    if (_calls.reads().isGroup()) {
        tiles = buildCallTiles(_calls, [this](qint64 id) { return avatarFileOf(id); }, [this](qint64 id) { return nameOf(id); });
        // The own shared screen goes first in the grid, provided it has a local preview and no
        // presenter is set. A paused share is passed on as a stale picture.
        if (_calls.media().screenSharing() && _calls.media().localPreviewOn() && !_calls.reads().presenterId()) {
            CallTileData me;
            me.id = _calls.reads().myId().value_or(0);
            me.name = L::callYou();
            me.isLocal = true;
            me.renderer = _calls.media().localVideo();
            me.isScreen = true;
            me.micOn = !_calls.media().muted();
            me.videoStale = _calls.media().screenPaused();
            tiles.prepend(me);
        }
        return tiles;
    }
    // A call between two has one tile at most, the peer's shared screen. Without it the list is
    // empty, which also makes _build drop an open slide.
    if (_calls.reads().remoteScreenOn()) {
        CallTileData t;
        t.id = _calls.reads().peerId().value_or(0);
        t.name = _calls.reads().peerName();
        t.renderer = _calls.reads().remoteVideo();
        t.isScreen = true;
        const auto peers = _calls.reads().peers();
        // With no peer listed the microphone counts as on, so the tile does not claim that the
        // peer is muted.
        t.micOn = peers.isEmpty() || peers.front()->micOn;
        t.isSpeaking = _calls.watches().speaking().value(t.id, false);
        t.videoStale = _calls.watches().remoteVideoStale();
        t.isReconnecting = _calls.reads().reconnecting();
        tiles.append(t);
    }
    return tiles;
}

// Looks in the cached chat members first, then in the call's participant info, and ends with a
// question mark. A member without any name yields an empty text for the participants line, which
// skips it, while for an avatar the search goes on. The own account reads as "you" only when the
// members gave no answer and the name is not for an avatar.
QString CallScreen::_participantName(qint64 accountId, bool forAvatar) const {
    if (const auto chat = _calls.reads().chatId())
        if (const auto* members = _session.cachedMembers(*chat))
            for (const ChatMemberInfo& m : *members)
                if (m.accountId == accountId) {
                    const QString name = m.displayName.isEmpty() ? m.username : m.displayName;
                    if (!name.isEmpty() || !forAvatar)
                        return name;
                }
    if (!forAvatar && _calls.reads().myId() == accountId)
        return L::callYou();
    const auto info = _calls.mesh().participantInfo().value(accountId);
    const QString name = info.displayName.isEmpty() ? info.username : info.displayName;
    return name.isEmpty() ? QStringLiteral("?") : name;
}

// Unlike _participantName, this passes over a member without a name and has no special text for
// the own account. The result is never empty, as the question mark is the last resort.
QString CallScreen::nameOf(qint64 accountId) const {
    if (const auto chat = _calls.reads().chatId())
        if (const auto* members = _session.cachedMembers(*chat))
            for (const ChatMemberInfo& m : *members)
                if (m.accountId == accountId && !(m.displayName.isEmpty() && m.username.isEmpty()))
                    return m.displayName.isEmpty() ? m.username : m.displayName;
    const auto info = _calls.mesh().participantInfo().value(accountId);
    const QString name = info.displayName.isEmpty() ? info.username : info.displayName;
    return name.isEmpty() ? QStringLiteral("?") : name;
}

// A known contact wins even if its file id is empty. The result is empty only when neither the
// contacts nor the participant info know the account.
std::optional<QString> CallScreen::avatarFileOf(qint64 accountId) const {
    if (auto it = _contacts.find(accountId); it != _contacts.end())
        return QString::fromStdString(it->avatar_file_id());
    const auto info = _calls.mesh().participantInfo();
    if (auto it = info.find(accountId); it != info.end())
        return it->avatarFileId;
    return std::nullopt;
}

QList<qint64> CallScreen::_counted() const {
    QList<qint64> ids;
    const auto& states = _calls.reads().memberStates();
    // While it rings here nobody has answered yet, but the caller is in the
    // call: a ring counting nobody would read "0 participants".
    const std::optional<qint64> caller =
        _calls.reads().phase() == CallPhase::incoming ? _calls.reads().callerId() : std::nullopt;
    // States 1 and 2 count in every phase, and state 0 counts for the caller of an incoming call
    // alone. With caller 5 and the states 5:0, 6:0 and 8:1, a ringing call counts 5 and 8. In
    // other phases the caller is empty and matches no key.
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (it.value() == 1 || it.value() == 2 || (it.key() == caller && it.value() == 0))
            ids.append(it.key());
    return ids;
}

QString CallScreen::participantsLine() const {
    const QList<qint64> ids = _counted();
    QStringList names;
    // Names at most three people but counts them all: five people whose first three are Ann, Ben
    // and Cy give "5 · Ann, Ben, Cy". If none of the three has a name, the plain count is shown
    // instead.
    for (int i = 0; i < std::min<qsizetype>(3, ids.size()); ++i) {
        const QString name = _participantName(ids[i], false);
        if (!name.isEmpty())
            names.append(name);
    }
    const QString joined = names.join(QStringLiteral(", "));
    if (joined.isEmpty())
        return L::callParticipantsCount(ids.size());
    return QString::number(ids.size()) + QStringLiteral(" · ") + joined;
}

QWidget* CallScreen::_avatars() {
    const QList<qint64> ids = _counted();
    if (!_calls.reads().isGroup() || ids.isEmpty()) {
        auto* avatar = new ZunoAvatar({.name = _calls.reads().peerName(), .radius = kAvatarRadius});
        avatar->setObjectName(QStringLiteral("callAvatar"));
        return avatar;
    }
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("callGroupAvatars"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    // Up to five avatars share the width left after the page's side margins of 24 each and the
    // gaps of 8. In a window 320 wide, five get a radius of (320 - 48 - 32) / 10 = 24 instead of
    // the usual 28. Before the screen has a width the usual radius is used, and the loop below
    // never goes under 12.
    const int shown = int(std::min<qsizetype>(5, ids.size()));
    // Scaled down as a whole when the row would not fit the narrowest window.
    const qreal radius = std::min<qreal>(kAvatarRadius / 2.0, (width() > 0 ? (width() - 48 - 8 * (shown - 1)) / (2.0 * shown) : kAvatarRadius / 2.0));
    for (int i = 0; i < shown; ++i)
        box->addWidget(new ZunoAvatar({.name = _participantName(ids[i], true), .radius = std::max<qreal>(12, radius)}));
    return row;
}

QWidget* CallScreen::_screenChip() {
    return pillBox(
        QStringLiteral("screen_share"), _calls.media().screenPaused() ? L::screenCapturePaused() : L::callScreenShare(),
        callColor(kit::ColorRole::primary), callColor(kit::ColorRole::onPrimary), QStringLiteral("callScreenChip"));
}

QWidget* CallScreen::_minimizeButton() {
    auto* b = iconButton(QStringLiteral("keyboard_arrow_down"), L::callMinimize(), QStringLiteral("callMinimize"));
    connect(b, &QAbstractButton::clicked, this, [this] { _calls.minimize(); });
    return b;
}

QWidget* CallScreen::_securityButton() {
    auto* b = iconButton(QStringLiteral("lock_outline"), L::callSecurityTitle(), QStringLiteral("callSecurity"));
    connect(b, &QAbstractButton::clicked, this, [this] {
        // The name lookup handed over captures this screen, so it may be called only while the
        // screen lives.
        if (Routes* routes = Routes::of(this))
            routes->openCallSecurity(this, [this](qint64 id) { return nameOf(id); });
    });
    return b;
}

QWidget* CallScreen::_overlayTopRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("callTopRow"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(8, 8, 8, 8);
    // The row lies over the picture: each control on a dark backdrop of its own.
    const QColor backdrop(0, 0, 0, 130);
    // The cast relies on _minimizeButton returning what iconButton made. The same holds for the
    // security button below, so both have to go on returning that type.
    auto* minimize = static_cast<CallCircleButton*>(_minimizeButton());
    minimize->setColors(backdrop, callColor(kit::ColorRole::onSurface));
    box->addWidget(minimize);
    box->addStretch(1);
    if (_calls.media().screenSharing()) {
        auto* pill = new Pill(backdrop);
        pill->setObjectName(QStringLiteral("callSecureBackdrop"));
        auto* inner = new QHBoxLayout(pill);
        inner->setContentsMargins(4, 4, 4, 4);
        inner->addWidget(new CallSecureToggle(_calls, false, pill));
        box->addWidget(pill, 0, Qt::AlignVCenter);
    }
    auto* security = static_cast<CallCircleButton*>(_securityButton());
    security->setColors(backdrop, callColor(kit::ColorRole::onSurface));
    box->addWidget(security);
    return row;
}

QWidget* CallScreen::_groupTopBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("callGroupBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#callGroupBar{border-bottom: 1px solid %1;}")
                           .arg(callColor(kit::ColorRole::outlineVariant).name()));
    auto* box = new QHBoxLayout(bar);
    box->setContentsMargins(8, 6, 8, 6);
    box->addWidget(_minimizeButton());
    auto* middle = new QVBoxLayout;
    middle->setSpacing(0);
    auto* name = callLabel(_calls.reads().peerName(), kit::TextStyle::titleMedium, kit::ColorRole::onSurface);
    name->setObjectName(QStringLiteral("callPeerName"));
    name->setAlignment(Qt::AlignCenter);
    name->setMinimumWidth(0);
    // The Ignored policy keeps a long name from widening the bar and with it the window. The
    // status label below gets the same treatment, and the two share the space left between the
    // buttons.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    middle->addWidget(name);
    auto* status = _statusLabel(statusText(), int(kit::TextStyle::bodySmall));
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    middle->addWidget(status);
    box->addLayout(middle, 1);
    if (_calls.media().screenSharing())
        box->addWidget(new CallSecureToggle(_calls, window()->width() < 520, bar));
    box->addWidget(_securityButton());
    return bar;
}

} // namespace zuno
