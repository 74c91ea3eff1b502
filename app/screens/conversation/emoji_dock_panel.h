#pragma once

#include "zuno/v1/chat.pb.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zuno {

class ZunoSession;

// The emoji panel docked in the composer area while it is open: the recently
// used emoji, the built-in groups and the custom emoji of the user's own and
// installed sets, in one scrolling list. It stays open after a pick.
class EmojiDockPanel : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& emoji)> onTextEmoji;
        std::function<void(const QString& fileId)> onCustomEmoji;
        std::function<void()> onClose;
        // Opens the emoji sets page; without one the panel offers no such button.
        std::function<void()> onInstallSets;
    };

    // The panel's height on a window `screenHeight` high.
    static int heightFor(int screenHeight);

    EmojiDockPanel(ZunoSession& session, Callbacks callbacks, QWidget* parent = nullptr);

    // Whether the set list has come (or failed, which shows no sets).
    bool setsLoaded() const { return _sets.has_value(); }
    QScrollArea* scrollArea() const { return _scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void _build();
    void _fillRecents();
    void _fillCustom();
    void _followWindowHeight();
    QCoro::Task<> _loadSets();
    QCoro::Task<> _loadRecents();

    ZunoSession& _session;
    Callbacks _callbacks;
    QScrollArea* _scroll = nullptr;
    QWidget* _recents = nullptr;
    QWidget* _custom = nullptr;
    QVBoxLayout* _customColumn = nullptr;
    std::optional<v1::EmojiSetList> _sets;
    QPointer<QWidget> _watchedWindow;
};

} // namespace zuno
