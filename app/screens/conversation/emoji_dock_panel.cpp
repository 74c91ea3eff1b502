/*
 * Builds the scrolling emoji list once, in the constructor, and later renews just its custom part.
 * _build lays out the header, recents, built-in groups and custom section in one column; _loadSets
 * then waits for the session's answer and has _fillCustom rebuild that section from _sets. An
 * unset _sets means the answer is still awaited. Picks leave through the callbacks, which may be
 * unset and are tested before use. The height follows the window the panel sits in, by an event
 * filter put on that window when the panel is shown.
 */
#include "screens/conversation/emoji_dock_panel.h"

#include "core/logging.h"
#include "domain/builtin_emoji.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "session/session.h"
#include "store/emoji_recents.h"
#include "ui/emoji_cells.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

namespace {

// A wrap of one cell per emoji; a tap hands the emoji on.
QWidget* emojiWrap(const QStringList& emoji, const std::function<void(const QString&)>& onTap, QWidget* parent) {
    // The cells are children of the returned widget and go with it. Each cell keeps its own copy
    // of onTap and of its emoji, so the list passed in need not outlive this call.
    auto* cells = new QWidget(parent);
    cells->setObjectName(QStringLiteral("emojiWrap"));
    auto* wrap = new EmojiWrapLayout(cells);
    for (const QString& e : emoji)
        wrap->addWidget(new BasicEmojiCell(e, [onTap, e] { onTap(e); }, cells));
    return cells;
}

// A small round close button, its icon 20 pixels.
class CompactCloseButton : public QToolButton {
public:
    explicit CompactCloseButton(QWidget* parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("emojiPanelClose"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a click does not move the keyboard focus to it.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover and keyboard focus share one faint disc of 8 percent ink; a press deepens it to
        // 12.
        if (underMouse() || isDown() || hasFocus()) {
            QColor ink = theme.color(kit::ColorRole::onSurface);
            ink.setAlphaF(isDown() ? 0.12f : 0.08f);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QRectF(rect()));
        }
        // The pixmap is made for the screen's pixel ratio and drawn into a 20 pixel box, so it
        // stays sharp on a scaled display. In the 32 pixel button the box starts at (32 - 20) / 2
        // = 6.
        const QPixmap icon = kit::iconPixmap(QStringLiteral("close"), theme.color(kit::ColorRole::onSurfaceVariant), 20,
                                             devicePixelRatioF());
        p.drawPixmap(QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20), icon, icon.rect());
    }
};

} // namespace

// Two fifths of the window, kept between 240 and 380 pixels: 480 gives 192 and so 240, 800 gives
// 320, 1000 gives 400 and so 380.
int EmojiDockPanel::heightFor(int screenHeight) { return std::clamp(int(screenHeight * 0.4), 240, 380); }

