#pragma once

#include "devserver/loopback_service.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace testsupport {

// A state file whose `key` holds `value` is refused with a text that says
// `told`, and the service that refused it keeps its own state untouched.
inline void expectStateRefused(const QJsonObject& root, const QString& key, const QJsonValue& value, const char* told) {
    QJsonObject broken = root;
    broken[key] = value;
    LoopbackService after;
    const QByteArray before = after.lastingState();
    try {
        after.restoreLastingState(QJsonDocument(broken).toJson());
        ADD_FAILURE() << "taken";
    } catch (const StateFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(told))) << e.what();
    }
    EXPECT_EQ(after.lastingState(), before);
}

} // namespace testsupport
