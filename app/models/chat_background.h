#pragma once

#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zuno {

class PowerSaver;

enum class ChatBackgroundType { standard, solid, gradient, image };

QString chatBackgroundTypeName(ChatBackgroundType type); // "standard", "solid", …
std::optional<ChatBackgroundType> chatBackgroundTypeFromName(const QString& name);

// A chat background as stored, edited and drawn behind a chat's messages.
struct ChatBackground {
    static constexpr quint32 defaultColor1 = 0xFFE6EBEEu;
    static constexpr quint32 defaultColor2 = 0xFFCBD8DFu;

    ChatBackgroundType type = ChatBackgroundType::standard;
    QColor color1 = QColor::fromRgba(defaultColor1);
    QColor color2 = QColor::fromRgba(defaultColor2);
    QString imagePath;
    QString imageData; // the picture as base64; wins over imagePath when set
    qreal dim = 0;     // opacity of a black layer over everything
    bool blur = false; // pictures only
    bool motion = false;

    bool operator==(const ChatBackground&) const = default;

    // Members in their stored order; empty picture fields are left out.
    nlohmann::ordered_json toJson() const;
    // Missing members take their defaults; a member of the wrong kind throws
    // std::invalid_argument naming it, so the caller can skip this background.
    static ChatBackground fromJson(const nlohmann::ordered_json& json);

    // Blur and motion stay on only while the power saver allows them.
    ChatBackground respectPower(const PowerSaver& power) const;
};

// A colour as stored in JSON: unsigned 32-bit ARGB.
nlohmann::ordered_json colorToJson(const QColor& color);
// nullopt for anything but a whole number within 0 to 0xFFFFFFFF.
std::optional<QColor> colorFromJson(const nlohmann::ordered_json& json);

} // namespace zuno

namespace zuno {

// Where picked background pictures are copied; nullopt without an app data folder.
std::optional<QString> chatBackgroundsDir();
// A copy this app made there (only those are ever deleted).
bool isOwnBackgroundCopy(const QString& path);

} // namespace zuno
