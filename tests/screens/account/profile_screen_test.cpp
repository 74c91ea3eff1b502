// The own profile against the loopback service: the field editors, what a
// picked avatar becomes on its way to the server, and removing it.
#include "screens/account/profile_screen.h"

#include "devserver/loopback_media.h"
#include "kit/fields.h"
#include "l10n/l10n.h"
#include "media/attachment_upload.h"
#include "screens/account/avatar_upload.h"
#include "session/auth/account_actions.h"
#include "ui/settings_kit.h"

#include "screens/account/account_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Runs the own-profile screen against a loopback service and checks three sides of each change:
// the request that was sent, what the service then holds, and what the tiles or the snack bar
// show. Text changes go through edit(), which opens a tile's dialog, fills it and saves. Avatar
// tests replace the platform's picture picker with generated bytes and follow them through
// conversion and upload. Requests are recorded for the whole test, so counts and indexes add up
// from one step to the next. Answers arrive asynchronously, so the tests wait for a state before
// they compare.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A PNG carrying a text chunk, as cameras and editors leave metadata behind.
QByteArray taggedPng(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    // Qt writes this into the PNG as a text chunk, which gives the avatar test something to look
    // for in the uploaded bytes.
    image.setText(QStringLiteral("GPS"), QStringLiteral("59.9386,30.3141"));
    return encoded(image, "png");
}

class ProfileScreenTest : public AccountFixture {
protected:
    ProfileScreen* open() { return show(new ProfileScreen(*session)); }
    // Builds the list anew from the recorded requests on each call, so index 1 is the second
    // update of the test, not the second since the last look.
    std::vector<v1::UpdateProfileRequest> profileUpdates() const {
        std::vector<v1::UpdateProfileRequest> out;
        for (const auto& r : requests(Body::kUpdateProfile))
            out.push_back(r.update_profile());
        return out;
    }
    // Opens the editor of `tile`, types `text` over what it holds and presses Save.
    void edit(const QString& tile, const QString& dialog, const QString& text) {
        QTest::mouseClick(find<QWidget>(tile), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return overlay(dialog) != nullptr; }));
        testsupport::processQueuedEvents();
        // Both kinds of editor carry the same object name, and the type tells them apart: the bio
        // has several lines, the others one.
        if (auto* line = find<QLineEdit>(QStringLiteral("profileFieldEditor")))
            line->setText(text);
        else if (auto* lines = find<QPlainTextEdit>(QStringLiteral("profileFieldEditor")))
            lines->setPlainText(text);
        ASSERT_TRUE(press(QStringLiteral("profileFieldSave")));
    }
    // Joins the visible labels of a tile except its title, with a bar between them, so a second
    // line that appears by mistake fails the comparison. The tile has to exist, as it is used
    // without a check.
    QString subtitleOf(const QString& tile) const {
        auto* item = find<SettingsItem>(tile);
        QStringList texts;
        for (auto* label : item->findChildren<QLabel*>())
            if (label != item->titleLabel() && label->isVisible())
                texts << label->text();
        return texts.join(u'|');
    }
};

TEST_F(ProfileScreenTest, EditorsSendOnlyChangesAndTheTilesShowTheServersAnswer) {
    signIn("bob");
    ProfileScreen* screen = open();
    EXPECT_EQ(subtitleOf(QStringLiteral("profileName")), "Bob");
    EXPECT_EQ(subtitleOf(QStringLiteral("profileBio")), L::profileBioNotSet());

    // Saved unchanged: nothing is sent.
    edit(QStringLiteral("profileName"), QStringLiteral("profileNameDialog"), QStringLiteral("Bob"));
    EXPECT_TRUE(profileUpdates().empty());

    // The trailing space makes the text differ from the current name and shows who trims it: the
    // request still has the space, the tile shows the answer without it.
    edit(QStringLiteral("profileName"), QStringLiteral("profileNameDialog"), QStringLiteral("Robert "));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy() && profileUpdates().size() == 1; }));
    EXPECT_EQ(profileUpdates()[0].display_name(), "Robert ") << "sent as typed";
    // A field that was not edited is left unset, so a change of name cannot overwrite the bio.
    EXPECT_FALSE(profileUpdates()[0].has_bio());
    EXPECT_EQ(subtitleOf(QStringLiteral("profileName")), "Robert") << "the server's trimmed value";

    edit(QStringLiteral("profileBio"), QStringLiteral("profileBioDialog"), QStringLiteral("line one\nline two"));
    ASSERT_TRUE(waitUntil([&] { return profileUpdates().size() == 2; }));
    EXPECT_EQ(profileUpdates()[1].display_name(), "Robert") << "the current name goes along";
    EXPECT_EQ(profileUpdates()[1].bio(), "line one\nline two");
    // The request is recorded before its answer has been applied, so the account is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return session->account()->bio() == "line one\nline two"; }));

    // The user name's "@" stands outside the text: what is typed goes as it is.
    edit(QStringLiteral("profileUsername"), QStringLiteral("profileUsernameDialog"), QStringLiteral("robert_1"));
    ASSERT_TRUE(waitUntil([&] { return profileUpdates().size() == 3; }));
    EXPECT_EQ(profileUpdates()[2].new_username(), "robert_1");
    ASSERT_TRUE(waitUntil([&] { return snack() == L::usernameUpdated(); }));
    EXPECT_EQ(subtitleOf(QStringLiteral("profileUsername")), "robert_1");
}

