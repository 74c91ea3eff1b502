// The emoji-set page against the loopback service, end to end: a new set, a
// picture added from a file (and a file that is no picture refused), publishing
// with its link, installing by that link as another user, and uninstalling.
#include "screens/settings/emoji_sets_page.h"

#include "kit/fields.h"
#include "l10n/l10n.h"
#include "screens/settings/emoji_sets_page_parts.h"
#include "screens/settings/settings_extra_texts.h"
#include "media/attachment_upload.h"
#include "session/media/attachment_uploader.h"

#include "screens/account/account_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Walks the emoji-set page through its dialogs against a test service and checks both what the
// page shows and which requests were sent. The helpers of the fixture find a dialog by its object
// name, fill it in and confirm it; the tests then wait until the page has finished loading before
// they look at its sets. Pictures are made in memory by this function and are used as raw bytes,
// as files to pick or as uploads. A separate test covers the functions that recognise a picture's
// type and propose a name for it.
QByteArray picture(const char* format) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0xF0, 0xA6, 0x4C));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A buffer has no file name to take a format from, so the format is passed to save by name.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(EmojiImages, TheTypeComesFromTheContentAndOnlyWholePicturesPass) {
    const QByteArray png = picture("PNG");
    // A 1 × 1 GIF (Qt writes none).
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    struct Case {
        const char* name;
        QByteArray bytes;
        // No value means that the content is refused.
        std::optional<QString> type;
    };
    // The 40 bytes left of the truncated PNG still hold its signature, so looking at the first
    // bytes alone would let it through. BMP is a readable picture but not an accepted type.
    const Case cases[] = {
        {"png", png, QStringLiteral("image/png")},
        {"jpeg", picture("JPEG"), QStringLiteral("image/jpeg")},
        {"gif", gif, QStringLiteral("image/gif")},
        {"text", QByteArray("just some words, not a picture"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"truncated png", png.left(40), std::nullopt},
        {"bmp is not offered", picture("BMP"), std::nullopt},
    };
    // EXPECT lets the remaining cases run after a failure, and the printed name tells which one it
    // was.
    for (const Case& c : cases)
        EXPECT_EQ(emojiImageType(c.bytes), c.type) << c.name;
    // The folder and the last extension are dropped and the case is kept, so archive.tar.gz gives
    // archive.tar.
    EXPECT_EQ(proposedEmojiName(QStringLiteral("/tmp/x/Cat.PNG")), "Cat");
    EXPECT_EQ(proposedEmojiName(QStringLiteral("/tmp/x/archive.tar.gz")), "archive.tar");
    EXPECT_EQ(proposedEmojiName(QStringLiteral("/tmp/x/noext")), "noext");
}

class EmojiSetsPageTest : public AccountFixture {
protected:
    EmojiSetsPage* open() { return showLoaded(new EmojiSetsPage(*session)); }
    // Builds the names of the field and the button from the dialog's name: emojiCreateDialog leads
    // to emojiCreateDialogField and emojiCreateDialogConfirm. Returns false when the dialog
    // doesn't appear or has no such field, so callers wrap it in ASSERT_TRUE.
    bool answerText(const QString& dialog, const QString& text) {
        if (!waitUntil([&] { return overlay(dialog) != nullptr; }))
            return false;
        auto* field = find<kit::TextField>(dialog + QStringLiteral("Field"));
        if (!field)
            return false;
        field->editor()->setText(text);
        return press(dialog + QStringLiteral("Confirm"));
    }
    // The file dialog is a top-level window, not an overlay of the page, so it is searched for
    // among the application's windows. The visibility check passes over a dialog that was closed
    // but still exists.
    QFileDialog* fileDialog() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("emojiImageFileDialog") && w->isVisible())
                return static_cast<QFileDialog*>(w);
        return nullptr;
    }
    // Answers the file dialog without using its controls. An ASSERT that fails here ends this
    // helper but not the calling test.
    void pickFile(const QString& path) {
        ASSERT_TRUE(waitUntil([&] { return fileDialog() != nullptr; }));
        QFileDialog* d = fileDialog();
        EXPECT_TRUE(d->nameFilters().front().contains(QStringLiteral("*.png")));
        EXPECT_FALSE(d->nameFilters().front().contains(QStringLiteral("*.txt")));
        // As the dialog reports a chosen file; its own listing of another folder is slow offscreen.
        Q_EMIT d->fileSelected(path);
        // Closes the dialog after the choice was reported; in the other order the page would hear
        // of a cancelled dialog first.
        d->reject();
        testsupport::processQueuedEvents();
    }
    // Returns the full path. The file is closed when f goes out of scope, so the content is
    // written by the time the caller uses the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // Returns a pointer into the page's current list, or null if nothing is loaded or the name is
    // missing. A reload can replace that list, so the tests call this again instead of keeping the
    // pointer.
    const v1::EmojiSet* setNamed(EmojiSetsPage* page, const char* name) const {
        if (!page->sets())
            return nullptr;
        for (const auto& set : page->sets()->sets())
            if (set.name() == name)
                return &set;
        return nullptr;
    }
    QTemporaryDir files;
};

