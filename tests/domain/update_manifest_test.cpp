/*
 * Follows an update manifest from JSON text to the download offered for a platform. Parsing turns
 * the document into a manifest or nothing, version comparison decides whether it is newer, the
 * site object decides which links are acceptable, and the target choice combines these into a
 * source, a link and a signature. A bad version discards the manifest, while a bad optional member
 * is merely treated as absent. File name cleaning is tested on its own at the end.
 */
#include "domain/update_manifest.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Text that is not valid JSON gives an empty object here, which the parser sees as a manifest
// without a version; check a literal's syntax when a row unexpectedly yields nothing.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Only the length and the round trip through base64 matter to these tests, not whether it matches
// a file.
const QByteArray kSignature(64, '\x5a');
// Built from kSignature, so it has to stay below it: globals of one source file are initialised in
// order of definition.
const QString kSignatureText = QString::fromLatin1(kSignature.toBase64());

} // namespace

TEST(UpdateVersions, CompareByTheFirstThreeNumbers) {
    struct Case {
        const char* a;
        const char* b;
        // 1 when a is newer, -1 when b is, 0 when they rank the same.
        int sign;
    };
    const Case cases[] = {
        {"1.0.92", "1.0.91", 1},
        {"1.0.91", "1.0.92", -1},
        {"1.1", "1.0.91", 1},
        {"1.0.91", "1.0.91", 0},
        {"v1.0.91", "1.0.91", 0},
        {"1.0.91+build.7", "1.0.91", 0},
        {"1.0.91-beta", "1.0.91", 0},
        {"1.0.91-beta+7", "1.0.91", 0},
        {" 1.0.91 ", "1.0.91", 0},
        {"2", "1.9.9", 1},
        {"1.0.91.5", "1.0.91", 0},  // a fourth number does not count
        {"1.x.5", "1.0.5", 0},      // a part that is no number is 0
        {"1.10.0", "1.9.0", 1},     // numbers, not text
        {"", "0.0.0", 0},
    };
    for (const Case& c : cases) {
        const int result = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so compareVersions() may return any positive or
        // negative number. Missing parts count as 0: "1.1" is read as 1, 1, 0 and beats 1, 0, 91
        // at the second number. Suffixes after - or + do not take part.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(UpdateManifestParse, VersionRules) {
    struct Case {
        const char* name;
        const char* document;
        // The version as stored after cleaning, or empty when the whole manifest is refused.
        std::optional<QString> version;
    };
    const Case cases[] = {
        {"plain", R"({"version": "1.0.92"})", QStringLiteral("1.0.92")},
        {"leading v is dropped", R"({"version": "v1.0.92"})", QStringLiteral("1.0.92")},
        {"trimmed", R"({"version": "  1.0.92 \n"})", QStringLiteral("1.0.92")},
        {"pre-release suffix kept", R"({"version": "1.1.0-rc1"})", QStringLiteral("1.1.0-rc1")},
        {"one number", R"({"version": "2"})", QStringLiteral("2")},
        {"capital V", R"({"version": "V1.0.92"})", std::nullopt},
        {"starts with a letter", R"({"version": "beta-1.0"})", std::nullopt},
        {"a JSON number", R"({"version": 1.0})", std::nullopt},
        {"empty", R"({"version": ""})", std::nullopt},
        {"missing", R"({"notes": "x"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto manifest = UpdateManifest::tryParse(json(c.document));
        // A pre-release suffix survives parsing although the comparison ignores it, and only a
        // small leading v is dropped.
        EXPECT_EQ(manifest ? std::optional<QString>(manifest->version) : std::nullopt, c.version) << c.name;
    }
}

TEST(UpdateManifestParse, MembersOfTheWrongKindCountAsAbsent) {
    // Each optional member fails for its own reason: a number for the notes, a blank link, a plain
    // string where the Android entry should be an object, and signatures that are not base64 or
    // not text. The Linux link shows that surrounding blanks are trimmed.
    const auto manifest = UpdateManifest::tryParse(json(R"({
        "version": "1.0.92", "notes": 5, "windows": "  ", "linux": " https://zuno.chat/a.AppImage ",
        "android": "https://x", "ios": {"store": "https://apps.apple.com/app/zuno"}, "web": "ignored",
        "signatures": {"windows": "not base64!", "linux": 7}
    })"));
    // The lines below dereference the result, so the test has to stop here if parsing failed.
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->notes, std::nullopt);
    EXPECT_EQ(manifest->windowsZip, std::nullopt);
    EXPECT_EQ(manifest->linuxAppImage, QStringLiteral("https://zuno.chat/a.AppImage"));
    EXPECT_EQ(manifest->androidStore, std::nullopt);
    EXPECT_EQ(manifest->appleStore, QStringLiteral("https://apps.apple.com/app/zuno"));
    EXPECT_EQ(manifest->windowsSignature, std::nullopt);
    EXPECT_EQ(manifest->linuxSignature, std::nullopt);
}

TEST(UpdateManifestParse, SignaturesAreSixtyFourBytes) {
    // Valid base64 that decodes to 63 bytes, so the length is what gets it refused.
    const QString shortOne = QString::fromLatin1(QByteArray(63, 'a').toBase64());
    const auto manifest = UpdateManifest::tryParse(QJsonObject{
        {QStringLiteral("version"), QStringLiteral("1.0.92")},
        {QStringLiteral("signatures"),
         QJsonObject{{QStringLiteral("windows"), kSignatureText}, {QStringLiteral("linux"), shortOne}}}});
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->windowsSignature, kSignature);
    EXPECT_EQ(manifest->linuxSignature, std::nullopt);
}