TEST_F(ProfileScreenTest, EditorsHoldNoMoreThanTheirLimitAndARefusalIsShown) {
    signIn("bob");
    ProfileScreen* screen = open();
    QTest::mouseClick(find<QWidget>(QStringLiteral("profileBio")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("profileBioDialog")) != nullptr; }));
    auto* bio = find<QPlainTextEdit>(QStringLiteral("profileFieldEditor"));
    ASSERT_TRUE(bio);
    // 300 characters set at once are cut to 280, so the limit holds for text that was not typed.
    bio->setPlainText(QString(300, u'x'));
    EXPECT_EQ(bio->toPlainText().size(), 280);
    ASSERT_TRUE(press(QStringLiteral("profileFieldCancel")));
    EXPECT_TRUE(profileUpdates().empty());

    QTest::mouseClick(find<QWidget>(QStringLiteral("profileUsername")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("profileUsernameDialog")) != nullptr; }));
    auto* name = find<QLineEdit>(QStringLiteral("profileFieldEditor"));
    ASSERT_TRUE(name);
    // 40 keys are more than the 32 allowed, whether they replace the current name or are added to
    // it.
    QTest::keyClicks(name, QString(40, u'z'));
    EXPECT_EQ(name->text().size(), 32);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(overlay(QStringLiteral("profileUsernameDialog"))) << "Enter never saves";
    // The field is within its limits, so it is the service that refuses: the snack bar shows
    // something other than success and the account keeps its old name.
    name->setText(QStringLiteral("anna")); // taken
    ASSERT_TRUE(press(QStringLiteral("profileFieldSave")));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy() && snack().has_value(); }));
    EXPECT_NE(snack(), L::usernameUpdated());
    EXPECT_EQ(session->account()->username(), "bob");
}

