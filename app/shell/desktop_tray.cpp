/*
 * Draws the tray icon and its unread variant, writes both as PNG files and shows them through a
 * QSystemTrayIcon with a menu. All of it works on one static TrayState. The start is a coroutine
 * that gives up the thread several times, and shutdown can run in each gap. It therefore remembers
 * the generation it began with and stops once shutdown has raised the number. Unread counts reach
 * the icon only after the start has finished.
 */
#include "shell/desktop_tray.h"

#include "core/logging.h"
#include "core/next_turn.h"
#include "core/preferences.h"
#include "l10n/texts_shell.h"
#include "shell/desktop_window.h"
#include "shell/entry_point.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSystemTrayIcon>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <memory>

namespace zuno {

namespace {

struct TrayState {
    // Set as the last step of init, so true means that icon, menu and iconPath all exist.
    bool initialised = false;
    bool starting = false;
    int generation = 0; // a shutdown ends a start still on its way
    int unread = 0;
    std::optional<QString> iconPath;
    // May be missing while iconPath is set; the plain icon then stays and the tooltip alone shows
    // the count.
    std::optional<QString> badgePath;
    // Declared before the icon so that it is destroyed after it: the icon points to this menu
    // without owning it.
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QSystemTrayIcon> icon;
    // Both actions belong to the menu and are deleted with it.
    QAction* open = nullptr;
    QAction* quit = nullptr;
    std::function<void()> quitRun;
    // Overrides the question to the desktop when set, and outlives shutdown, which leaves it
    // alone.
    std::optional<bool> availableForTests;
};

TrayState& state() {
    static TrayState s;
    return s;
}

// QSaveFile writes beside the target and replaces it only on commit, so a failed encoding or write
// leaves the earlier file whole.
bool writeFlushed(const QString& path, const QImage& image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG"))
        return false;
    return file.commit();
}

struct IconFiles {
    std::optional<QString> plain;
    std::optional<QString> badge;
};

// The files the tray shows, rewritten at every start; any thread (drawn
// without fonts, and each file is flushed to disk).
IconFiles writeIcons(const std::optional<QString>& dir) {
    IconFiles files;
    if (!dir) {
        qCWarning(lcShell) << "DesktopTray._prepareIcons failed: no application-support directory";
        return files;
    }
    const QImage icon = DesktopTray::appIcon();
    const QString plain = QDir(*dir).filePath(QStringLiteral("tray.png"));
    if (!writeFlushed(plain, icon)) {
        qCWarning(lcShell) << "DesktopTray._prepareIcons failed: tray.png not written";
        return files;
    }
    // Filled in only once written, and before the badge is tried, so there is never a badge
    // without a plain icon.
    files.plain = plain;
    const QString badge = QDir(*dir).filePath(QStringLiteral("tray_unread.png"));
    if (writeFlushed(badge, DesktopTray::badgeIcon(icon)))
        files.badge = badge;
    else
        qCWarning(lcShell) << "DesktopTray._prepareIcons failed: tray_unread.png not written";
    return files;
}

void relabel() {
    auto& s = state();
    if (s.open)
        s.open->setText(L::openZuno());
    if (s.quit)
        s.quit->setText(L::quit());
}

} // namespace

QImage DesktopTray::appIcon() {
    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, iconSize, iconSize);
    fill.setColorAt(0, QColor(0xFF4F7CFF));
    fill.setColorAt(1, QColor(0xFF7A4DFF));
    QPainterPath tile;
    // An 8 pixel margin on each side puts the tile at 8 to 248 of the 256 pixels.
    tile.addRoundedRect(QRectF(8, 8, iconSize - 16, iconSize - 16), 56, 56);
    p.fillPath(tile, fill);
    // The letter Z as three strokes, so the icon needs no font.
    QPen pen(Qt::white, 30, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Top bar, diagonal, bottom bar. With the 30 pixel round pen the strokes reach 15 pixels past
    // the points, so they cover 57 to 199 across and stay within the tile.
    const QPointF path[] = {{72, 76}, {184, 76}, {72, 180}, {184, 180}};
    p.drawPolyline(path, 4);
    return image;
}

QImage DesktopTray::badgeIcon(const QImage& icon) {
    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at the origin without scaling, so the icon has to be iconSize pixels wide and high to
    // fill the image.
    p.drawImage(QPointF(0, 0), icon);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(badgeColor));
    // Centre 216 and radius 34 cover 182 to 250, so the badge sits in the lower right corner
    // without being cut off.
    p.drawEllipse(QPointF(216, 216), 34, 34);
    return image;
}

