/*
 * Turns the JSON of a published update manifest into typed fields, tells whether its version is
 * newer than another, and picks the one link a platform installs from. UpdateManifest::tryParse
 * fills the fields, isNewerThan compares numbers through compareVersions, and chooseUpdateTarget
 * passes the manifest's links through UpdateSite::safeUrl. A link that is missing or refused gives
 * way to a built-in one, except on iOS, which then has no target. Signatures are decoded and
 * checked for length here, then handed on inside the UpdateTarget.
 */
#include "domain/update_manifest.h"

#include "domain/login_links.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <array>

namespace zuno {

namespace {

constexpr QStringView kAndroidStoreHost = u"play.google.com";
constexpr QStringView kAppleStoreHost = u"apps.apple.com";
constexpr QStringView kAndroidStorePath = u"/store/apps";
constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kFileVersionMax = 64;

// A value of another JSON kind and a text of blanks both come back as nullopt, so callers have one
// case to test for "not given".
std::optional<QString> textOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> signatureOf(const QJsonValue& value) {
    const auto text = textOf(value);
    if (!text)
        return std::nullopt;
    // Strict decoding makes one stray character fail the whole text, where the default options
    // would skip it. toLatin1 turns a character outside Latin-1 into "?", which is not in the
    // base64 alphabet, so that fails as well.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureBytes)
        return std::nullopt;
    return decoded.decoded;
}

// Takes off one lower-case "v": "v1.2" becomes "1.2", while "V1.2" is left as it is.
QString withoutLeadingV(QString text) {
    if (text.startsWith(u'v'))
        text.remove(0, 1);
    return text;
}

// "v1.4.2-beta+7" loses the "v", is cut at the dash to "1.4.2" and gives {1, 4, 2}. Missing parts
// stay 0, so "2.1" gives {2, 1, 0}, and a fourth part is not read.
std::array<qint64, 3> versionNumbers(const QString& version) {
    QString text = withoutLeadingV(version.trimmed());
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0)
        text.truncate(dash);
    if (const qsizetype plus = text.indexOf(u'+'); plus >= 0)
        text.truncate(plus);
    std::array<qint64, 3> numbers{0, 0, 0};
    const QStringList parts = text.split(u'.');
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok);
        // A part that is no number, or too large for 64 bits, counts as 0 and does not fail the
        // comparison: "1.x.3" gives {1, 0, 3}.
        numbers[size_t(i)] = ok ? n : 0;
    }
    return numbers;
}

} // namespace

// Decided when the program is built. Android has to be tested before Linux, because Qt defines
// Q_OS_LINUX on Android too.
UpdatePlatform runningUpdatePlatform() {
#if defined(Q_OS_WIN)
    return UpdatePlatform::windows;
#elif defined(Q_OS_ANDROID)
    return UpdatePlatform::android;
#elif defined(Q_OS_IOS)
    return UpdatePlatform::ios;
#elif defined(Q_OS_LINUX)
    return UpdatePlatform::linuxDesktop;
#else
    return UpdatePlatform::other;
#endif
}

std::optional<UpdateManifest> UpdateManifest::tryParse(const QJsonObject& json) {
    const QJsonValue version = json.value(u"version");
    if (!version.isString())
        return std::nullopt;
    // Anchored at the start but not at the end, so "1.2.3-rc1" passes and is stored whole, suffix
    // included. Being static, the pattern is compiled once.
    static const QRegularExpression leadingNumbers(QStringLiteral("^[0-9]+(\\.[0-9]+){0,2}"));
    QString cleaned = withoutLeadingV(version.toString().trimmed());
    if (!leadingNumbers.match(cleaned).hasMatch())
        return std::nullopt;

    UpdateManifest manifest;
    manifest.version = std::move(cleaned);
    manifest.notes = textOf(json.value(u"notes"));
    manifest.windowsZip = textOf(json.value(u"windows"));
    manifest.linuxAppImage = textOf(json.value(u"linux"));
    // An "android" that is not an object leaves both fields empty; the rest of the manifest is
    // still used.
    if (const QJsonValue android = json.value(u"android"); android.isObject()) {
        manifest.androidStore = textOf(android.toObject().value(u"play"));
        manifest.androidPackage = textOf(android.toObject().value(u"apk"));
    }
    if (const QJsonValue ios = json.value(u"ios"); ios.isObject())
        manifest.appleStore = textOf(ios.toObject().value(u"store"));
    if (const QJsonValue signatures = json.value(u"signatures"); signatures.isObject()) {
        const QJsonObject of = signatures.toObject();
        manifest.windowsSignature = signatureOf(of.value(u"windows"));
        manifest.linuxSignature = signatureOf(of.value(u"linux"));
        manifest.apkSignature = signatureOf(of.value(u"apk"));
    }
    return manifest;
}

// Strictly newer: "1.2.0" is not newer than "1.2.0-beta", since both compare as {1, 2, 0}.
bool UpdateManifest::isNewerThan(const QString& other) const { return compareVersions(version, other) > 0; }

int compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    // The first differing number decides, compared as a number and not as text: for "1.10.0" and
    // "1.9.5" the second pair is 10 and 9, so the result is 1.
    for (size_t i = 0; i < 3; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

QString updatePackagePlatform(UpdateSource source) {
    switch (source) {
    case UpdateSource::windowsZip: return QStringLiteral("windows");
    case UpdateSource::appImage: return QStringLiteral("linux");
    case UpdateSource::apk: return QStringLiteral("apk");
    case UpdateSource::web:
    case UpdateSource::play:
    case UpdateSource::appStore: break;
    }
    return {};
}

UpdateSite UpdateSite::service() {
    UpdateSite site;
    site.webBase = QUrl(QStringLiteral("https://") + serviceWebHost());
    for (QStringView host : kServiceWebHosts)
        site.hosts.push_back(host.toString());
    site.hosts.push_back(kAndroidStoreHost.toString());
    site.hosts.push_back(kAppleStoreHost.toString());
    // Kept apart from the host list because safeUrl applies a path rule to this one host.
    site.androidStoreHost = kAndroidStoreHost.toString();
    return site;
}

UpdateSite UpdateSite::loopback(const QUrl& base) {
    UpdateSite site = service();
    site.webBase = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    site.loopbackBase = true;
    return site;
}

QUrl UpdateSite::manifestUrl() const {
    QUrl url = webBase;
    url.setPath(QStringLiteral("/version.json"));
    return url;
}

std::optional<QString> UpdateSite::safeUrl(const QString& text) const {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Strict mode refuses a malformed link, where the tolerant default would try to repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.authority().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (loopbackBase && url.scheme() == webBase.scheme() && host == webBase.host().toLower() &&
        url.port() == webBase.port())
        return trimmed;
    // Another port on a trusted name is another server, whoever runs it.
    if (url.scheme() != u"https" || !hosts.contains(host, Qt::CaseInsensitive) || url.port(443) != 443)
        return std::nullopt;
    if (host.compare(androidStoreHost, Qt::CaseInsensitive) == 0 && !url.path().startsWith(kAndroidStorePath))
        return std::nullopt;
    return trimmed;
}

std::optional<UpdateTarget> chooseUpdateTarget(const UpdateManifest& manifest, const UpdateSite& site,
                                               UpdatePlatform platform, const QString& installer, bool web) {
    if (web)
        return UpdateTarget{QString(), UpdateSource::web};
    // A link that safeUrl refuses is treated like a missing one. The fallback is built from
    // webBase and a fixed path, and the caller attaches the manifest's signature in either case.
    auto link = [&](const std::optional<QString>& given, QStringView fallbackPath) {
        if (given) {
            if (auto safe = site.safeUrl(*given))
                return *safe;
        }
        QUrl fallback = site.webBase;
        fallback.setPath(fallbackPath.toString());
        return fallback.toString();
    };
    switch (platform) {
    case UpdatePlatform::windows:
        return UpdateTarget{link(manifest.windowsZip, u"/apk/zuno-windows.zip"), UpdateSource::windowsZip,
                            manifest.windowsSignature};
    case UpdatePlatform::linuxDesktop:
        return UpdateTarget{link(manifest.linuxAppImage, u"/apk/zuno-linux.AppImage"), UpdateSource::appImage,
                            manifest.linuxSignature};
    case UpdatePlatform::android:
        // A copy installed by the Play store is sent back to the store, not to the APK. If the
        // manifest's store link is missing or refused, the app's own store page is used; neither
        // target carries a signature.
        if (installer == u"com.android.vending") {
            if (manifest.androidStore) {
                if (auto safe = site.safeUrl(*manifest.androidStore))
                    return UpdateTarget{*safe, UpdateSource::play};
            }
            return UpdateTarget{QStringLiteral("https://") + site.androidStoreHost +
                                    QStringLiteral("/store/apps/details?id=dev.brexo.zuno_client"),
                                UpdateSource::play};
        }
        return UpdateTarget{link(manifest.androidPackage, u"/apk/zuno.apk"), UpdateSource::apk, manifest.apkSignature};
    case UpdatePlatform::ios:
        // There is no fallback link here, so a missing or refused store link means no target.
        if (manifest.appleStore) {
            if (auto safe = site.safeUrl(*manifest.appleStore))
                return UpdateTarget{*safe, UpdateSource::appStore};
        }
        return std::nullopt;
    case UpdatePlatform::other:
        break;
    }
    return std::nullopt;
}

// The cut comes first and each UTF-16 unit is replaced by one "_", so the result cannot grow past
// the limit: "1.2/3 b" becomes "1.2_3_b".
QString updateFileVersion(const QString& version) {
    QString safe = version.left(kFileVersionMax);
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'.' || u == u'_' || u == u'-';
        if (!kept)
            c = u'_';
    }
    return safe;
}

} // namespace zuno