TEST_F(ProfileScreenTest, APickedPictureGoesUpAsAFreshJpegWithoutItsMetadata) {
    signIn("bob");
    // Set up on the session before the picture is picked, since the avatar goes up as a file.
    MediaAttachments media(*session);
    media.attach();
    AccountPlatform::I().pickImage = [](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
        // Larger than an avatar and not square, so that scaling and proportions both show in the
        // result.
        co_return taggedPng({1600, 900});
    };
    ProfileScreen* screen = open();
    EXPECT_FALSE(find(QStringLiteral("profileRemoveAvatar"))) << "no avatar, nothing to remove";
    runTask(screen->changeAvatar());
    ASSERT_TRUE(waitUntil([&] { return !session->account()->avatar_file_id().empty(); }));
    EXPECT_EQ(snack(), L::avatarUpdated());
    EXPECT_FALSE(screen->busy());

    const auto negotiations = requests(Body::kUploadFile);
    // One picture, one upload, announced as a JPEG although a PNG was picked.
    ASSERT_EQ(negotiations.size(), 1u);
    EXPECT_EQ(negotiations[0].upload_file().mime(), "image/jpeg");
    EXPECT_TRUE(negotiations[0].upload_file().public_plaintext());
    const QString fileId = QString::fromStdString(session->account()->avatar_file_id());
    // Takes the bytes the service stored, so the checks below are on what others would receive and
    // not on what the request claimed.
    const QByteArray stored = service.mediaStore()->storedBytes(fileId);
    QBuffer buffer;
    buffer.setData(stored);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage back = reader.read();
    // The longer side goes from 1600 to 512, a factor of 0.32, and 900 x 0.32 = 288 keeps the
    // proportions.
    EXPECT_EQ(back.size(), QSize(512, 288));
    EXPECT_TRUE(back.text(QStringLiteral("GPS")).isEmpty());
    // Searches the raw bytes too, since text() finds the value only under its own key.
    EXPECT_FALSE(stored.contains("59.9386"));

    // Removing asks first, then clears it on the server.
    ASSERT_TRUE(press(QStringLiteral("profileRemoveAvatar")));
    ASSERT_TRUE(answer(QStringLiteral("profileRemoveAvatarDialog"), QStringLiteral("confirmDialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return session->account()->avatar_file_id().empty(); }));
    // The session's account was checked above; this is the service's own record.
    EXPECT_FALSE(service.account(bob)->has_avatar_file_id());
    // The remove button goes once the queued update of the screen has run.
    testsupport::processQueuedEvents();
    EXPECT_FALSE(find(QStringLiteral("profileRemoveAvatar")));
}

TEST_F(ProfileScreenTest, WhatIsNoPictureIsRefusedBeforeAnythingIsUploaded) {
    signIn("bob");
    MediaAttachments media(*session);
    media.attach();
    struct Row {
        const char* name;
        QByteArray bytes;
        bool snackShown;
    } rows[] = {
        {"nothing picked", QByteArray(), false},
        {"a text file", QByteArray("just some notes, not a picture"), true},
        {"a JPEG header over garbage", QByteArray("\xFF\xD8\xFF\xE0 garbage garbage"), true},
    };
    ProfileScreen* screen = open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the message of one row would still be there for the next.
        kit::SnackBarHost::of(nav.get())->clear();
        const QByteArray bytes = row.bytes;
        AccountPlatform::I().pickImage = [bytes](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
            if (bytes.isEmpty())
                co_return std::nullopt;
            co_return bytes;
        };
        runTask(screen->changeAvatar());
        EXPECT_EQ(snack().has_value(), row.snackShown);
        if (row.snackShown) {
            EXPECT_EQ(snack(), L::avatarNotAPicture());
        }
        EXPECT_FALSE(screen->busy());
    }
    // Checked once after the loop, as the recorded requests cover all rows.
    EXPECT_TRUE(requests(Body::kUploadFile).empty());
    EXPECT_TRUE(profileUpdates().empty());
}

// Needs no session or service: the conversion works on bytes alone.
TEST(AvatarUploadTest, IsAPublicPlainJpegNamedAvatarJpg) {
    const auto upload = testsupport::runTask(avatarUploadFrom(taggedPng({40, 30})));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->mime, "image/jpeg");
    EXPECT_EQ(upload->name, "avatar.jpg");
    EXPECT_EQ(upload->chatId, 0);
    EXPECT_FALSE(upload->encrypt);
    EXPECT_TRUE(upload->publicPlaintext);
    // The bytes themselves begin with the JPEG marker, so the PNG was converted and not just
    // renamed.
    EXPECT_TRUE(upload->bytes.startsWith("\xFF\xD8\xFF"));
}

TEST_F(ProfileScreenTest, Renders) {
    signIn("bob");
    ProfileChange bio;
    bio.bio = QStringLiteral("Sailing, coffee and Qt.");
    // Stored through the session before any screen opens, so the tiles are drawn with a bio in
    // place of the "not set" text.
    runTask(session->updateProfileEx(QStringLiteral("Bob Stone"), bio));
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            open();
            const QString suffix = QStringLiteral("%1_%2").arg(b == kit::Brightness::light ? "light" : "dark", language);
            testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_") + suffix);
            // The word completes both names: Bio gives the tile profileBio and the dialog
            // profileBioDialog.
            for (const char* editor : {"Username", "Bio"}) {
                const QString name = QString::fromLatin1(editor);
                QTest::mouseClick(find<QWidget>(QStringLiteral("profile") + name), Qt::LeftButton);
                ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("profile%1Dialog").arg(name)) != nullptr; }));
                testsupport::processQueuedEvents();
                testsupport::renderPngSizes(nav.get(), QStringLiteral("profile_editor_%1_").arg(name) + suffix);
                // Closed before the next round, because the editors share an object name and a
                // search could find the old one.
                overlay(QStringLiteral("profile%1Dialog").arg(name))->dismiss();
                testsupport::processQueuedEvents();
            }
        }
    }
}

} // namespace
