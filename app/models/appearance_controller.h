#pragma once

#include "models/chat_background.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

// This device's look: what the user chose on the appearance page.
struct AppearanceSettings {
    QColor accent = QColor::fromRgba(0xFF3390ECu);
    ChatBackground bg;                      // every chat without its own
    std::map<qint64, ChatBackground> chatBgs; // chats with their own
    std::optional<QColor> ownBubble;        // none: the feed's own colour
    qreal bubbleRadius = 16;
    qreal chatTextScale = 1;
    bool groupMessages = false;
    bool uiAnimations = true;
};

// The one holder of the appearance settings; the root view, every open chat
// and the appearance page follow `changed`. Kept under "zuno.appearance.v1";
// nothing of it goes to the server.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("zuno.appearance.v1");
    // Where a stored text that did not read cleanly is kept before anything
    // is written over it.
    static inline const QString unreadableKey = QStringLiteral("zuno.appearance.v1.unreadable");

    explicit AppearanceController(QObject* parent = nullptr);
    ~AppearanceController() override;

    // Created on first use with the defaults.
    static AppearanceController& I();
    // nullptr puts the process-wide one back.
    static void setInstance(AppearanceController* controller);

    // In their order, named in the current language; the first is the default.
    static std::vector<std::pair<QString, QColor>> accentPresets();
    static QColor defaultAccent();

    const AppearanceSettings& settings() const { return _s; }
    QColor accent() const { return _s.accent; }
    const ChatBackground& backgroundFor(qint64 chatId) const;

    // Applies the change, notifies, then stores.
    void update(const std::function<void(AppearanceSettings&)>& change);
    // Applies the change and notifies without storing (a slider being dragged).
    void updateLive(const std::function<void(AppearanceSettings&)>& change);
    // None removes the chat's own background, so it follows the default again.
    void setChatBackground(qint64 chatId, std::optional<ChatBackground> background);
    void resetToDefaults();

    // Stores everything; a refused write keeps the settings in memory.
    void save();
    // Reads what parses of the stored text, member by member and background
    // by background; a text with anything unreadable is first kept aside.
    QCoro::Task<> load();

    // False while a stored text that did not read could not be kept aside:
    // saving then would lose it, so nothing is written.
    bool savesAllowed() const { return !_holdSaves; }

Q_SIGNALS:
    void changed();

private:
    void _apply(const std::function<void(AppearanceSettings&)>& change);
    void _dropReplacedPictures(const AppearanceSettings& before) const;
    // True when the text had something that could not be read.
    bool _read(const QString& raw);

    AppearanceSettings _s;
    bool _holdSaves = false;
};

} // namespace zuno
