#pragma once

// A real client driven through its screens: started with the driver plugin in
// command mode (plugin/command_driver.h), each step one command and its answer.
// A step that fails ends the test with what the client printed last, so a
// journey reads as the user's steps with no checks in between.
#include "e2e_processes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <deque>
#include <stdexcept>

namespace e2etest {

inline constexpr int kStepMs = 20'000;

// Thrown after a failed step has been reported: the rest of the journey would
// only wait for screens that cannot come.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ClientOptions {
    // In a private D-Bus session with an unlocked keyring; without, the
    // client has no secret store at all.
    bool keyring = true;
    QProcessEnvironment extraEnv;
    // The client's own command line (a link, as a browser would pass it).
    QStringList arguments;
};

class E2eClient {
public:
    // `label` names the client in failure messages ("alice").
    explicit E2eClient(QString label) : _label(std::move(label)) {}
    ~E2eClient() { stop(); }
    E2eClient(const E2eClient&) = delete;
    E2eClient& operator=(const E2eClient&) = delete;

    const QString& label() const { return _label; }
    QString home() const { return _home.path(); }

    // Starts the client against the server and waits for the driver to listen.
    void start(const QString& serverUrl, const ClientOptions& options = {}) {
        const QString root = home();
        QProcessEnvironment env = clientEnvironment(root, serverUrl, QStringLiteral("commands"));
        for (const QString& key : options.extraEnv.keys())
            env.insert(key, options.extraEnv.value(key));

        _process.setProcessChannelMode(QProcess::SeparateChannels);
        _process.setProcessEnvironment(env);
        _process.setChildProcessModifier([] { ::setsid(); });
        _lines.clear(); // a restart in the same home hears only its own lines
        if (options.keyring)
            _process.start(zuno::testprograms::withKeyring(),
                           QStringList{QStringLiteral("--keyring-dir"), root + QStringLiteral("/keyring"),
                                       QStringLiteral("--"), zuno::testprograms::client()} +
                               options.arguments);
        else
            _process.start(zuno::testprograms::client(), options.arguments);
        if (!_process.waitForStarted())
            _fail(QStringLiteral("did not start: ") + _process.errorString());
        if (!_waitForLine([](const QString& line) { return line == u"E2E ready"; }, kWaitMs))
            _fail(QStringLiteral("the driver never answered"));
    }

    void stop() { killGroup(_process); }
    bool running() const { return _process.state() != QProcess::NotRunning; }

