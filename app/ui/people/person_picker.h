#pragma once

#include "zuno/v1/model.pb.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace kit {
class Button;
class TextField;
} // namespace kit

namespace zuno {

class PersonSearchController;
class PersonSearchList;
class ZunoSession;

// The one sheet in which the user chooses people. Its mode follows from what
// the caller gives: a maximum makes a limited selection that closes with the
// chosen account ids; an add function makes the add mode that closes with the
// user names it accepted; otherwise a tap picks one person and closes.
class PersonPickerSheet : public QWidget {
    Q_OBJECT
public:
    enum class Mode { singlePick, add, limited };
    using AddFunction = std::function<QCoro::Task<bool>(v1::Account)>;
    struct Options {
        ZunoSession* session = nullptr;
        QString title;
        // Single pick: shown at the end of rows the server found (empty: none).
        // Limited: the confirm button's label.
        QString actionLabel;
        std::function<void(const v1::Account&)> onPick = {};
        AddFunction add = {};
        QSet<qint64> exclude = {};
        std::optional<int> maximum = std::nullopt;
        std::optional<QList<v1::Account>> roster = std::nullopt;
    };

    explicit PersonPickerSheet(Options options, QWidget* parent = nullptr);
    ~PersonPickerSheet() override;

    Mode mode() const;
    PersonSearchController* controller() const { return _search; }
    PersonSearchList* list() const { return _list; }
    // The selected people, in the order they were selected.
    QList<v1::Account> selection() const;
    bool isBusy() const { return _busy; }
    std::optional<QString> errorText() const { return _error; }

    // A failure of the add function as the short reason shown under the chips.
    static QString errorReason(const std::exception& error);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool _stillShown() const;
    bool _canToggle(const v1::Account& account) const;
    bool _isSelected(const v1::Account& account) const;
    void _onTap(const v1::Account& account);
    void _remove(qint64 accountId);
    QCoro::Task<> _commit();
    void _refresh();
    void _rebuildChips();

    Options _options;
    PersonSearchController* _search;
    kit::TextField* _field;
    PersonSearchList* _list;
    // The footer of the add and limited modes.
    QScrollArea* _chipsScroll = nullptr;
    QWidget* _chips = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QLabel* _errorLabel = nullptr;
    kit::Button* _commitButton = nullptr;
    kit::Button* _cancelButton = nullptr;

    std::vector<v1::Account> _selection;
    // Everyone added since the sheet opened, also by an earlier press that
    // ended with a failure, so the caller hears of them all.
    QStringList _added;
    bool _busy = false;
    std::optional<QString> _error;
    bool _focused = false;
};

// A single-pick sheet; the chosen person reaches `onPick` after the sheet has
// closed. Completes when it has closed.
QCoro::Task<> showPersonPicker(QString actionLabel, QWidget* context, std::function<void(const v1::Account&)> onPick,
                               ZunoSession* session, QString title, QSet<qint64> exclude = {});

// An add-mode sheet: the user names `add` accepted, or none when dismissed.
QCoro::Task<QStringList> showMultiPersonPicker(QWidget* context, QSet<qint64> exclude,
                                               PersonPickerSheet::AddFunction add, ZunoSession* session,
                                               QString title);

// A limited selection among `roster`: the chosen account ids in selection
// order, or nothing when cancelled or dismissed.
QCoro::Task<std::optional<QList<qint64>>> showLimitedPersonPicker(QWidget* context, ZunoSession* session, QString title,
                                                                  QString actionLabel, int maximum,
                                                                  QList<v1::Account> roster);

} // namespace zuno
