#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>


namespace kit {
class Button;
}

namespace zuno {

class LoadingStack;
class ZunoSession;

// The bot accounts the user owns: creating one, issuing a new token for one
// (the old one stops working) and opening the chat with one. A token exists
// here only while the dialog that shows it once is open, and on the clipboard.
class MyBotsPage : public kit::Page {
    Q_OBJECT
public:
    explicit MyBotsPage(ZunoSession& session, QWidget* parent = nullptr);
    ~MyBotsPage() override;

    const std::vector<v1::Account>& bots() const { return _bots; }
    bool loading() const { return _loading; }
    const std::optional<QString>& errorText() const { return _error; }
    bool creating() const { return _creating; }

    QCoro::Task<> reload();
    QCoro::Task<> createBot();
    QCoro::Task<> rotateToken(v1::Account bot);
    QCoro::Task<> messageBot(v1::Account bot);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _refresh();
    QWidget* _buildList();
    QCoro::Task<> _showTokenOnce(QString username, QString token, QString title);
    void _placeFab();

    ZunoSession& _session;
    std::vector<v1::Account> _bots;
    bool _loading = true;
    std::optional<QString> _error;
    bool _creating = false;

    LoadingStack* _stack;
    kit::Button* _fab;
    core::LifeToken _life;
};

// Pushes the page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openMyBotsPage(QWidget* context, ZunoSession& session);

} // namespace zuno
