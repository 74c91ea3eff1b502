#pragma once

#include "core/completer.h"

#include "zuno/v1/envelope.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <map>
#include <memory>

namespace zuno {

class ZunoConnection;
class ZunoSession;

// Brings the read model up to date: catch-up pages from the stored cursor (the
// only thing that moves the cursor) and the pushes that arrive meanwhile.
class CatchUp {
public:
    explicit CatchUp(ZunoSession& session) : _s(session) {}

    // One catch-up per connection at a time; a second call joins the running one.
    QCoro::Task<> run(ZunoConnection* connection);
    void onPush(const v1::Envelope& push);
    void adoptCallbackAnswered(const v1::CallbackAnswered& answer);

    bool running(ZunoConnection* connection) const { return _running.contains(connection); }

private:
    QCoro::Task<> _readBatches(QPointer<ZunoConnection> connection);
    bool _isCurrent(const QPointer<ZunoConnection>& connection) const;
    // Applies what applies of a batch; returns how many updates were applied.
    int _applyUpdates(const v1::UpdateBatch& batch, qint64 cursor);

    ZunoSession& _s;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
    std::map<ZunoConnection*, std::shared_ptr<core::Completer<bool>>> _running;
};

} // namespace zuno
