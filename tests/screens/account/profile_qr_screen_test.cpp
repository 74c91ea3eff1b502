// The profile QR screen: the remembered look, the saved card (a code a camera
// reads, under a safe file name), sharing, and what a scan here opens.
#include "screens/account/profile_qr_screen.h"

#include "core/preferences.h"
#include "domain/link_types.h"
#include "l10n/l10n.h"
#include "screens/account/user_profile_screen.h"
#include "ui/qr_code.h"

#include "screens/account/account_fixture.h"
#include "support/qr_decode.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;

// Checks the profile QR screen from the outside: through the stored style preference, the PNG it
// writes, the text and file it hands to sharing, and the page on top after a scan. Saved and
// shared cards are decoded again as QR codes, so the pictures themselves are tested. The platform
// hooks for the documents folder and sharing are replaced, which keeps files in a temporary
// directory. Tests sign in first, because open() builds the screen on the session.
class ProfileQrScreenTest : public AccountFixture {
protected:
    ProfileQrScreenTest() {
        // Evaluated when a save asks for the folder, so a test can put another function in its
        // place after opening the screen.
        AccountPlatform::I().documentsDir = [this] { return documents.path(); };
    }
    ProfileQrScreen* open(int width = 800, int height = 720) {
        return show(new ProfileQrScreen(*session), width, height);
    }
    QTemporaryDir documents;
};

