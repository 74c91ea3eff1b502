/*
 * Keeps the main window's title, focus and placement in step with the app, and stores the chosen
 * capture devices. The window part works on one shared State, which setPlatform has to fill before
 * init does anything. After the first frame the stored placement is restored, and only then does
 * State listen to the window; from there on, moves and resizes lead to a delayed save. Coroutines
 * hold their own State and compare it with the current one after waiting, so a replaced State no
 * longer acts.
 */
#include "shell/desktop_window.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "shell/method_channel.h"
#include "shell/window_control.h"

#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace zuno {

namespace {

// The placement goes to the store as JSON text and back unchanged. nlohmann keeps
// 1000.0 a floating-point number through the text ("1000.0"), which the runner
// insists on; QJson would bring it back as an integer.
nlohmann::json toJson(const QVariant& value) {
    // Lists and maps are converted item by item through the same function, and a type without a
    // case becomes null. A list of "", 10.0 and 5 turns into ["",10.0,5].
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toULongLong();
    case QMetaType::QVariantList: {
        nlohmann::json list = nlohmann::json::array();
        for (const QVariant& item : value.toList())
            list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        nlohmann::json map = nlohmann::json::object();
        // Held in a variable because toMap returns a temporary: the two iterators of the loop must
        // come from the same living map.
        const QVariantMap items = value.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            map[it.key().toStdString()] = toJson(it.value());
        return map;
    }
    default: return nullptr;
    }
}

QVariant fromJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::string: return QString::fromStdString(json.get<std::string>());
    case nlohmann::json::value_t::boolean: return json.get<bool>();
    case nlohmann::json::value_t::number_float: return json.get<double>();
    case nlohmann::json::value_t::number_integer: return QVariant::fromValue(json.get<qint64>());
    // The parser gives whole numbers without a minus sign this type, so 5 comes back as quint64
    // and -5 as qint64.
    case nlohmann::json::value_t::number_unsigned: return QVariant::fromValue(json.get<quint64>());
    case nlohmann::json::value_t::array: {
        QVariantList list;
        for (const auto& item : json)
            list.append(fromJson(item));
        return list;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, item] : json.items())
            map.insert(QString::fromStdString(key), fromJson(item));
        return map;
    }
    default: return QVariant();
    }
}

// An older version's number: written as an integer or a floating-point text.
std::optional<double> oldNumber(const QString& key) {
    // The integer form is asked for first; the text is read only when there is none.
    const auto& prefs = core::Preferences::I();
    if (const auto integer = prefs.getInt(key))
        return static_cast<double>(*integer);
    if (const auto text = prefs.getString(key)) {
        bool ok = false;
        const double value = text->toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return std::nullopt;
}

// The argument of "restore" from what is stored; none when nothing is.
std::optional<QVariant> storedPlacement() {
    // The newer entry wins outright, and the old keys are not read when it exists. Text that is
    // not JSON makes parse throw; restoreGeometry catches that and restores nothing.
    if (const auto stored = core::Preferences::I().getString(DesktopWindow::placementKey))
        return fromJson(nlohmann::json::parse(stored->toStdString()));
    const auto x = oldNumber(DesktopWindow::oldXKey);
    const auto y = oldNumber(DesktopWindow::oldYKey);
    const auto w = oldNumber(DesktopWindow::oldWidthKey);
    const auto h = oldNumber(DesktopWindow::oldHeightKey);
    // One complete pair is enough, either the size or the position. A lone x with a lone width
    // counts as nothing stored.
    if (!(w && h) && !(x && y))
        return std::nullopt;
    // Only a width of 900 and a height of 600 stored gives "", 10.0, 10.0, 900.0, 600.0. The
    // defaults are written as doubles so that all four numbers have one type.
    return QVariantList{QStringLiteral(""), x.value_or(10.0), y.value_or(10.0), w.value_or(1280.0),
                        h.value_or(720.0)};
}

// The facade's state; also the listener of the window's events.
struct State final : WindowListener {
    // Both pointers are borrowed and stay null until setPlatform, so each use tests them or runs
    // behind such a test.
    WindowControl* control = nullptr;
    MethodChannel* geometry = nullptr;
    WindowFocus focus;
    // True from the beginning of init, not from its end; a failed init takes it back.
    bool initialised = false;
    int unread = 0;
    // Never holds an empty text, because setOpenChat turns that into none.
    std::optional<QString> openChat;
    core::TimerHandle saveTimer;

    void onWindowFocus() override { focus.set(true); }
    void onWindowBlur() override { focus.set(false); }
    void onWindowMove() override { scheduleSave(); }
    void onWindowResize() override { scheduleSave(); }

    // One save 600 ms after the last event of a burst.
    void scheduleSave() {
        // The callback captures no State; saveGeometryNow looks up the current one when the timer
        // fires.
        saveTimer = core::Clock::I().singleShot(DesktopWindow::saveDelayMs, [] {
            DesktopWindow::saveGeometryNow(); // not awaited: a failed save is replaced by the next
        });
    }

    void applyTitle() {
        // Before init the count and the chat are only remembered, and restoreAfterFirstFrame
        // applies them later.
        if (!initialised || !control)
            return;
        try {
            control->setTitle(desktopWindowTitle(unread, openChat));
        } catch (...) {
        }
    }
};

// Shared, so that a coroutine still running after a test's reset keeps its own
// state alive and can tell that it is no longer the current one.
std::shared_ptr<State>& current() {
    // Returned by reference so that resetForTests can put a new State in its place.
    static std::shared_ptr<State> state;
    if (!state)
        state = std::make_shared<State>();
    return state;
}

QCoro::Task<> restoreGeometry(std::shared_ptr<State> self) {
    if (!self->geometry)
        co_return;
    try {
        // Without a stored placement no call is made at all.
        if (const auto argument = storedPlacement())
            co_await self->geometry->invokeMethod(QStringLiteral("restore"), *argument); // any answer will do
    } catch (...) {
    }
}

QCoro::Task<> restoreAfterFirstFrame(std::shared_ptr<State> self) {
    try {
        // A failure here is swallowed and the restore still follows, so the window also gets its
        // placement, listener and title in that case.
        co_await self->control->firstFrameDrawn();
    } catch (...) {
    }
    if (self != current())
        co_return;
    co_await restoreGeometry(self);
    if (self != current())
        co_return;
    try {
        // Added after the restore has been answered, so State hears no move or resize reported
        // before then. The window gets a raw pointer, which resetForTests withdraws before it lets
        // the State go.
        self->control->addListener(self.get());
    } catch (...) {
    }
    self->applyTitle();
}

} // namespace

