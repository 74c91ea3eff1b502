#pragma once

#include "core/clock.h"

#include <QAbstractButton>
#include <QInputDevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace kit {

class IconView;

// One entry of a context menu.
struct MenuAction {
    QString icon; // a name of the icon set (kit/icons.h); empty: no icon
    QString label;
    bool destructive = false; // icon and label in the error colour
    std::function<void()> onTap;
};

struct ActionMenuOptions {
    // Taken over. In the popup a first entry that cannot be chosen; in the sheet
    // it stays above the entries while they scroll.
    QWidget* header = nullptr;
    // Quick reactions on top of the menu; shown only together with onReaction.
    QStringList reactions;
    std::function<void(const QString&)> onReaction;
    // One more button after the reactions, for the full reaction picker.
    std::function<void()> onPalette;
};

// The app's one context menu. With a position (global coordinates) a popup
// opens there and stays on screen; without one (a long press with a finger) a
// bottom sheet opens. Completes once the menu has closed; the chosen entry's
// function (or the reaction's) runs after the close, so it may open another
// sheet or dialog.
QCoro::Task<> showActionMenu(QWidget* context, std::vector<MenuAction> entries, std::optional<QPoint> globalPos,
                             ActionMenuOptions options = {});

// Where a long press opens the menu: at the press for a mouse, pen or touchpad
// (or an unknown device); nowhere for a finger, which gets the sheet. Desktop
// systems offer no haptic tick to go with it.
std::optional<QPoint> longPressMenuAnchor(std::optional<QInputDevice::DeviceType> device, QPoint globalPos);

// The top-left corner of a popup of `size` opened at `anchor`: below and to the
// right of it, flipped to the other side where it would leave `screen`, and
// then pushed inside it.
QPoint placeMenu(QPoint anchor, QSize size, const QRect& screen);

// A menu entry: the icon (24 px) and the label on one 48 px line (56 in the
// sheet). The label is plain text, cut with "…" when too long.
class MenuRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuRow(const MenuAction& action, int height, QWidget* parent = nullptr);

    bool isDestructive() const { return _destructive; }
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void _layoutChildren();
    IconView* _icon = nullptr;
    QLabel* _label = nullptr;
    int _height;
    bool _destructive;
};

// Wraps a row or card: a right click or a long press opens its menu, the
// context-menu key and Shift+F10 open it at the centre, a click, Enter or Space
// run the tap. With neither function it is just its child: no focus, no input.
class ActionMenuTarget : public QWidget {
    Q_OBJECT
public:
    // Called with the target and where to open: a global position for the
    // popup, nothing for the sheet. Callers pass it on to showActionMenu.
    using MenuFunction = std::function<void(QWidget* context, std::optional<QPoint> globalPos)>;
    struct Options {
        MenuFunction menu;
        std::function<void()> onTap;
        bool skipTraversal = false; // Tab passes it by (rows of long lists); a click still focuses it
        bool autofocus = false;     // takes the focus when first shown
    };

    ActionMenuTarget(QWidget* child, Options options, QWidget* parent = nullptr);
    ~ActionMenuTarget() override;

    QWidget* child() const { return _child; }
    bool isInteractive() const { return bool(_options.menu) || bool(_options.onTap); }
    void setSkipTraversal(bool skip);

    // How long a press is held before it opens the menu.
    static constexpr qint64 longPressMs = 500;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Ring;
    void _openAt(std::optional<QPoint> globalPos);
    void _openAtCentre();
    void _longPress();

    QWidget* _child;
    Options _options;
    Ring* _ring = nullptr;
    bool _autofocusDone = false;

    // The press being held, if any.
    std::optional<QInputDevice::DeviceType> _pressDevice;
    QPoint _pressGlobal;
    bool _pressed = false;
    bool _longPressFired = false;
    core::TimerHandle _longPressTimer;
};

// ---- a popup menu of values ---------------------------------------------------

// One entry of a popup menu that answers with a value. The caller lays out the
// content (icon, label, hint); the menu gives it the hover, focus and press
// states. A disabled entry is dimmed and cannot be chosen.
struct PopupMenuEntry {
    QString value;
    QWidget* content = nullptr; // taken over
    bool enabled = true;
    QString accessibleName = {};
    QString objectName = QStringLiteral("popupMenuEntry");
};

// A popup under `anchor`, its end edge lined up with the anchor's, kept on the
// screen. Completes once it has closed, with the chosen entry's value, or
// nothing when it was dismissed (Escape, a click outside).
QCoro::Task<std::optional<QString>> showPopupMenu(QWidget* anchor, std::vector<PopupMenuEntry> entries);

} // namespace kit