TEST_F(EmojiSetsPageTest, CreateFillPublishInstallByLinkAndUninstall) {
    signIn("bob");
    // Held by pointer so that it can be dropped before the session ends, halfway through the test.
    auto media = std::make_unique<MediaAttachments>(*session);
    media->attach();
    EmojiSetsPage* page = open();
    ASSERT_TRUE(press(QStringLiteral("emojiSetsCreate")));
    // The blanks around the name are cut off: the set is looked up as Cats below.
    ASSERT_TRUE(answerText(QStringLiteral("emojiCreateDialog"), QStringLiteral("  Cats  ")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && setNamed(page, "Cats"); }));
    // The id is copied out because the object names of the set's buttons end in it, and it still
    // serves after the change of user.
    const qint64 setId = setNamed(page, "Cats")->id();
    const QString id = QString::number(setId);

    // A picture named Cat.PNG: the name proposed is Cat, the type read from the bytes.
    ASSERT_TRUE(press(QStringLiteral("emojiSetAdd-") + id));
    pickFile(write(QStringLiteral("Cat.PNG"), picture("PNG")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("emojiItemNameDialog")) != nullptr; }));
    EXPECT_EQ(find<kit::TextField>(QStringLiteral("emojiItemNameDialogField"))->text(), "Cat");
    ASSERT_TRUE(press(QStringLiteral("emojiItemNameDialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && setNamed(page, "Cats")->items_size() == 1; }));
    EXPECT_EQ(setNamed(page, "Cats")->items(0).name(), "Cat");
    // One request so far; the refused file below is measured against this count.
    ASSERT_EQ(requests(Body::kAddEmoji).size(), 1u);

    // Words in a file named like a picture are refused before anything is sent.
    ASSERT_TRUE(press(QStringLiteral("emojiSetAdd-") + id));
    pickFile(write(QStringLiteral("fake.png"), "not a picture at all"));
    // The page still asks for a name, and the content is refused once that is confirmed.
    ASSERT_TRUE(answerText(QStringLiteral("emojiItemNameDialog"), QStringLiteral("fake")));
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    EXPECT_EQ(*page->errorText(), settings_texts::emojiNotImage());
    EXPECT_EQ(find<QLabel>(QStringLiteral("emojiSetsError"))->text(), settings_texts::emojiNotImage());
    // Still one, so the refused file caused no request to add an emoji.
    EXPECT_EQ(requests(Body::kAddEmoji).size(), 1u);

    // Publishing gives the link, already on the clipboard.
    ASSERT_TRUE(press(QStringLiteral("emojiSetPublish-") + id));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("emojiPublishedDialog")) != nullptr; }));
    const QString link = find<QLabel>(QStringLiteral("emojiPublishedLink"))->text();
    EXPECT_TRUE(link.startsWith(QStringLiteral("zuno://set/")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    ASSERT_TRUE(press(QStringLiteral("emojiPublishedDialogDone")));
    // Loading is tested first, so the set is looked up after the list has come back.
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && setNamed(page, "Cats")->published(); }));
    EXPECT_FALSE(find(QStringLiteral("emojiSetPublish-") + id)) << "published once";

    // Anna installs it by the link, blanks around it.
    nav.reset();
    media.reset();
    endSession();
    signIn("anna");
    page = open();
    ASSERT_TRUE(press(QStringLiteral("emojiSetsInstallByLink")));
    // The full link is entered with two blanks on either side, and installing has to work all the
    // same.
    ASSERT_TRUE(answerText(QStringLiteral("emojiInstallDialog"), QStringLiteral("  ") + link + QStringLiteral("  ")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->errorText(); }));
    // The installed set is looked for under the installed scope.
    ASSERT_TRUE(press(QStringLiteral("emojiSetsScope-installed")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && setNamed(page, "Cats"); }));
    EXPECT_TRUE(setNamed(page, "Cats")->installed());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("emojiSetOwner")));
    // The button to add a picture is missing for a set of another user, while the uninstall button
    // below is there.
    EXPECT_FALSE(find(QStringLiteral("emojiSetAdd-") + id)) << "someone else's set is not editable";
    ASSERT_TRUE(press(QStringLiteral("emojiSetUninstall-") + id));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !setNamed(page, "Cats"); }));
}

