#pragma once

#include "core/clock.h"
#include "screens/calls/call_pip.h"
#include "screens/calls/call_tiles.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace zuno {

class CallService;
class ZunoSession;
enum class CallPhase;

// The call in progress, full screen: the ringing view, the waiting and talk
// views of a one-to-one call, the grid of a group call and the end view, with
// the controls under them. It rebuilds on every change of the call.
class CallScreen : public QWidget {
    Q_OBJECT
public:
    CallScreen(CallService& calls, ZunoSession& session, QWidget* parent = nullptr);
    ~CallScreen() override;

    std::optional<qint64> slideId() const { return _slideId; }
    void openSlide(qint64 id);
    void closeSlide();
    // The status under the name (or in the group bar) right now.
    QString statusText() const;

    // A participant's name: the chat member's, else the call's own record, else "?".
    QString nameOf(qint64 accountId) const;
    std::optional<QString> avatarFileOf(qint64 accountId) const;
    QList<CallTileData> presentationTiles() const;
    // "3 · Anna, Bob, You", or the count alone.
    QString participantsLine() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void _onChange();
    void _rebuild();
    // The sheets and dialogs opened over the window while this screen was shown, topmost last.
    QList<QWidget*> _ownSheets() const;
    void _closeOwnSheets();
    void _tick();
    QWidget* _build();
    QWidget* _body();
    QWidget* _center(bool live, const QString& status);
    void _addPip(QWidget* stack);
    QWidget* _incoming();
    QWidget* _presentationGrid();
    QWidget* _title(const QString& status);
    QWidget* _groupTopBar();
    QWidget* _overlayTopRow();
    QWidget* _avatars();
    QWidget* _screenChip();
    QWidget* _securityButton();
    QWidget* _minimizeButton();
    QLabel* _statusLabel(const QString& status, int style);
    QString _statusFor(const QString& status) const;
    QString _baseStatus() const;
    QString _participantName(qint64 accountId, bool forAvatar) const;
    QList<qint64> _counted() const;
    QCoro::Task<> _loadMembers(qint64 chatId);
    QCoro::Task<> _loadContacts();

    CallService& _calls;
    ZunoSession& _session;
    std::optional<qint64> _slideId;
    QMap<qint64, v1::Account> _contacts;
    CallPipPlace _pip;
    int _pipTop = 0; // the height of the top row the self view keeps clear of
    QWidget* _content = nullptr;
    QList<QPointer<QLabel>> _statusLabels;
    core::TimerHandle _clock; // the talk time's second tick while the call runs
    std::optional<CallPhase> _shownPhase;
    QList<QPointer<QWidget>> _sheetsBefore; // open over the window when this screen was shown
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zuno
