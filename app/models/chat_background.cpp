/*
 * Converts chat backgrounds and colours to and from their stored JSON form, and tells which
 * picture files are the app's own copies. Reading is lenient about absence and strict about kind:
 * a missing or null member takes its default, while one of the wrong kind throws through
 * wrongKind(), so a caller can drop that background and keep others.
 */
#include "models/chat_background.h"

#include "core/preferences.h"
#include "store/power_saver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zuno {

namespace {

// Marked noreturn because the helpers below go on to use the value straight after the check.
[[noreturn]] void wrongKind(const char* member) {
    throw std::invalid_argument(std::string("background member of the wrong kind: ") + member);
}

// Returns nullptr for null as well as for a missing member, which is why the readers below need no
// null case of their own.
const nlohmann::ordered_json* memberOf(const nlohmann::ordered_json& json, const char* name) {
    const auto it = json.find(name);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

QColor colorMember(const nlohmann::ordered_json& json, const char* name, quint32 fallback) {
    const auto* v = memberOf(json, name);
    if (!v)
        return QColor::fromRgba(fallback);
    const auto color = colorFromJson(*v);
    if (!color)
        wrongKind(name);
    return *color;
}

QString textMember(const nlohmann::ordered_json& json, const char* name) {
    const auto* v = memberOf(json, name);
    if (!v)
        return {};
    if (!v->is_string())
        wrongKind(name);
    return QString::fromStdString(v->get<std::string>());
}

bool flagMember(const nlohmann::ordered_json& json, const char* name) {
    const auto* v = memberOf(json, name);
    if (!v)
        return false;
    if (!v->is_boolean())
        wrongKind(name);
    return v->get<bool>();
}

} // namespace

QString chatBackgroundTypeName(ChatBackgroundType type) {
    switch (type) {
    case ChatBackgroundType::standard: return QStringLiteral("standard");
    case ChatBackgroundType::solid: return QStringLiteral("solid");
    case ChatBackgroundType::gradient: return QStringLiteral("gradient");
    case ChatBackgroundType::image: return QStringLiteral("image");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new type is not handled.
    return QStringLiteral("standard");
}

// Searches by the names chatBackgroundTypeName() gives, so the two directions cannot drift apart.
// A new type has to be added to this list too, or its stored name will not be recognised.
std::optional<ChatBackgroundType> chatBackgroundTypeFromName(const QString& name) {
    for (auto type : {ChatBackgroundType::standard, ChatBackgroundType::solid, ChatBackgroundType::gradient,
                      ChatBackgroundType::image})
        if (chatBackgroundTypeName(type) == name)
            return type;
    return std::nullopt;
}

// rgba() is unsigned, and widening it to 64 bits keeps it positive: opaque 0xFF3390EC is stored as
// 4281569516.
nlohmann::ordered_json colorToJson(const QColor& color) { return qint64(color.rgba()); }

std::optional<QColor> colorFromJson(const nlohmann::ordered_json& json) {
    if (json.is_number_unsigned() || json.is_number_integer()) {
        // An unsigned number too large for qint64 turns negative here and is refused by the range
        // check below.
        const qint64 v = json.get<qint64>();
        if (v < 0 || v > qint64(0xFFFFFFFFu))
            return std::nullopt;
        return QColor::fromRgba(quint32(v));
    }
    if (json.is_number_float()) {
        const double v = json.get<double>();
        // A whole number written as a float is accepted: 4281569516.0 reads as a colour, 1.5 does
        // not.
        if (!std::isfinite(v) || v < 0 || v > double(0xFFFFFFFFu) || v != std::floor(v))
            return std::nullopt;
        return QColor::fromRgba(quint32(v));
    }
    return std::nullopt;
}

nlohmann::ordered_json ChatBackground::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["type"] = chatBackgroundTypeName(type).toStdString();
    j["color1"] = colorToJson(color1);
    j["color2"] = colorToJson(color2);
    if (!imagePath.isEmpty())
        j["imagePath"] = imagePath.toStdString();
    if (!imageData.isEmpty())
        j["imageData"] = imageData.toStdString();
    j["dim"] = double(dim);
    j["blur"] = blur;
    j["motion"] = motion;
    return j;
}

// Null gives the default background. Members are read into a local, so a throw halfway leaves the
// caller without a half-filled result.
ChatBackground ChatBackground::fromJson(const nlohmann::ordered_json& json) {
    ChatBackground bg;
    if (json.is_null())
        return bg;
    if (!json.is_object())
        throw std::invalid_argument("background is not an object");
    if (const auto* type = memberOf(json, "type")) {
        if (!type->is_string())
            wrongKind("type");
        // An unknown type name falls back to standard without throwing; only a type that is not
        // text counts as the wrong kind.
        bg.type = chatBackgroundTypeFromName(QString::fromStdString(type->get<std::string>()))
                      .value_or(ChatBackgroundType::standard);
    }
    bg.color1 = colorMember(json, "color1", defaultColor1);
    bg.color2 = colorMember(json, "color2", defaultColor2);
    bg.imagePath = textMember(json, "imagePath");
    bg.imageData = textMember(json, "imageData");
    if (const auto* dim = memberOf(json, "dim")) {
        if (!dim->is_number())
            wrongKind("dim");
        const double d = dim->get<double>();
        // A dimming outside 0..1 would paint nonsense; keep it a valid opacity.
        bg.dim = std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.0;
    }
    bg.blur = flagMember(json, "blur");
    bg.motion = flagMember(json, "motion");
    return bg;
}

// Works on a copy, so the user's stored choice is kept and returns once the power saver allows it.
// It can only switch effects off, never on.
ChatBackground ChatBackground::respectPower(const PowerSaver& power) const {
    ChatBackground out = *this;
    out.blur = blur && power.allowsBlur();
    out.motion = motion && power.allowsMotion();
    return out;
}

} // namespace zuno

namespace zuno {

std::optional<QString> chatBackgroundsDir() {
    const auto base = core::privateAppDataDir();
    if (!base)
        return std::nullopt;
    return *base + QStringLiteral("/chat_backgrounds");
}

// Judged by location and name alone: the file must lie directly in the backgrounds folder, not in
// a subfolder, and start with "bg_". The path is not resolved through links, so a link in the
// folder is judged by its own name. AppearanceController deletes pictures on the strength of this
// answer.
bool isOwnBackgroundCopy(const QString& path) {
    if (path.isEmpty())
        return false;
    const auto dir = chatBackgroundsDir();
    if (!dir)
        return false;
    const QFileInfo info(path);
    return info.absolutePath() == QDir(*dir).absolutePath() && info.fileName().startsWith(QStringLiteral("bg_"));
}

} // namespace zuno
