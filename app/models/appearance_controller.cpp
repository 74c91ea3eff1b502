/*
 * Holds the appearance settings in `_s`, turns them into JSON text for the preferences store and
 * reads them back. Edits go through _apply(), which changes `_s` in place, passes the animation
 * switch to PowerSaver, deletes picture copies no longer in use and emits `changed`; update() then
 * saves, while updateLive() does not. load() runs the stored text through _read() and, when part
 * of it did not read, copies the text aside before a later save can overwrite it. If that copy
 * fails, `_holdSaves` makes save() write nothing.
 */
#include "models/appearance_controller.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "l10n/texts_shell.h"
#include "store/power_saver.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <set>
#include <stdexcept>

namespace zuno {

namespace {

// Not owned: whoever sets it keeps the object alive until setInstance() is called again.
AppearanceController* g_override = nullptr;

using Json = nlohmann::ordered_json;

// A JSON null counts as absent, so callers get nullptr in both cases. The result points into
// `root` and is valid only as long as it is.
const Json* memberOf(const Json& root, const char* name) {
    const auto it = root.find(name);
    return it == root.end() || it->is_null() ? nullptr : &*it;
}

// Throws instead of falling back, so that the `read` helper in _read() keeps the current colour
// and marks the text as damaged.
QColor colorOf(const Json& v) {
    const auto c = colorFromJson(v);
    if (!c)
        throw std::invalid_argument("not a colour");
    return *c;
}

// A finite number; the appearance page's own ranges are far inside these bounds.
qreal realOf(const Json& v, qreal lo, qreal hi) {
    if (!v.is_number())
        throw std::invalid_argument("not a number");
    const double d = v.get<double>();
    if (!std::isfinite(d))
        throw std::invalid_argument("not finite");
    // Out of range is corrected, not counted as damage: a bubbleRadius of 55 with bounds 0 and 40
    // reads as 40.
    return std::clamp(d, double(lo), double(hi));
}

bool flagOf(const Json& v) {
    if (!v.is_boolean())
        throw std::invalid_argument("not a boolean");
    return v.get<bool>();
}

// Takes a member name of "chatBgs" back to the id storedForm() wrote. Text that is not a decimal
// number, or does not fit 64 bits, gives nullopt.
std::optional<qint64> chatIdOf(const std::string& name) {
    bool ok = false;
    const qint64 id = QString::fromStdString(name).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// A set, so a picture shared by several chats counts once and stays in use while one background
// still names it.
std::set<QString> picturesOf(const AppearanceSettings& s) {
    std::set<QString> paths;
    if (!s.bg.imagePath.isEmpty())
        paths.insert(s.bg.imagePath);
    for (const auto& [id, bg] : s.chatBgs)
        if (!bg.imagePath.isEmpty())
            paths.insert(bg.imagePath);
    return paths;
}

QString storedForm(const AppearanceSettings& s) {
    Json root = Json::object();
    root["accent"] = colorToJson(s.accent);
    root["bg"] = s.bg.toJson();
    // Left out when unset; _read() takes a missing "ownBubble" as none, so the choice survives the
    // round trip.
    if (s.ownBubble)
        root["ownBubble"] = colorToJson(*s.ownBubble);
    root["bubbleRadius"] = double(s.bubbleRadius);
    root["chatTextScale"] = double(s.chatTextScale);
    root["groupMessages"] = s.groupMessages;
    root["uiAnimations"] = s.uiAnimations;
    Json chats = Json::object();
    for (const auto& [id, bg] : s.chatBgs)
        chats[std::to_string(id)] = bg.toJson();
    root["chatBgs"] = std::move(chats);
    return QString::fromStdString(root.dump());
}

} // namespace

AppearanceController::AppearanceController(QObject* parent) : QObject(parent) {}
AppearanceController::~AppearanceController() = default;

AppearanceController& AppearanceController::I() {
    if (g_override)
        return *g_override;
    static AppearanceController controller;
    return controller;
}

void AppearanceController::setInstance(AppearanceController* controller) { g_override = controller; }

std::vector<std::pair<QString, QColor>> AppearanceController::accentPresets() {
    return {
        {L::blueDefault(), QColor::fromRgba(0xFF3390ECu)},
        {L::green(), QColor::fromRgba(0xFF3FB269u)},
        {L::purple(), QColor::fromRgba(0xFF8B6CE7u)},
        {L::orange(), QColor::fromRgba(0xFFF09A4Bu)},
        {L::red(), QColor::fromRgba(0xFFE05B5Bu)},
        {L::teal(), QColor::fromRgba(0xFF2FA7A0u)},
    };
}

// Relies on the blue preset staying first. AppearanceSettings spells out the same value for its
// initial accent, so the two have to change together.
QColor AppearanceController::defaultAccent() { return accentPresets().front().second; }

// The reference points into `_s`, so it must not be kept across a change of the settings.
const ChatBackground& AppearanceController::backgroundFor(qint64 chatId) const {
    const auto it = _s.chatBgs.find(chatId);
    return it == _s.chatBgs.end() ? _s.bg : it->second;
}

void AppearanceController::_apply(const std::function<void(AppearanceSettings&)>& change) {
    // A full copy taken before the change, since `change` edits `_s` in place and
    // _dropReplacedPictures() needs the old paths to compare with.
    const AppearanceSettings before = _s;
    change(_s);
    // Set before `changed` goes out, so listeners already run with the new animation setting.
    PowerSaver::setInterfaceAnimations(_s.uiAnimations);
    _dropReplacedPictures(before);
    Q_EMIT changed();
}

void AppearanceController::update(const std::function<void(AppearanceSettings&)>& change) {
    _apply(change);
    save();
}

void AppearanceController::updateLive(const std::function<void(AppearanceSettings&)>& change) { _apply(change); }

// Erasing a chat that has no background of its own is harmless, but still notifies and saves.
void AppearanceController::setChatBackground(qint64 chatId, std::optional<ChatBackground> background) {
    update([&](AppearanceSettings& s) {
        if (background)
            s.chatBgs[chatId] = *background;
        else
            s.chatBgs.erase(chatId);
    });
}

// Replaces the whole struct, so the chats' own backgrounds go too, and _apply() deletes the
// picture copies they used.
void AppearanceController::resetToDefaults() {
    update([](AppearanceSettings& s) { s = AppearanceSettings{}; });
}

void AppearanceController::save() {
    // Checked on each save, so changes keep working in memory while the stored text stays as it
    // was.
    if (_holdSaves) {
        qCWarning(lcShell) << "appearance not saved: the unreadable stored text could not be kept aside";
        return;
    }
    if (!core::Preferences::I().setString(key, storedForm(_s)))
        qCWarning(lcShell) << "appearance not saved; kept in memory";
}

QCoro::Task<> AppearanceController::load() {
    const std::optional<QString> raw = core::Preferences::I().getString(key);
    if (!raw)
        co_return;
    if (_read(*raw)) {
        qCWarning(lcShell) << "appearance: stored settings partly unreadable; what reads is used";
        // Kept aside first, so a later save never writes over the only copy.
        _holdSaves = !core::Preferences::I().setString(unreadableKey, *raw);
    }
    // Needed even when nothing was read: PowerSaver has to match whatever `_s` now holds.
    PowerSaver::setInterfaceAnimations(_s.uiAnimations);
    Q_EMIT changed();
}

// Returns early only when the text is not JSON or its root is not an object; `_s` is then
// untouched. Otherwise it reads on past bad members and reports them together through `damaged`.
bool AppearanceController::_read(const QString& raw) {
    Json root;
    try {
        root = Json::parse(raw.toStdString());
    } catch (const std::exception&) {
        return true;
    }
    if (!root.is_object())
        return true;
    bool damaged = false;
    // Each member on its own: a bad one keeps the current value and the rest still read.
    const auto read = [&](auto&& step) {
        try {
            step();
        } catch (const std::exception&) {
            damaged = true;
        }
    };
    read([&] {
        if (const auto* v = memberOf(root, "accent"))
            _s.accent = colorOf(*v);
    });
    read([&] {
        const auto* v = memberOf(root, "bg");
        // Unlike the accent, a missing "bg" resets to the default background. One of the wrong
        // kind throws before the assignment, so the current background stays.
        _s.bg = v ? ChatBackground::fromJson(*v) : ChatBackground{};
    });
    read([&] {
        const auto* v = memberOf(root, "ownBubble");
        _s.ownBubble = v ? std::optional<QColor>(colorOf(*v)) : std::nullopt;
    });
    read([&] {
        if (const auto* v = memberOf(root, "bubbleRadius"))
            _s.bubbleRadius = realOf(*v, 0, 40);
    });
    read([&] {
        if (const auto* v = memberOf(root, "chatTextScale"))
            _s.chatTextScale = realOf(*v, 0.5, 2);
    });
    read([&] {
        if (const auto* v = memberOf(root, "groupMessages"))
            _s.groupMessages = flagOf(*v);
    });
    read([&] {
        if (const auto* v = memberOf(root, "uiAnimations"))
            _s.uiAnimations = flagOf(*v);
    });
    read([&] {
        const auto* chats = memberOf(root, "chatBgs");
        if (!chats) {
            _s.chatBgs.clear();
            return;
        }
        if (!chats->is_object())
            throw std::invalid_argument("chatBgs is not an object");
        // Cleared only after the kind check, so a "chatBgs" that is not an object leaves the
        // current map alone.
        _s.chatBgs.clear();
        for (const auto& [name, value] : chats->items()) {
            const auto id = chatIdOf(name);
            if (!id) {
                damaged = true;
                continue;
            }
            // A nested `read`, so one bad background does not end the loop over the others. The
            // right side of the assignment is evaluated first, so a throw adds no empty entry for
            // that chat.
            read([&] { _s.chatBgs[*id] = ChatBackground::fromJson(value); });
        }
    });
    return damaged;
}

// Compares the pictures used before and after a change. If bg_a and bg_b were in use and only bg_b
// still is, bg_a is deleted, provided isOwnBackgroundCopy() recognises it; a picture the user
// keeps elsewhere is left alone.
void AppearanceController::_dropReplacedPictures(const AppearanceSettings& before) const {
    const std::set<QString> now = picturesOf(_s);
    for (const QString& path : picturesOf(before)) {
        if (now.contains(path) || !isOwnBackgroundCopy(path))
            continue;
        // The link itself, never what it points to: QFile::remove does not follow.
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, hence the separate isSymLink()
        // test. A file already gone is skipped without a warning.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
            qCWarning(lcShell) << "appearance: an old background picture could not be removed";
    }
}

} // namespace zuno