TEST_F(ProfileQrScreenTest, OnlyOneOfTheFourLooksIsTakenFromThePreferenceAndAChoiceIsRemembered) {
    signIn("bob");
    auto& prefs = core::Preferences::I();
    struct Row {
        const char* stored;
        // An empty value, an unknown name and a name in the wrong case all fall back to classic;
        // the match is case-sensitive.
        QString shown;
    } rows[] = {{"dots", "dots"}, {"", "classic"}, {"neon", "classic"}, {"Soft", "classic"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        prefs.setString(kQrProfileStylePref, QString::fromLatin1(row.stored));
        ProfileQrScreen* screen = open();
        EXPECT_EQ(screen->selectedStyleId(), row.shown);
        EXPECT_EQ(prefs.getString(kQrProfileStylePref), QString::fromLatin1(row.stored)) << "never rewritten unasked";
    }
    // The preference still holds Soft from the last row, so this screen opens as classic and the
    // press is a real change.
    ProfileQrScreen* screen = open();
    ASSERT_TRUE(press(QStringLiteral("qrStyle-soft")));
    EXPECT_EQ(screen->selectedStyleId(), "soft");
    EXPECT_EQ(prefs.getString(kQrProfileStylePref), "soft");
    EXPECT_EQ(screen->qrCode()->painter().style().shape, QrModuleShape::rounded);
}

TEST_F(ProfileQrScreenTest, TheSavedCardIsACodeOfTheProfileLinkReplacedOnEverySave) {
    signIn("bob");
    ProfileQrScreen* screen = open();
    runTask(screen->savePng());
    const QString path = QDir(documents.path()).filePath(QStringLiteral("zuno-qr-bob.png"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(snack(), L::qrProfileSaved(QDir::toNativeSeparators(path)));
    // The picture is read into memory here, so it still holds the first card when the file is
    // overwritten below.
    const QImage card(path);
    // A card 300 pixels wide on screen, for example, is saved 900 wide.
    EXPECT_EQ(card.width(), qRound(screen->card()->width() * 3.0)) << "three device pixels per pixel";
    const auto decoded = testsupport::decodeQr(card);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, profileUrl(QStringLiteral("bob")));

    // Another look makes the two pictures differ, while the name comes from the user name alone.
    // So the folder still holds one file.
    ASSERT_TRUE(press(QStringLiteral("qrStyle-dots")));
    runTask(screen->savePng());
    EXPECT_NE(QImage(path), card) << "the second save replaced the first";
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ProfileQrScreenTest, AFolderThatCannotBeWrittenIsReportedAndSharingHandsOverTheCard) {
    signIn("bob");
    ProfileQrScreen* screen = open();
    const QString blocker = documents.filePath(QStringLiteral("file-not-folder"));
    // A plain file stands where the folder should be, so no file can be created beneath it.
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    AccountPlatform::I().documentsDir = [blocker] { return blocker; };
    runTask(screen->savePng());
    ASSERT_TRUE(snack());
    // The success text is built with an empty path, so the check does not depend on where the card
    // would have gone.
    EXPECT_FALSE(snack()->startsWith(L::qrProfileSaved(QString()))) << qPrintable(*snack());

    QString sharedText;
    QString sharedFile;
    // Captures locals by reference, which holds because runTask() below finishes the sharing
    // before they go out of scope.
    AccountPlatform::I().share = [&](QWidget*, QString t, QString file) -> QCoro::Task<> {
        sharedText = t;
        sharedFile = file;
        co_return;
    };
    runTask(screen->share());
    EXPECT_EQ(sharedText, L::qrProfileShareText("bob", profileUrl(QStringLiteral("bob"))));
    // Sharing works although the documents folder is still unusable: its file is written elsewhere
    // under the same name.
    EXPECT_TRUE(sharedFile.endsWith(QStringLiteral("/zuno-qr-bob.png")));
    EXPECT_TRUE(testsupport::decodeQr(QImage(sharedFile)));
}

TEST_F(ProfileQrScreenTest, TheAccentLookFollowsTheThemeAndTheFileNameStaysOneComponent) {
    const QColor blue = qrAccentEyeColor(QColor(kit::colors::defaultAccent));
    const QColor red = qrAccentEyeColor(QColor(0xFFE53935u));
    EXPECT_NE(blue, red);
    // A colour that is already this dark comes back unchanged.
    EXPECT_EQ(qrAccentEyeColor(QColor(0xFF06101Au)), QColor(0xFF06101Au));
    EXPECT_EQ(qrCardFileName(QStringLiteral("bob")), "zuno-qr-bob.png");
    // Slashes become underscores and dots stay, so ../../x turns into .._.._x, which no longer
    // names a parent folder. In the next case the backslash is replaced too, and the line break is
    // dropped.
    EXPECT_EQ(qrCardFileName(QStringLiteral("../../x")), "zuno-qr-.._.._x.png");
    EXPECT_EQ(qrCardFileName(QStringLiteral("a\\b\n")), "zuno-qr-a_b.png");
}

TEST_F(ProfileQrScreenTest, OnlyAScannedProfileCodeOpensAProfile) {
    signIn("bob");
    // What the next scan returns. It is a reference, so setting it here changes what the fixture
    // hands to the screen.
    std::optional<ScannedCode>& next = routes.scannedCode;
    ProfileQrScreen* screen = open();
    for (auto kind : {ScannedCode::Kind::invite, ScannedCode::Kind::signIn}) {
        next = ScannedCode{kind, QStringLiteral("token-1")};
        runTask(screen->scan());
        EXPECT_EQ(nav->top(), screen);
    }
    // A scan that ends without a code leaves the screen where it is.
    next.reset();
    runTask(screen->scan());
    EXPECT_EQ(nav->top(), screen);

    // No such account: the message names it.
    next = ScannedCode{ScannedCode::Kind::profile, QStringLiteral("ghost")};
    runTask(screen->scan());
    ASSERT_TRUE(snack());
    EXPECT_TRUE(snack()->contains(QStringLiteral("ghost")));

    next = ScannedCode{ScannedCode::Kind::profile, QStringLiteral("anna")};
    // The task is kept, not run to its end, because the test has to see the opened profile and
    // close it before it collects the scan.
    auto scanning = screen->scan();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UserProfileScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(static_cast<UserProfileScreen*>(nav->top())->account().id(), anna);
    nav->pop();
    runTask(std::move(scanning));
}

TEST_F(ProfileQrScreenTest, Renders) {
    signIn("bob");
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            ProfileQrScreen* screen = open();
            // Chosen in each pass, because the look is remembered and would otherwise carry over
            // from the pass before.
            screen->selectStyle(b == kit::Brightness::light ? QStringLiteral("accent") : QStringLiteral("dots"));
            testsupport::renderPngSizes(
                nav.get(), QStringLiteral("profile_qr_%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language));
        }
    }
}

} // namespace
