#pragma once

#include "core/life_token.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace zuno {

class SettingsItem;
class ZunoSession;

// The privacy page's row for the default auto-delete period of new private
// chats, in its own card. It reads the account settings once when made (and
// again on a tap after a failed read) and never shows a stale value as loaded.
class AutoDeleteSection : public QWidget {
    Q_OBJECT
public:
    explicit AutoDeleteSection(ZunoSession& session, QWidget* parent = nullptr);

    std::optional<quint32> value() const { return _value; }
    bool loaded() const { return _loaded; }
    bool failed() const { return _failed; }
    QString subtitle() const;

    QCoro::Task<> load();
    // The period dialog, then the server; a failure leaves the value as it was.
    QCoro::Task<> pick();

private:
    void _tap();
    void _refresh();

    ZunoSession& _session;
    std::optional<quint32> _value;
    bool _loaded = false;
    bool _failed = false;
    SettingsItem* _row;
    core::LifeToken _life;
};

} // namespace zuno
