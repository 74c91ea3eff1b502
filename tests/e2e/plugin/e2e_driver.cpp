// Loaded into the real client by the end-to-end test through Qt's generic
// plugin mechanism (QT_QPA_GENERIC_PLUGINS=zunoe2e), so the shipped program
// carries no test hooks. It drives the screens the way a user would — keys
// into the focused field, clicks on buttons — and reports on standard output,
// one "E2E <what>" line each: either a fixed script's milestones, or with
// ZUNO_E2E=commands the answers to the commands the test writes on standard
// input (command_driver.h).
#include "command_driver.h"

#include <algorithm>

#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void report(const QString& line) {
    std::fprintf(stdout, "E2E %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

template <typename T = QWidget>
T* findVisible(const QString& name) {
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == name && w->isVisible())
            if (auto* t = qobject_cast<T*>(w))
                return t;
    }
    return nullptr;
}

// One step of the script: polled until it reports done.
using Step = std::function<bool()>;

class Driver : public QObject {
public:
    explicit Driver(const QString& script) {
        const QStringList parts = script.split(u'|');
        const QString mode = parts.value(0);
        if (mode == u"register" && parts.size() == 4)
            _register(parts[1], parts[2], parts[3]);
        else if (mode == u"restore")
            _restore();
        else if (mode == u"update")
            _update();
        else
            report(QStringLiteral("bad-script"));
        connect(&_tick, &QTimer::timeout, this, &Driver::_run);
        _tick.start(50);
    }

private:
    void _register(QString email, QString nickname, QString password) {
        _steps.push_back([] {
            // The caret waits in the first field of the sign-in screen.
            if (!findVisible(QStringLiteral("loginScreen")))
                return false;
            QWidget* focus = QApplication::focusWidget();
            auto* identifier = findVisible(QStringLiteral("loginIdentifier"));
            if (!focus || !identifier || !identifier->isAncestorOf(focus))
                return false;
            report(QStringLiteral("login-focused"));
            return true;
        });
        _steps.push_back([] {
            auto* create = findVisible<QPushButton>(QStringLiteral("loginCreate"));
            if (!create)
                return false;
            QTest::mouseClick(create, Qt::LeftButton);
            return true;
        });
        _steps.push_back([email, nickname, password] {
            auto* emailInput = findVisible<QLineEdit>(QStringLiteral("registerEmailInput"));
            auto* nickInput = findVisible<QLineEdit>(QStringLiteral("registerNicknameInput"));
            auto* passwordInput = findVisible<QLineEdit>(QStringLiteral("registerPasswordInput"));
            if (!emailInput || !nickInput || !passwordInput)
                return false;
            QTest::keyClicks(emailInput, email);
            QTest::keyClicks(nickInput, nickname);
            QTest::keyClicks(passwordInput, password);
            return true;
        });
        _steps.push_back([] {
            auto* submit = findVisible<QPushButton>(QStringLiteral("registerSubmit"));
            if (!submit || !submit->isEnabled())
                return false;
            QTest::mouseClick(submit, Qt::LeftButton);
            return true;
        });
        _awaitSignedIn(QStringLiteral("signed-in"));
    }

    void _restore() {
        _steps.push_back([this] {
            if (findVisible(QStringLiteral("loginScreen")) && !_loginSeen) {
                _loginSeen = true;
                report(QStringLiteral("login-shown"));
            }
            return true;
        });
        _awaitSignedIn(QStringLiteral("restored"));
    }

    // The update offered at start: reports it, asks for it, reports the outcome.
    void _update() {
        _steps.push_back([] {
            auto* action = findVisible<QPushButton>(QStringLiteral("updateDialogAction"));
            auto* body = findVisible<QLabel>(QStringLiteral("updateDialogBody"));
            if (!action || !body)
                return false;
            report(QStringLiteral("update-offered ") + body->text());
            QTest::mouseClick(action, Qt::LeftButton);
            return true;
        });
        _steps.push_back([] {
            auto* message = findVisible<QLabel>(QStringLiteral("updateDialogMessage"));
            if (findVisible(QStringLiteral("updateDialogFailed")))
                report(QStringLiteral("update-failed"));
            if (!message)
                return false;
            report(QStringLiteral("update-outcome ") + message->text());
            return true;
        });
    }

    void _awaitSignedIn(const QString& milestone) {
        _steps.push_back([this, milestone] {
            if (findVisible(QStringLiteral("loginScreen")) && !_loginSeen) {
                _loginSeen = true;
                report(QStringLiteral("login-shown"));
            }
            // The account heads the home shell's settings tab; its devices row counts
            // the sessions once the server has answered, so the client is online.
            if (auto* settings = findVisible<QAbstractButton>(QStringLiteral("homeNavSettings"));
                settings && !settings->isChecked())
                settings->click();
            auto* name = findVisible<QLabel>(QStringLiteral("settingsHeaderName"));
            auto* username = findVisible<QLabel>(QStringLiteral("settingsHeaderUsername"));
            auto* devices = findVisible(QStringLiteral("settingsRow-devices"));
            if (!name || !username || !devices)
                return false;
            const auto texts = devices->findChildren<QLabel*>();
            const bool counted = std::any_of(texts.begin(), texts.end(), [](const QLabel* label) {
                return label->text().startsWith(QStringLiteral("Active sessions: "));
            });
            if (!counted)
                return false;
            report(milestone + u' ' + name->text() + u' ' + username->text());
            return true;
        });
    }

    void _run() {
        while (_next < _steps.size() && _steps[_next]())
            ++_next;
        if (_next == _steps.size())
            _tick.stop();
    }

    QTimer _tick;
    std::vector<Step> _steps;
    size_t _next = 0;
    bool _loginSeen = false;
};

} // namespace

class E2eDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "e2e_driver.json")
public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(u"zunoe2e", Qt::CaseInsensitive) != 0)
            return nullptr;
        // Widgets exist only once the QApplication is fully up: start on the
        // loop. The application owns what this returns and deletes it at exit.
        auto* holder = new QObject;
        QTimer::singleShot(0, holder, [holder] {
            const QString script = qEnvironmentVariable("ZUNO_E2E");
            if (script == u"commands")
                new CommandDriver(holder);
            else
                (new Driver(script))->setParent(holder);
        });
        return holder;
    }
};

#include "e2e_driver.moc"