// Checks two quiet paths: an error stays readable until the scope changes, and a rename that
// changes nothing stays local.
TEST_F(EmojiSetsPageTest, FailuresShowInTheErrorLineAndRenamesToTheSameNameSendNothing) {
    signIn("bob");
    EmojiSetsPage* page = open();
    ASSERT_TRUE(press(QStringLiteral("emojiSetsInstallByLink")));
    ASSERT_TRUE(answerText(QStringLiteral("emojiInstallDialog"), QStringLiteral("no-such-token")));
    ASSERT_TRUE(waitUntil([&] { return page->errorText().has_value(); }));
    // Text that is no link is passed on as the token unchanged, so the refusal comes after a
    // request was sent.
    EXPECT_EQ(requests(Body::kInstallEmojiSet).back().install_emoji_set().install_token(), "no-such-token");
    // A chip change clears it.
    ASSERT_TRUE(press(QStringLiteral("emojiSetsScope-published")));
    EXPECT_FALSE(page->errorText());

    // Created through the session, behind the page's back; switching the scope makes the page load
    // the list that contains it.
    runTask(session->createEmojiSet(QStringLiteral("Dogs")));
    ASSERT_TRUE(press(QStringLiteral("emojiSetsScope-mine")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && setNamed(page, "Dogs"); }));
    ASSERT_TRUE(press(QStringLiteral("emojiSetRename-") + QString::number(setNamed(page, "Dogs")->id())));
    // Without its blanks the text equals the present name, so there is nothing to rename.
    ASSERT_TRUE(answerText(QStringLiteral("emojiRenameDialog"), QStringLiteral(" Dogs ")));
    // Gives a request that was queued by mistake the chance to show up before the check.
    testsupport::processQueuedEvents();
    EXPECT_TRUE(requests(Body::kRenameEmojiSet).empty());
}

// Fills the service with sets and draws the page for two languages and two themes: the start view,
// the installed list, the create dialog and the dialog after publishing.
TEST_F(EmojiSetsPageTest, Renders) {
    signIn("bob");
    MediaAttachments media(*session);
    media.attach();
    const v1::EmojiSet set = runTask(session->createEmojiSet(QStringLiteral("Походные")));
    for (const char* emoji : {"tent", "fire", "boot"}) {
        // Built anew for each emoji, because uploadMedia takes it over by move.
        BytesUpload upload;
        upload.bytes = picture("PNG");
        upload.mime = QStringLiteral("image/png");
        upload.name = QString::fromLatin1(emoji) + QStringLiteral(".png");
        // The picture is uploaded unencrypted and marked as public plaintext.
        upload.encrypt = false;
        upload.publicPlaintext = true;
        // Uploading comes first, since adding an emoji needs the file id that the upload returns.
        const v1::Attachment stored = runTask(session->uploadMedia(std::move(upload)));
        runTask(session->addEmoji(set.id(), QString::fromStdString(stored.file_id()), QString::fromLatin1(emoji)));
    }
    runTask(session->publishEmojiSet(set.id()));
    // A set without pictures, so that the list also shows how an empty one looks.
    runTask(session->createEmojiSet(QStringLiteral("Empty one")));
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("emoji_sets_%1_%2").arg(b == kit::Brightness::light ? "light" : "dark",
                                                                        language);
            // Opened after the language and the theme are in place, so the page is built with
            // both.
            EmojiSetsPage* page = open();
            testsupport::renderPngSizes(nav.get(), name);
            page->setScope(QStringLiteral("installed"));
            ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_installed"));
            ASSERT_TRUE(press(QStringLiteral("emojiSetsCreate")));
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("emojiCreateDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_create"));
            // Dismissed without confirming, so no set is created and the page is free for the next
            // step.
            overlay(QStringLiteral("emojiCreateDialog"))->dismiss();
            testsupport::processQueuedEvents();

            // The publish button goes away once a set is published, so each round needs a new one,
            // named after its look. The sets add up: the first round opens with two of them and
            // the fourth with five.
            const v1::EmojiSet fresh = runTask(session->createEmojiSet(name));
            // Going back to the user's own sets loads the list again, and with it the publish
            // button of the new set.
            page->setScope(QStringLiteral("mine"));
            ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
            testsupport::processQueuedEvents();
            ASSERT_TRUE(press(QStringLiteral("emojiSetPublish-") + QString::number(fresh.id())));
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("emojiPublishedDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_published"));
            // Closes the dialog before the next round opens its page.
            ASSERT_TRUE(press(QStringLiteral("emojiPublishedDialogDone")));
        }
    }
}

} // namespace