void WindowFocus::set(bool value) {
    // Repeated focus events with the same value emit nothing.
    if (value == _value)
        return;
    _value = value;
    Q_EMIT changed(value);
}

// With 3 unread and the chat "Team" the title is "(3) Zuno — Team"; with neither it is just
// "Zuno".
QString desktopWindowTitle(int unread, const std::optional<QString>& chatTitle) {
    QString title = QStringLiteral("Zuno");
    if (chatTitle && !chatTitle->isEmpty())
        title += QStringLiteral(" \u2014 ") + *chatTitle;
    if (unread >= 1)
        title = QStringLiteral("(%1) ").arg(unread) + title;
    return title;
}

// Neither object is owned here, so both must outlive their use by the window functions.
void DesktopWindow::setPlatform(WindowControl* control, MethodChannel* geometry) {
    current()->control = control;
    current()->geometry = geometry;
}

QCoro::Task<> DesktopWindow::init() {
    auto self = current();
    if (!self->control || self->initialised)
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at the test above.
    self->initialised = true;
    try {
        co_await self->control->ensureInitialized();
        if (self != current())
            co_return;
        // Its errors do not reach the catch below, since it handles them itself.
        restoreAfterFirstFrame(self); // not awaited: init completes before the first frame
    } catch (...) {
        qCWarning(lcShell).noquote() << QStringLiteral("DesktopWindow.init failed: ") +
                                            failureText(std::current_exception());
        self->initialised = false; // a later call tries again
    }
}

QCoro::Task<> DesktopWindow::saveGeometryNow() {
    auto self = current();
    if (!self->control || !self->geometry)
        co_return;
    try {
        // The size in full screen is not a placement to come back to, so the last stored one
        // stays.
        if (self->control->isFullScreen())
            co_return;
        const ChannelReply reply = co_await self->geometry->invokeMethod(QStringLiteral("capture"), QVariant());
        // Null while the window is minimised or maximised: the last placement stays.
        if (!reply.isValue() || reply.value.isNull() || self != current())
            co_return;
        // The same key and format that storedPlacement reads at the next start.
        core::Preferences::I().setString(placementKey, QString::fromStdString(toJson(reply.value).dump()));
    } catch (...) {
    }
}

void DesktopWindow::setUnread(int count) {
    auto& self = *current();
    if (count == self.unread)
        return;
    self.unread = count;
    self.applyTitle();
}

void DesktopWindow::setOpenChat(std::optional<QString> title) {
    // Makes an empty title equal to none, so switching between the two does not set the window
    // title again.
    if (title && title->isEmpty())
        title.reset();
    auto& self = *current();
    if (title == self.openChat)
        return;
    self.openChat = std::move(title);
    self.applyTitle();
}

QCoro::Task<> DesktopWindow::showAndFocus() {
    auto self = current();
    if (!self->control)
        co_return;
    try {
        // Showing comes first, because a window that the close button has hidden cannot take the
        // focus.
        self->control->show();
        self->control->focus();
    } catch (...) {
    }
}

WindowFocus& DesktopWindow::focused() { return current()->focus; }

void DesktopWindow::resetForTests() {
    auto& state = current();
    if (state->control) {
        try {
            // Has to happen before the State is replaced below, which may destroy the listener.
            state->control->removeListener(state.get());
        } catch (...) {
        }
    }
    state = std::make_shared<State>();
}

namespace {
std::optional<QString> deviceId(const QString& key) {
    try {
        auto id = core::Preferences::I().getString(key);
        // An empty id and a failed read both count as no device chosen.
        if (id && !id->isEmpty())
            return id;
    } catch (...) {
    }
    return std::nullopt;
}
} // namespace

QCoro::Task<std::optional<QString>> DesktopCapturePrefs::micDevice() { co_return deviceId(micKey); }

QCoro::Task<std::optional<QString>> DesktopCapturePrefs::cameraDevice() { co_return deviceId(cameraKey); }

// Missing becomes an empty text, the same value that setDevice takes to mean no choice.
QString DesktopCapturePrefs::storedDevice(const QString& key) { return deviceId(key).value_or(QString()); }

bool DesktopCapturePrefs::setDevice(const QString& key, const QString& id) {
    bool stored = false;
    try {
        // An empty id removes the key instead of storing an empty text.
        stored = id.isEmpty() ? core::Preferences::I().remove(key) : core::Preferences::I().setString(key, id);
    } catch (...) {
    }
    // Runs even when storing failed; only the returned value tells the caller whether it worked.
    if (changed)
        changed();
    return stored;
}

} // namespace zuno