TEST(UpdateManifestParse, NewerThanTheRunningVersion) {
    EXPECT_TRUE(UpdateManifest::tryParse(json(R"({"version": "v1.0.92"})"))->isNewerThan(QStringLiteral("1.0.91")));
    // The same version is not newer, so a client that is up to date is not offered its own version
    // again.
    EXPECT_FALSE(UpdateManifest::tryParse(json(R"({"version": "1.0.91"})"))->isNewerThan(QStringLiteral("1.0.91")));
    EXPECT_FALSE(UpdateManifest::tryParse(json(R"({"version": "1.0.90"})"))->isNewerThan(QStringLiteral("1.0.91")));
}

TEST(UpdateLinks, OnlyHttpsOnTheKnownHosts) {
    const UpdateSite site = UpdateSite::service();
    struct Case {
        const char* link;
        bool safe;
    };
    // A link passes on its parsed scheme, host and port, not on how the text begins. With an @ in
    // the authority, the part before it is user information and the host is what follows; a known
    // name used as the front of a longer host is a different host. Port 443 is the https default
    // and may be written out, other ports are refused. The Play host additionally needs a path
    // below /store/apps.
    const Case cases[] = {
        {"https://zuno.chat/apk/zuno-windows.zip", true},
        {"  https://web.zuno.chat/x.zip ", true},
        {"https://ZUNO.chat/x.zip", true},
        {"https://apps.apple.com/app/zuno/id1", true},
        {"https://play.google.com/store/apps/details?id=dev.brexo.zuno_client", true},
        {"https://play.google.com/other", false},
        {"http://zuno.chat/x.zip", false},
        {"https://evil.example/x.zip", false},
        {"https://zuno.chat.evil.example/x.zip", false},
        {"https://zuno.chat@evil.example/x.zip", false},
        {"https://zuno.chat:443/x.zip", true},
        {"https://zuno.chat:8443/x.zip", false},
        {"https://web.zuno.chat:1/x.zip", false},
        {"https://play.google.com:444/store/apps/details?id=dev.brexo.zuno_client", false},
        {"https:/zuno.chat/x.zip", false},
        {"file:///etc/passwd", false},
        {"zuno.chat/x.zip", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(site.safeUrl(QString::fromLatin1(c.link)).has_value(), c.safe) << c.link;
}

TEST(UpdateLinks, ADevelopmentServerAllowsItsOwnOriginOnly) {
    // The site takes scheme, host and port from this address. Another port or the name localhost
    // does not match, even if it leads to the same machine, while https links on the service's own
    // host remain accepted.
    const UpdateSite site = UpdateSite::loopback(QUrl(QStringLiteral("http://127.0.0.1:8765")));
    EXPECT_EQ(site.manifestUrl(), QUrl(QStringLiteral("http://127.0.0.1:8765/version.json")));
    EXPECT_TRUE(site.safeUrl(QStringLiteral("http://127.0.0.1:8765/apk/zuno-linux.AppImage")));
    EXPECT_FALSE(site.safeUrl(QStringLiteral("http://127.0.0.1:9999/apk/zuno-linux.AppImage")));
    EXPECT_FALSE(site.safeUrl(QStringLiteral("http://localhost:8765/apk/zuno-linux.AppImage")));
    EXPECT_TRUE(site.safeUrl(QStringLiteral("https://zuno.chat/apk/zuno-linux.AppImage")));
    // The regular site does not accept the loopback address, so that permission comes only from
    // choosing the loopback site.
    EXPECT_FALSE(UpdateSite::service().safeUrl(QStringLiteral("http://127.0.0.1:8765/apk/zuno-linux.AppImage")));
}

TEST(UpdateTargets, ByPlatformWithBuiltInDefaults) {
    const UpdateSite site = UpdateSite::service();
    // Only the version is given here; members not assigned below stay empty, among them the Linux
    // signature.
    UpdateManifest manifest{QStringLiteral("1.0.92")};
    manifest.windowsZip = QStringLiteral("https://web.zuno.chat/dl/win.zip");
    manifest.windowsSignature = kSignature;
    manifest.linuxAppImage = QStringLiteral("http://zuno.chat/dl/linux.AppImage"); // not https: refused
    manifest.androidStore = QStringLiteral("https://play.google.com/apps/zuno");    // not under /store/apps
    manifest.androidPackage = QStringLiteral("https://zuno.chat/dl/zuno.apk");
    manifest.appleStore = QStringLiteral("https://evil.example/zuno");

    struct Case {
        const char* name;
        UpdatePlatform platform;
        // Name of the app that installed this one; for Android it chooses between the store and
        // the package file.
        QString installer;
        bool web;
        // Empty when no target is expected at all.
        std::optional<UpdateSource> source;
        QString url;
    };
    const Case cases[] = {
        {"windows, manifest link", UpdatePlatform::windows, {}, false, UpdateSource::windowsZip,
         QStringLiteral("https://web.zuno.chat/dl/win.zip")},
        {"linux, refused link", UpdatePlatform::linuxDesktop, {}, false, UpdateSource::appImage,
         QStringLiteral("https://zuno.chat/apk/zuno-linux.AppImage")},
        {"android from the store, refused link", UpdatePlatform::android, QStringLiteral("com.android.vending"), false,
         UpdateSource::play, QStringLiteral("https://play.google.com/store/apps/details?id=dev.brexo.zuno_client")},
        {"android otherwise", UpdatePlatform::android, QStringLiteral("org.fdroid"), false, UpdateSource::apk,
         QStringLiteral("https://zuno.chat/dl/zuno.apk")},
        {"ios with a refused link has none", UpdatePlatform::ios, {}, false, std::nullopt, {}},
        {"other platforms have none", UpdatePlatform::other, {}, false, std::nullopt, {}},
        {"web wins", UpdatePlatform::windows, {}, true, UpdateSource::web, {}},
    };
    for (const Case& c : cases) {
        // A refused link is replaced by the built-in default for Linux and the Play store. iOS has
        // no such default, so its refused link leaves no target. The web flag is decided before
        // the platform: Windows with web set gives the web source and an empty link.
        const auto target = chooseUpdateTarget(manifest, site, c.platform, c.installer, c.web);
        // Stops on a mismatch, which makes it valid to read both the target and c.source below.
        ASSERT_EQ(target.has_value(), c.source.has_value()) << c.name;
        if (!target)
            continue;
        EXPECT_EQ(target->source, *c.source) << c.name;
        EXPECT_EQ(target->url, c.url) << c.name;
    }
    // The signature travels with the target whose link came from the manifest.
    EXPECT_EQ(chooseUpdateTarget(manifest, site, UpdatePlatform::windows)->signature, kSignature);
    EXPECT_EQ(chooseUpdateTarget(manifest, site, UpdatePlatform::linuxDesktop)->signature, std::nullopt);
}

TEST(UpdateTargets, AWindowsLinkOnAnotherHostFallsBackToTheDefaultPackage) {
    UpdateManifest manifest{QStringLiteral("1.0.92")};
    manifest.windowsZip = QStringLiteral("https://evil.example/zuno.zip");
    EXPECT_EQ(chooseUpdateTarget(manifest, UpdateSite::service(), UpdatePlatform::windows)->url,
              QStringLiteral("https://zuno.chat/apk/zuno-windows.zip"));
}

TEST(UpdateFiles, VersionsAreMadeSafeForFileNames) {
    EXPECT_EQ(updateFileVersion(QStringLiteral("1.0.92-rc_1")), QStringLiteral("1.0.92-rc_1"));
    // Each refused character becomes one underscore, so the slashes and the blank are replaced
    // while the dots stay; without a slash the result remains a single path component.
    EXPECT_EQ(updateFileVersion(QStringLiteral("1.0/../x y")), QStringLiteral("1.0_.._x_y"));
    EXPECT_EQ(updateFileVersion(QStringLiteral("1.0\\ä:*")), QStringLiteral("1.0____"));
    // 502 characters go in and the result is cut to 64, which keeps a long version from producing
    // an overlong file name.
    EXPECT_EQ(updateFileVersion(QStringLiteral("1.") + QString(500, u'9')).size(), 64);
}