EmojiDockPanel::EmojiDockPanel(ZunoSession& session, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _session(session), _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("emojiDockPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The window is not known yet, so this starts at the least height, 240; showEvent sets the
    // real one.
    setFixedHeight(heightFor(480));
    EmojiRecents::I().load(); // not awaited; it reads the stored list at once, once per process
    _build();
    _loadSets(); // not awaited: the custom section says it is loading meanwhile
}

// Runs once. The order in which the parts join the column is the order on screen, and _recents and
// _custom get their own containers so that their content can be replaced without moving the
// neighbours.
void EmojiDockPanel::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("emojiPanelScroll"));
    // The body takes the viewport's width, so the cells wrap to it; the horizontal bar can
    // therefore stay off.
    _scroll->setWidgetResizable(true);
    _scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from cell to cell
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("emojiPanelBody"));
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 0, 0);
    auto* title = kit::makeLabel(L::emojiTitle(), kit::TextStyle::labelLarge, kit::ColorRole::onSurfaceVariant, body);
    title->setObjectName(QStringLiteral("emojiPanelTitle"));
    header->addWidget(title, 1);
    auto* close = new CompactCloseButton(body);
    close->setToolTip(L::callClose());
    close->setAccessibleName(L::callClose());
    connect(close, &QToolButton::clicked, this, [this] {
        if (_callbacks.onClose)
            _callbacks.onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    _recents = new QWidget(body);
    _recents->setObjectName(QStringLiteral("emojiRecents"));
    auto* recentColumn = new QVBoxLayout(_recents);
    recentColumn->setContentsMargins(0, 0, 0, 0);
    recentColumn->setSpacing(0);
    column->addWidget(_recents);
    // Filled here and not again, so a pick does not shift the cells under the pointer while the
    // panel is open.
    _fillRecents();

    const auto onText = [this](const QString& emoji) {
        if (_callbacks.onTextEmoji)
            _callbacks.onTextEmoji(emoji);
    };
    for (const EmojiGroup& group : builtinEmojiGroups()) {
        column->addWidget(new EmojiSectionLabel(group.title, body));
        column->addWidget(emojiWrap(group.emoji, onText, body));
    }

    _custom = new QWidget(body);
    _custom->setObjectName(QStringLiteral("emojiCustomSets"));
    _customColumn = new QVBoxLayout(_custom);
    _customColumn->setContentsMargins(0, 0, 0, 0);
    _customColumn->setSpacing(0);
    column->addWidget(_custom);
    // _sets is still unset here, so this first pass puts up the loading line.
    _fillCustom();

    if (_callbacks.onInstallSets) {
        auto* install = new kit::Button(kit::ButtonVariant::text, L::installSets(), body);
        install->setObjectName(QStringLiteral("emojiInstallSets"));
        // Both functions are copied into the handler, so it does not read _callbacks after close()
        // may have destroyed the panel.
        connect(install, &QPushButton::clicked, this, [open = _callbacks.onInstallSets, close = _callbacks.onClose] {
            // The page opens after the panel closed; the panel may be gone by then.
            if (close)
                close();
            open();
        });
        column->addSpacing(4);
        column->addWidget(install, 0, Qt::AlignLeft);
    }
    // Takes up the spare height when the content is shorter than the viewport, so the sections
    // stay at the top.
    column->addStretch(1);
    _scroll->setWidget(body);
}

void EmojiDockPanel::_fillRecents() {
    auto* column = static_cast<QVBoxLayout*>(_recents->layout());
    // takeAt hands over the layout item but not the widget in it, which stays a child of the
    // container. Both have to be deleted, or old cells would stay visible under the new ones.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList& recent = EmojiRecents::I().items();
    // With no recents the whole container is hidden, its heading included, and takes no room in
    // the column.
    _recents->setVisible(!recent.isEmpty());
    if (recent.isEmpty())
        return;
    column->addWidget(new EmojiSectionLabel(L::frequentlyUsed(), _recents));
    column->addWidget(emojiWrap(recent, [this](const QString& emoji) {
        if (_callbacks.onTextEmoji)
            _callbacks.onTextEmoji(emoji);
    }, _recents));
}

// Called twice: from _build before the answer, and from _loadSets after it. It empties the column
// first, so the loading line gives way to the sets or to the line that says there are none.
void EmojiDockPanel::_fillCustom() {
    while (QLayoutItem* item = _customColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Two cases share this line of text: _sets unset means loading, _sets present but empty means
    // no sets are installed.
    if (!_sets || _sets->sets().empty()) {
        auto* line = kit::makeLabel(_sets ? L::noCustomSetsInstalled() : L::loadingTheInstalledSets(),
                                    kit::TextStyle::labelLarge, kit::ColorRole::onSurface, _custom);
        line->setObjectName(QStringLiteral("emojiCustomStatus"));
        line->setContentsMargins(4, 10, 4, 4);
        _customColumn->addWidget(line);
        return;
    }
    for (const v1::EmojiSet& set : _sets->sets())
        _customColumn->addWidget(new CustomEmojiSetSection(_session, set, [this](const QString& fileId) {
            if (_callbacks.onCustomEmoji)
                _callbacks.onCustomEmoji(fileId);
        }, _custom));
}

QCoro::Task<> EmojiDockPanel::_loadSets() {
    // The panel can be closed and destroyed while the request runs. After the await, members are
    // reached through this pointer only once it has been tested.
    const QPointer<EmojiDockPanel> self(this);
    v1::EmojiSetList sets;
    try {
        auto listing = _session.listEmojiSetsForPanel();
        sets = co_await std::move(listing);
    } catch (const std::exception& e) {
        // No sets to show is all the user needs to see.
        qCDebug(lcScreens) << "emoji panel: the sets did not load:" << e.what();
        // An empty list, not an unset one: setsLoaded() becomes true and the section stops saying
        // that it loads.
        sets = v1::EmojiSetList();
    }
    if (!self)
        co_return;
    self->_sets = std::move(sets);
    self->_fillCustom();
}

void EmojiDockPanel::showEvent(QShowEvent* e) {
    // By now the panel has its place in a window, which it may not have had in the constructor. A
    // panel moved to another window is caught here too, at its next show.
    QWidget::showEvent(e);
    _followWindowHeight();
}

bool EmojiDockPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _watchedWindow && e->type() == QEvent::Resize)
        _followWindowHeight();
    // The event is only observed; the base class lets it pass on to the window.
    return QWidget::eventFilter(watched, e);
}

void EmojiDockPanel::_followWindowHeight() {
    QWidget* top = window();
    // The filter is moved only when the window changed, so repeated shows do not install it again.
    // The old window may already be gone, hence the test before removing.
    if (top != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    // A panel that is its own window keeps its height. Following itself would feed its own height
    // back into heightFor.
    if (top && top != this)
        setFixedHeight(heightFor(top->height()));
}

void EmojiDockPanel::paintEvent(QPaintEvent*) {
    // A raised sheet in the lowest container colour; a soft shadow along its top edge.
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    QColor fill = theme.color(kit::ColorRole::surfaceContainerLowest);
    // A theme without the lowest container colour falls back to the plain surface, so the sheet is
    // still opaque.
    if (!fill.isValid())
        fill = theme.color(kit::ColorRole::surface);
    p.fillRect(rect(), fill);
    QLinearGradient shade(0, 0, 0, 8);
    QColor shadow = theme.color(kit::ColorRole::shadow);
    shadow.setAlphaF(theme.isDark() ? 0.35f : 0.12f);
    // The same colour runs from its full strength at the top to fully transparent at 8 pixels.
    // Fading to another colour's transparency would tint the middle.
    shade.setColorAt(0, shadow);
    shadow.setAlphaF(0);
    shade.setColorAt(1, shadow);
    p.fillRect(QRect(0, 0, width(), 8), shade);
}

} // namespace zuno
