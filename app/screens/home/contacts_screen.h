#pragma once

#include "core/life_token.h"
#include "screens/home/contact_listing.h"

#include "zuno/v1/model.pb.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <set>

class QLabel;
class QScrollArea;

namespace kit {
class Button;
class IconButton;
class LinearProgress;
class TextField;
} // namespace kit

namespace zuno {

class DirectorySearch;
class DirectoryStatus;
class PeopleListView;
class PersonRowsModel;
class SectionLabel;
class ZunoSession;

// The contacts tab: the contact list, filtered as the user types, with the
// directory's people and bots for the same query below it; adding by user
// name or from the results, scanning a QR code, and every contact's actions
// (message, audio call, profile, remove, block).
class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactsScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ContactsScreen() override;

    ZunoSession& session() const { return _session; }
    // Loads the list from the server; never fails. The user profile calls it too.
    QCoro::Task<> reload();
    // A directory result: one request at a time per account.
    QCoro::Task<> addResult(v1::Account account);
    // The add sheet's submit: `sheet` is the sheet's content, closed on success.
    QCoro::Task<> addFromSheet(QPointer<QWidget> sheet, QString text);
    QCoro::Task<> showAddSheet();
    QCoro::Task<> openScanner();
    // "chat", "call", "profile", "remove" or "block".
    QCoro::Task<> runAction(QString value, v1::Account account);
    // The entries of a contact's menu, in order ("" is the divider).
    static QStringList menuValues(const v1::Account& account);
    void openProfile(const v1::Account& account);

    void setQuery(const QString& text);
    bool loading() const { return _loading; }
    const std::optional<QString>& lastError() const { return _errorText; }
    const std::optional<QList<v1::Account>>& contacts() const { return _contacts; }
    const std::set<qint64>& adding() const { return _adding; }
    const ContactListing& listing() const { return _listing; }
    bool addingFromSheet() const { return _sheetBusy; }
    DirectorySearch& directory() const { return *_directory; }
    kit::TextField* searchField() const { return _field; }
    PeopleListView* contactsView() const { return _contactsView; }
    PeopleListView* directoryView() const { return _directoryView; }
    DirectoryStatus* directoryStatus() const { return _status; }
    QLabel* errorLabel() const { return _errorLabel; }
    QWidget* emptyState() const { return _empty; }
    QLabel* nothingLabel() const { return _nothing; }
    kit::LinearProgress* progress() const { return _progress; }
    kit::IconButton* addButton() const { return _add; }
    kit::IconButton* scanButton() const { return _scan; }

private:
    void _onSessionChanged();
    void _refresh();
    QCoro::Task<> _openMenu(int row, QRect globalRect);
    QCoro::Task<> _openChat(v1::Account account);
    QCoro::Task<> _call(v1::Account account);
    QCoro::Task<> _remove(v1::Account account);
    QCoro::Task<> _block(v1::Account account);

    ZunoSession& _session;
    DirectorySearch* _directory;
    std::optional<QList<v1::Account>> _contacts;
    std::set<qint64> _adding;
    bool _online = false;
    QString _query;
    bool _loading = true;
    std::optional<QString> _errorText;
    qint64 _seenVersion = -1;
    bool _sheetBusy = false;
    ContactListing _listing;

    kit::IconButton* _add;
    kit::IconButton* _scan;
    QScrollArea* _scroll;
    kit::TextField* _field;
    SectionLabel* _myContacts;
    kit::LinearProgress* _progress;
    QWidget* _errorRow;
    QLabel* _errorLabel;
    QWidget* _empty;
    QLabel* _nothing;
    PersonRowsModel* _contactsModel;
    PeopleListView* _contactsView;
    QWidget* _globalDivider;
    SectionLabel* _global;
    PersonRowsModel* _directoryModel;
    PeopleListView* _directoryView;
    DirectoryStatus* _status;
    core::LifeToken _life;
};

} // namespace zuno
