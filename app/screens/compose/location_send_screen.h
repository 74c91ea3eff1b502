#pragma once

#include "core/geo_position.h"
#include "core/life_token.h"
#include "kit/app_bar.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace kit {
class Button;
class Chip;
class IconView;
} // namespace kit

namespace zuno {

class MapView;
class ZunoSession;

namespace locsend {
// The sharing durations offered, in seconds: 15 min, 1 h, 8 h, 24 h.
inline constexpr std::array<qint32, 4> kPresets = {900, 3600, 28800, 86400};
// "15 min", "1 h 30 min", "8 h".
QString durationLabel(qint64 seconds);
// Whole minutes from 1 to 1440 out of the dialog's text (blanks around it allowed); none otherwise.
std::optional<int> parseMinutes(const QString& text);
// The point as the geolocation service reported it.
v1::GeoPoint pointOf(const GeoFix& fix);
} // namespace locsend

// Asks for a custom sharing duration: whole minutes from 1 to 1440, or none.
QCoro::Task<std::optional<int>> askSharingMinutes(QWidget* anchor, int initialMinutes);

// Reads the device's position, shows it on a small map and sends it to one
// chat: once, or as the start of live sharing for a chosen time. Closes itself
// once the server took it; every failure stays on the page as a text.
class LocationSendScreen : public kit::Page {
    Q_OBJECT
public:
    LocationSendScreen(ZunoSession& session, qint64 chatId, bool live, QWidget* parent = nullptr,
                       GeoAccess* geo = nullptr);
    ~LocationSendScreen() override;

    bool locating() const { return _locating; }
    bool sending() const { return _sending; }
    const std::optional<GeoFix>& position() const { return _position; }
    const std::optional<QString>& errorText() const { return _error; }
    qint32 durationSeconds() const { return _duration; }
    void setDurationSeconds(qint32 seconds);

    QCoro::Task<> locate();
    QCoro::Task<> send();
    QCoro::Task<> pickCustom();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _applyTexts();
    void _refresh();

    ZunoSession& _session;
    qint64 _chatId;
    bool _live;
    GeoAccess& _geo;
    std::optional<GeoFix> _position;
    std::optional<QString> _error;
    bool _locating = true;
    bool _sending = false;
    qint32 _duration = 3600;
    bool _started = false;

    QWidget* _spinner;
    QWidget* _mapBox;
    MapView* _map = nullptr;
    QLabel* _coords;
    QWidget* _durationBox;
    QLabel* _durationHeading;
    std::vector<std::pair<qint32, kit::Chip*>> _chips;
    kit::Chip* _custom;
    QLabel* _info;
    QLabel* _errorLabel;
    kit::Button* _again;
    kit::Button* _sendButton;
    core::LifeToken _life;
};

// Pushes the location send page for the chat on the navigator of `context`;
// completes when the page is closed.
QCoro::Task<> openLocationSendScreen(QWidget* context, ZunoSession& session, qint64 chatId, bool live);

} // namespace zuno
