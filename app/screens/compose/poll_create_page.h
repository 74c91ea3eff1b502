#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "screens/compose/poll_create_form.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kit {
class Button;
class Chip;
class IconButton;
class MultiLineField;
class TextField;
} // namespace kit

namespace zuno {

class PollMarkButton;
class PollSwitchRow;
class SettingsListView;
class ZunoSession;

// A new poll for one chat: the question, two to ten options (marked correct in
// a quiz), four switches and an expiry. The page creates the poll itself and
// closes once the server has it; a failure is shown above the button and
// every entry stays for another try.
class PollCreateScreen : public kit::Page {
    Q_OBJECT
public:
    PollCreateScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~PollCreateScreen() override;

    const PollCreateForm& form() const { return _form; }
    bool canSend() const { return _form.canSend(); }
    bool sending() const { return _sending; }
    // The last create's failure in the current language; none before one or while retrying.
    std::optional<QString> errorText() const;

    // Creates the poll when the form may be sent and no create is running.
    QCoro::Task<> send();
    void addOption();
    void removeOption(int index);

private:
    struct OptionRow {
        QWidget* row;
        PollMarkButton* mark;
        kit::TextField* field;
        kit::IconButton* remove;
    };
    OptionRow _makeOptionRow();
    int _rowIndex(const QWidget* row) const;
    void _orderTabs();
    void _applyTexts();
    void _refresh();

    ZunoSession& _session;
    qint64 _chatId;
    PollCreateForm _form;
    bool _sending = false;
    std::exception_ptr _failure;

    SettingsListView* _list;
    kit::MultiLineField* _question;
    QVBoxLayout* _optionColumn;
    std::vector<OptionRow> _rows;
    kit::Button* _add;
    PollSwitchRow* _anonymous;
    PollSwitchRow* _multiple;
    PollSwitchRow* _suggestions;
    PollSwitchRow* _quiz;
    QLabel* _expiryHeading;
    std::vector<std::pair<std::optional<qint32>, kit::Chip*>> _chips;
    QWidget* _errorSpace;
    QLabel* _errorLabel;
    kit::Button* _create;
    core::LifeToken _life;
};

} // namespace zuno
