#pragma once
// The real app with a native side that holds links for it: what the tests put
// there is handed over once, as the platform does with a link that started it.
#include "kit/animations.h"
#include "protocol/connection.h"
#include "shell/background_bridge.h"
#include "shell/method_channel.h"
#include "shell_fixture.h"

#include <map>

namespace shelltest {

class PendingLinks final : public zuno::MethodChannel {
public:
    QCoro::Task<zuno::ChannelReply> invokeMethod(QString method, QVariant) override {
        if (const auto it = pending.find(method); it != pending.end()) {
            const QString value = it->second;
            pending.erase(it);
            co_return zuno::ChannelReply::ok(value);
        }
        co_return zuno::ChannelReply::ok();
    }
    std::map<QString, QString> pending;
};

class NativeLinksFixture : public AppFixture<> {
protected:
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        zuno::BackgroundBridge::setChannel(&native);
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        kit::AnimationPolicy::setSource({});
    }
    // The token of an invitation Anna made to her group.
    QString annasInvite(qint64 group) {
        zuno::ZunoConnection connection(service.wsUrl());
        testsupport::runTask(connection.connect());
        zuno::v1::DeviceInfo device;
        device.set_device_type("linux");
        testsupport::runTask(
            connection.login(device, std::nullopt, QStringLiteral("anna"), QStringLiteral("Correct-horse1")));
        return QString::fromStdString(testsupport::runTask(connection.createInvite(group)).token());
    }

    PendingLinks native;
};

} // namespace shelltest