QCoro::Task<> DesktopTray::init() {
    auto& s = state();
    // The second flag turns away a call made while the first one still waits for the files.
    if (s.initialised || s.starting)
        co_return;
    s.starting = true;
    const int generation = s.generation;
    // Drawing, encoding and flushing the two files take tens of milliseconds:
    // on a pooled thread, and each step on the UI thread on a turn of its own.
    QFuture<IconFiles> writing = QtConcurrent::run(writeIcons, core::privateAppDataDir());
    const IconFiles files = co_await std::move(writing);
    // Leaves the state untouched, starting included. If shutdown raised the generation from 0 to 1
    // and a new init is under way, that flag now belongs to the new one.
    if (generation != s.generation)
        co_return;
    s.starting = false;
    s.iconPath = files.plain;
    s.badgePath = files.badge;
    try {
        const bool available = s.availableForTests.value_or(QSystemTrayIcon::isSystemTrayAvailable());
        // Returns with initialised still false, so present() says no and a later init goes through
        // all the steps again.
        if (!s.iconPath || !available) {
            qCInfo(lcShell) << "no tray icon: closing the window quits";
            co_return;
        }
        co_await core::nextTurn();
        if (generation != s.generation)
            co_return;
        s.menu = std::make_unique<QMenu>();
        s.menu->setObjectName(QStringLiteral("trayMenu"));
        s.open = s.menu->addAction(L::openZuno());
        s.open->setObjectName(QStringLiteral("trayOpen"));
        s.menu->addSeparator()->setEnabled(false);
        s.quit = s.menu->addAction(L::quit());
        s.quit->setObjectName(QStringLiteral("trayQuit"));
        QObject::connect(s.open, &QAction::triggered, [] { DesktopWindow::showAndFocus(); });
        QObject::connect(s.quit, &QAction::triggered, [] {
            // Quitting deletes this menu, which Qt is still inside (its click):
            // leave it first.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    // Looked up when the queued call runs, not when the menu is built, so a
                    // setQuit after init still counts.
                    if (state().quitRun)
                        state().quitRun();
                    else
                        EntryPoint::quit(0); // not awaited: it ends the event loop itself
                },
                Qt::QueuedConnection);
        });
        // The menu is the context of the connection, so relabelling ends when the menu is
        // destroyed.
        QObject::connect(&localeNotifier(), &LocaleNotifier::changed, s.menu.get(), [] { relabel(); });
        relabel();
        co_await core::nextTurn();
        // A shutdown during that turn has deleted the menu, and the icon below must not be built
        // around it.
        if (generation != s.generation)
            co_return;
        s.icon = std::make_unique<QSystemTrayIcon>(QIcon(*s.iconPath));
        s.icon->setObjectName(QStringLiteral("trayIcon"));
        s.icon->setToolTip(QStringLiteral("Zuno"));
        // The icon does not take ownership, so the menu has to stay alive as long as the icon.
        s.icon->setContextMenu(s.menu.get());
        QObject::connect(s.icon.get(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason reason) {
            // Other activations, such as the one that asks for the context menu, do not bring up
            // the window.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                DesktopWindow::showAndFocus();
        });
        s.icon->show();
        s.initialised = true;
    } catch (const std::exception& e) {
        qCWarning(lcShell) << "DesktopTray.init failed:" << e.what();
        // The icon goes first because it still points to the menu.
        s.icon.reset();
        s.menu.reset();
    }
}

void DesktopTray::setUnread(int count) {
    auto& s = state();
    // The first test also guards the dereferences of icon and iconPath below.
    if (!s.initialised || count == s.unread)
        return;
    s.unread = count;
    // A count of 3 gives the badge and "(3) Zuno"; back at 0, the plain icon and "Zuno" return.
    const bool badge = count >= 1 && s.badgePath;
    s.icon->setIcon(QIcon(badge ? *s.badgePath : *s.iconPath));
    s.icon->setToolTip(count == 0 ? QStringLiteral("Zuno") : QStringLiteral("(%1) Zuno").arg(count));
}

bool DesktopTray::present() { return state().initialised; }
void DesktopTray::setQuit(std::function<void()> quit) { state().quitRun = std::move(quit); }
int DesktopTray::unread() { return state().unread; }
QString DesktopTray::tooltip() { return state().icon ? state().icon->toolTip() : QString(); }
std::optional<QString> DesktopTray::iconPath() { return state().iconPath; }
std::optional<QString> DesktopTray::badgeIconPath() { return state().badgePath; }
QMenu* DesktopTray::menu() { return state().menu.get(); }
QSystemTrayIcon* DesktopTray::trayIcon() { return state().icon.get(); }

void DesktopTray::shutdown() {
    auto& s = state();
    // Makes a start that is still waiting stop at its next comparison instead of filling in the
    // state cleared here.
    ++s.generation;
    s.starting = false;
    s.icon.reset();
    s.menu.reset();
    // Deleting the menu has deleted the actions, and relabel tests these pointers before it uses
    // them.
    s.open = nullptr;
    s.quit = nullptr;
    s.initialised = false;
    s.unread = 0;
    s.iconPath.reset();
    s.badgePath.reset();
    s.quitRun = nullptr;
}

void DesktopTray::setTrayAvailableForTests(std::optional<bool> available) { state().availableForTests = available; }

} // namespace zuno
