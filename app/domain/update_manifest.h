#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zuno {

// Where an update installs from, in the order the manifest's readers know them.
enum class UpdateSource { web, play, appStore, apk, appImage, windowsZip };

enum class UpdatePlatform { windows, linuxDesktop, android, ios, other };
// The platform this build runs on.
UpdatePlatform runningUpdatePlatform();

// "version.json" as published on the service's web host. Every text is trimmed;
// an empty one counts as none.
struct UpdateManifest {
    QString version; // without a leading "v"
    std::optional<QString> notes = std::nullopt;
    std::optional<QString> androidStore = std::nullopt;
    std::optional<QString> androidPackage = std::nullopt;
    std::optional<QString> appleStore = std::nullopt;
    std::optional<QString> linuxAppImage = std::nullopt;
    std::optional<QString> windowsZip = std::nullopt;
    // Ed25519 signatures of the packages ("signatures": {"windows", "linux", "apk"},
    // base64 of 64 bytes), each of the package's platform, version and bytes
    // (core::updateSignedMessage); a package without a valid one is never installed.
    std::optional<QByteArray> windowsSignature = std::nullopt;
    std::optional<QByteArray> linuxSignature = std::nullopt;
    std::optional<QByteArray> apkSignature = std::nullopt;

    // None when "version" is missing, not a text, or does not begin with one to
    // three dot-separated numbers. Members of the wrong kind count as absent.
    static std::optional<UpdateManifest> tryParse(const QJsonObject& json);
    bool isNewerThan(const QString& version) const;
};

// Negative, zero or positive. Only the first three numbers count: a leading
// "v", a pre-release after "-" and build data after "+" are ignored.
int compareVersions(const QString& a, const QString& b);

// The install target chosen for one platform. `url` is null for `web`.
// (The URL comes first so that a bare link reads as a target.)
struct UpdateTarget {
    QString url;
    UpdateSource source = UpdateSource::windowsZip;
    std::optional<QByteArray> signature = std::nullopt;
};

// The platform's name in the manifest's "signatures" and in what a package's
// signature covers; empty for a source that installs no package of ours.
QString updatePackagePlatform(UpdateSource source);

// The hosts update links may point at. The manifest and the built-in packages
// live on `webBase` (scheme and authority only).
struct UpdateSite {
    QUrl webBase;
    QStringList hosts; // reached over https only
    QString androidStoreHost;
    // Plain http is let through for `webBase` itself: a development server on this machine.
    bool loopbackBase = false;

    // The service's own hosts and the two app stores.
    static UpdateSite service();
    // A development server at `base` ("http://127.0.0.1:8765"), beside the service's hosts.
    static UpdateSite loopback(const QUrl& base);

    QUrl manifestUrl() const;
    // The link when it passes the rules (https on its own port, an authority, one of
    // the hosts; a store link under "/store/apps"), else none.
    std::optional<QString> safeUrl(const QString& text) const;
};

// Where `manifest` installs from on `platform`. `installer` is the package name
// of the store that installed the app (Android only). None when the platform
// has no target (iOS without a valid store link, unknown platforms).
std::optional<UpdateTarget> chooseUpdateTarget(const UpdateManifest& manifest, const UpdateSite& site,
                                               UpdatePlatform platform, const QString& installer = {},
                                               bool web = false);

// The version as it may stand in a file name: every character other than ASCII
// letters, digits, ".", "_" and "-" becomes "_"; at most 64 characters.
QString updateFileVersion(const QString& version);

} // namespace zuno
