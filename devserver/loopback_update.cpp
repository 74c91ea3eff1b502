/*
 * Serves a signed update manifest and two packages from memory over the loopback server's HTTP
 * routes. publish stores the packages, signs each one and builds the manifest; _answer then hands
 * these out until withdraw drops them. The signing key is kept as PEM text and parsed again for
 * each signature, so a key that cannot be read shows up as an empty result, not as an exception.
 */
#include "devserver/loopback_update.h"

#include "devserver/loopback_update_key.h"

#include "core/update_signature.h"
#include "domain/update_manifest.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace testsupport {

namespace {

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Null when the text does not parse or holds another kind of key. The memory BIO reads `pem` in
// place without copying it, so the bytes must stay put until the key is read.
Pkey readKey(const QByteArray& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // The PEM reader accepts RSA and other keys too, while the buffers in sign and publicKey are
    // sized for Ed25519.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

constexpr QByteArrayView kManifestPath = "/version.json";
constexpr QByteArrayView kWindowsPath = "/apk/zuno-windows.zip";
constexpr QByteArrayView kLinuxPath = "/apk/zuno-linux.AppImage";

} // namespace

// The query is cut off before paths are compared, so "/version.json?t=1" still finds the manifest.
// The route captures `this`: the object must stay alive and in place while the server can call it.
LoopbackUpdates::LoopbackUpdates(LoopbackServer& server) : _server(server), _keyPem(kDevUpdateSigningKeyPem) {
    auto route = [this](const LoopbackServer::HttpRequest& request) {
        const qsizetype query = request.path.indexOf('?');
        return _answer(query < 0 ? request.path : request.path.left(query));
    };
    _server.setHttpRoute(kManifestPath.toByteArray(), route);
    _server.setHttpRoute("/apk/", route);
}

// Takes effect from the next signature on; a manifest already published keeps the signatures of
// the old key.
bool LoopbackUpdates::setSigningKey(const QByteArray& pem) {
    if (!readKey(pem))
        return false;
    _keyPem = pem;
    return true;
}

QByteArray LoopbackUpdates::sign(const QString& platform, const QString& version, const QByteArray& package) const {
    const QByteArray data =
        core::updateSignedMessage(platform, version, QCryptographicHash::hash(package, QCryptographicHash::Sha256));
    const Pkey key = readKey(_keyPem);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 takes the message whole, which is also why the one-shot
    // EVP_DigestSign is used.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    QByteArray signature(64, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written.
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

QByteArray LoopbackUpdates::publicKey() const {
    const Pkey key = readKey(_keyPem);
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        return {};
    raw.resize(qsizetype(length));
    return raw;
}

void LoopbackUpdates::publish(const QString& version, const QString& notes, QByteArray windowsPackage,
                              QByteArray linuxPackage) {
    // Stored first, because the signatures below are made over these members, the same bytes that
    // _answer sends.
    _windows = std::move(windowsPackage);
    _linux = std::move(linuxPackage);
    // The port is read now, so the server must already have the port that clients will use.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(_server.port());
    QJsonObject manifest{
        {QStringLiteral("version"), version},
        {QStringLiteral("windows"), base + QString::fromLatin1(kWindowsPath)},
        {QStringLiteral("linux"), base + QString::fromLatin1(kLinuxPath)},
    };
    // The version as a client reads it (without a leading "v"), which is what it checks.
    const auto read = zuno::UpdateManifest::tryParse(manifest);
    // For "v1.0.92" the manifest keeps the "v" but the signature covers "1.0.92"; signing the raw
    // text would fail the client's check. A version that cannot be read is signed as given.
    const QString signedVersion = read ? read->version : version;
    auto signatureOf = [&](zuno::UpdateSource source, const QByteArray& package) {
        return QString::fromLatin1(sign(zuno::updatePackagePlatform(source), signedVersion, package).toBase64());
    };
    manifest.insert(QStringLiteral("signatures"),
                    QJsonObject{{QStringLiteral("windows"), signatureOf(zuno::UpdateSource::windowsZip, _windows)},
                                {QStringLiteral("linux"), signatureOf(zuno::UpdateSource::appImage, _linux)}});
    if (!notes.isEmpty())
        manifest.insert(QStringLiteral("notes"), notes);
    _manifest = std::move(manifest);
}

void LoopbackUpdates::withdraw() {
    _manifest.reset();
    _windows.clear();
    _linux.clear();
}

std::optional<QJsonObject> LoopbackUpdates::manifest() const { return _manifest; }

// A quote in the version would end the quoted echo text, so 1.0'2 is written as 1.0_2.
QByteArray LoopbackUpdates::placeholderPackage(const QString& version) {
    return QByteArray("#!/bin/sh\necho 'Zuno ") + version.toUtf8().replace('\'', '_') +
           QByteArray(": a development update package, not a real build'\n");
}

LoopbackServer::HttpAnswer LoopbackUpdates::_answer(const QByteArray& path) const {
    // Without a manifest the package paths answer 404 as well.
    if (!_manifest)
        return {404};
    const QMap<QByteArray, QByteArray> binary{{"Content-Type", "application/octet-stream"}};
    if (path == kManifestPath)
        return {200, QJsonDocument(*_manifest).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}}};
    if (path == kWindowsPath)
        return {200, _windows, binary};
    if (path == kLinuxPath)
        return {200, _linux, binary};
    return {404};
}

} // namespace testsupport
