#pragma once

// The self-update files of a LoopbackServer, on its own host and port (the web
// base a client derives from the server's WebSocket URL):
//   GET /version.json                 → the manifest, while a version is published; else 404
//   GET /apk/zuno-windows.zip         → the Windows package
//   GET /apk/zuno-linux.AppImage      → the Linux package
// Each package is signed with an Ed25519 key, together with its platform and
// the published version (core::updateSignedMessage); the manifest carries the
// signatures under "signatures" ("windows", "linux", base64). Only a client built
// to trust the development key (ZUNO_DEV_UPDATE_KEY) installs what it signs.
//
//   LoopbackUpdates updates(server);              // signs with the development key
//   updates.publish("1.0.92", "notes", zip, appImage);
//   updates.setSigningKey(pem);                    // a test's own key pair
//   updates.withdraw();

#include "devserver/loopback_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace testsupport {

class LoopbackUpdates {
public:
    explicit LoopbackUpdates(LoopbackServer& server);

    // A PKCS#8 PEM Ed25519 private key; false (and the key unchanged) when it is not one.
    bool setSigningKey(const QByteArray& pem);
    void publish(const QString& version, const QString& notes, QByteArray windowsPackage, QByteArray linuxPackage);
    void withdraw();

    std::optional<QJsonObject> manifest() const;
    // The Ed25519 signature of `package` as `platform`'s package ("windows", "linux",
    // "apk") of `version`, under the signing key; empty when signing fails.
    QByteArray sign(const QString& platform, const QString& version, const QByteArray& package) const;
    // The raw 32-byte public key of the signing key.
    QByteArray publicKey() const;

    // A small stand-in package for `version` when no real one is given.
    static QByteArray placeholderPackage(const QString& version);

private:
    LoopbackServer::HttpAnswer _answer(const QByteArray& path) const;

    LoopbackServer& _server;
    QByteArray _keyPem;
    std::optional<QJsonObject> _manifest;
    QByteArray _windows;
    QByteArray _linux;
};

} // namespace testsupport
