#pragma once

#include "screens/home/search_rules.h"

#include "zuno/v1/model.pb.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <unordered_map>

class QLineEdit;

namespace kit {
class IconButton;
}

namespace zuno {

class ChatListView;
class Routes;
class DirectorySearch;
class DirectoryStatus;
class SearchResultsDelegate;
class SearchResultsModel;
class ZunoSession;

// The full-screen search the chat list opens: one query searches the device
// (the user's chats and stored messages, offline too, on every keystroke) and
// the server's directory (people, bots, public groups and channels, after a
// pause in typing). Results show as the user's chats, the directory's rows in
// one ranked list, and the messages; an empty query shows the recent chats.
class SearchScreen : public QWidget {
    Q_OBJECT
public:
    // `routes` lead where a result is tapped; they outlive the screen.
    SearchScreen(ZunoSession& session, Routes& routes, QWidget* parent = nullptr);
    ~SearchScreen() override;

    // The trimmed text of the field.
    QString query() const;
    QLineEdit* field() const { return _field; }
    kit::IconButton* clearButton() const { return _clear; }
    ChatListView* view() const { return _view; }
    SearchResultsModel* model() const { return _model; }
    DirectorySearch& directory() const { return *_directory; }
    // The directory's status over its row; null in the start view.
    DirectoryStatus* status() const;
    bool showsStartView() const;
    const DeviceMatches& deviceMatches() const { return _device; }

    // As if the row were tapped.
    void activateRow(int row);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _onSessionChanged();
    void _refresh();
    void _rebuild();
    void _syncStatus(bool rowsReset);
    void _clearQuery();
    void _openChat(qint64 chatId);

    ZunoSession& _session;
    Routes& _routes;
    DirectorySearch* _directory;
    QLineEdit* _field;
    kit::IconButton* _back;
    kit::IconButton* _clear;
    QWidget* _start;
    ChatListView* _view;
    SearchResultsModel* _model;
    SearchResultsDelegate* _delegate;
    QPointer<DirectoryStatus> _status;
    DeviceMatches _device;
    // The chat list as the search reads it; read again after each session change.
    std::optional<std::vector<ListedChat>> _listed;
    // The people of the directory rows, by account id, for their taps.
    std::unordered_map<qint64, v1::Account> _people;
};

} // namespace zuno