    // One command (plugin/command_driver.h); its value, or the test ends.
    QJsonValue command(QJsonObject c, int timeoutMs = kStepMs) {
        const int id = ++_lastId;
        c.insert(QStringLiteral("id"), id);
        c.insert(QStringLiteral("timeout"), timeoutMs);
        const QByteArray line = QJsonDocument(c).toJson(QJsonDocument::Compact);
        _process.write(line + '\n');
        QJsonObject answer;
        const bool answered = _waitForLine(
            [&](const QString& text) {
                if (!text.startsWith(u"E2E reply "))
                    return false;
                answer = QJsonDocument::fromJson(text.mid(10).toUtf8()).object();
                return answer.value(u"id").toInt() == id;
            },
            timeoutMs + 15'000);
        if (!answered)
            _fail(QStringLiteral("no answer to ") + QString::fromUtf8(line));
        if (!answer.value(u"ok").toBool())
            _fail(QString::fromUtf8(line) + QStringLiteral(" failed: ") + answer.value(u"error").toString() +
                  QStringLiteral("\n--- on %1's screen:\n").arg(_label) + _screen());
        return answer.value(u"value");
    }

    // ---- the user's steps ------------------------------------------------------
    QString click(const QString& name, const QString& text = {}, int index = 0) {
        return command(widget(QStringLiteral("click"), name, text, index)).toString();
    }
    void rightClick(const QString& name, const QString& text = {}) {
        QJsonObject c = widget(QStringLiteral("click"), name, text);
        c.insert(QStringLiteral("button"), QStringLiteral("right"));
        command(c);
    }
    void type(const QString& text, const QString& intoName = {}) {
        QJsonObject c = widget(QStringLiteral("type"), intoName);
        c.insert(QStringLiteral("input"), text);
        command(c);
    }
    void keys(const QString& sequence, const QString& toName = {}) {
        QJsonObject c = widget(QStringLiteral("key"), toName);
        c.insert(QStringLiteral("keys"), sequence);
        command(c);
    }
    QString waitFor(const QString& name, const QString& text = {}, int timeoutMs = kStepMs) {
        return command(widget(QStringLiteral("wait"), name, text), timeoutMs).toString();
    }
    void waitGone(const QString& name, const QString& text = {}, int timeoutMs = kStepMs) {
        command(widget(QStringLiteral("gone"), name, text), timeoutMs);
    }
    QString read(const QString& name) { return command(widget(QStringLiteral("read"), name)).toString(); }
    QJsonValue property(const QString& name, const QString& property) {
        QJsonObject c = widget(QStringLiteral("read"), name);
        c.insert(QStringLiteral("property"), property);
        return command(c);
    }
    // Text anywhere on screen (widgets, and rows of lists); the whole text it is part of.
    QString find(const QString& text, int timeoutMs = kStepMs) {
        return command({{QStringLiteral("do"), QStringLiteral("find")}, {QStringLiteral("text"), text}}, timeoutMs)
            .toString();
    }
    void waitTextGone(const QString& text, int timeoutMs = kStepMs) {
        command({{QStringLiteral("do"), QStringLiteral("find")},
                 {QStringLiteral("text"), text},
                 {QStringLiteral("absent"), true}},
                timeoutMs);
    }
    QString clickText(const QString& text) {
        return command({{QStringLiteral("do"), QStringLiteral("find")},
                        {QStringLiteral("text"), text},
                        {QStringLiteral("click"), true}})
            .toString();
    }
    // The rows of the lists under a widget, as they read.
    QStringList rows(const QString& name, int atLeast = 0) {
        QJsonObject c = widget(QStringLiteral("rows"), name);
        c.insert(QStringLiteral("atLeast"), atLeast);
        QStringList texts;
        for (const QJsonValue& v : command(c).toArray())
            texts << v.toString();
        return texts;
    }
    // What a screen reader hears of the named widget's items (name, then description).
    QStringList spoken(const QString& name) {
        QStringList texts;
        for (const QJsonValue& v : command(widget(QStringLiteral("a11y"), name)).toArray())
            texts << v.toString();
        return texts;
    }
    QJsonObject focused() { return command({{QStringLiteral("do"), QStringLiteral("focused")}}).toObject(); }
    void pickFile(const QString& path, const QString& dialogName = {}) {
        QJsonObject c = widget(QStringLiteral("pickFile"), dialogName);
        c.insert(QStringLiteral("path"), path);
        command(c);
    }

    // What the client printed last (its log and the driver's lines).
    QString recentOutput() {
        _drain();
        return _recent.join(u'\n');
    }

private:
    static QJsonObject widget(const QString& what, const QString& name, const QString& text = {}, int index = 0) {
        QJsonObject c{{QStringLiteral("do"), what}};
        if (!name.isEmpty())
            c.insert(QStringLiteral("name"), name);
        if (!text.isEmpty())
            c.insert(QStringLiteral("text"), text);
        if (index)
            c.insert(QStringLiteral("index"), index);
        return c;
    }

    // The visible widgets, for a failed step's message; never fails itself.
    QString _screen() {
        const int id = ++_lastId;
        _process.write(QStringLiteral("{\"do\":\"dump\",\"timeout\":0,\"id\":%1}\n").arg(id).toUtf8());
        QJsonObject answer;
        _waitForLine(
            [&](const QString& text) {
                if (!text.startsWith(u"E2E reply "))
                    return false;
                answer = QJsonDocument::fromJson(text.mid(10).toUtf8()).object();
                return answer.value(u"id").toInt() == id;
            },
            5'000);
        QStringList lines;
        for (const QJsonValue& v : answer.value(u"value").toArray())
            lines << v.toString();
        return lines.join(u'\n');
    }

    void _remember(const QString& line) {
        _recent.push_back(line);
        while (_recent.size() > 60)
            _recent.pop_front();
    }

    void _drain() {
        while (_process.bytesAvailable() || _process.canReadLine()) {
            if (!_process.canReadLine())
                break;
            const QString line = QString::fromUtf8(_process.readLine()).trimmed();
            _remember(line);
            _lines.push_back(line);
        }
        _process.setReadChannel(QProcess::StandardError);
        while (_process.canReadLine())
            _remember(QStringLiteral("  ") + QString::fromUtf8(_process.readLine()).trimmed());
        _process.setReadChannel(QProcess::StandardOutput);
    }

    template <typename Match>
    bool _waitForLine(Match&& match, int ms) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            _drain();
            while (!_lines.empty()) {
                const QString line = _lines.front();
                _lines.pop_front();
                if (match(line))
                    return true;
            }
            if (!running() || timer.elapsed() > ms)
                return false;
            _process.waitForReadyRead(50);
        }
    }

    [[noreturn]] void _fail(const QString& what) {
        const QString message = QStringLiteral("%1: %2\n--- %1's last output:\n%3")
                                    .arg(_label, what, recentOutput());
        ADD_FAILURE() << message.toStdString();
        throw StepFailed(what.section(u'\n', 0, 0).toStdString());
    }

    QString _label;
    QTemporaryDir _home;
    QProcess _process;
    std::deque<QString> _lines; // driver lines not yet matched
    QStringList _recent;
    int _lastId = 0;
};

} // namespace e2etest
