// The background editor reports every change and keeps no value of its own;
// a picked picture is copied into the app's folder first.
#include "screens/settings/chat_background_editor.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/chat_background.h"
#include "screens/settings/color_swatch.h"

#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Drives the background editor the way its host would and checks what it reports, which controls
// it shows and how picked pictures are copied. A change arrives through the changed signal, is
// recorded in sent and is handed straight back with setValue, which is how the editor gets to show
// it. Tests therefore read sent for what was reported and the editor's labels for what is
// displayed. The manual clock and the scoped home make the names and the place of copied files
// predictable.
struct EditorTest : ::testing::Test {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedHome home;
    // English is fixed because one test compares a label with literal English text.
    testsupport::ScopedLocale en{QStringLiteral("en")};
    ChatBackgroundEditor editor;
    std::vector<ChatBackground> sent;

    EditorTest() {
        // The host's part: store what comes and hand it back.
        QObject::connect(&editor, &ChatBackgroundEditor::changed, [this](const ChatBackground& bg, bool) {
            sent.push_back(bg);
            editor.setValue(bg, std::nullopt, 16);
        });
        editor.resize(600, 700);
        editor.show();
    }
    // Replaces the file dialog with a coroutine that returns at once. A path stands for a chosen
    // file and nullopt for a cancelled dialog.
    void pickReturns(std::optional<QString> path) {
        editor.setPicturePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
    }
    // Writes a plain PNG of the given size. The file name is the same for each call, so a second
    // call in one test would overwrite the first picture.
    QString picture(QSize size) const {
        const QString path = tmp.filePath(QStringLiteral("picked.png"));
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QTemporaryDir tmp;
};

} // namespace

TEST_F(EditorTest, PictureLabelAndPicking) {
    ChatBackground bg;
    bg.type = ChatBackgroundType::image;
    // An image background with neither path nor data gets the label for no picture.
    editor.setValue(bg, std::nullopt, 16);
    EXPECT_EQ(editor.pictureLabel(), L::bgNoImage());

    pickReturns(std::nullopt);
    testsupport::runTask(editor.pickImage());
    EXPECT_TRUE(sent.empty()) << "a cancelled pick sends nothing";

    // The copy is named after the clock in milliseconds, so fixing the time fixes the name checked
    // below. The source is a PNG, yet the copy ends in .jpg.
    clock->setNow(QDateTime::fromMSecsSinceEpoch(1700000000000));
    pickReturns(picture({400, 300}));
    testsupport::runTask(editor.pickImage());
    // Exactly one report, which also shows that handing the value back through setValue doesn't
    // set off another.
    ASSERT_EQ(sent.size(), 1u);
    // A reference into sent: it holds while nothing more is appended, and the direct setValue call
    // below adds no report.
    const ChatBackground& picked = sent.back();
    EXPECT_TRUE(picked.imageData.isEmpty());
    EXPECT_EQ(QFileInfo(picked.imagePath).fileName(), QStringLiteral("bg_1700000000000.jpg"));
    EXPECT_EQ(QFileInfo(picked.imagePath).absolutePath(), QDir(*chatBackgroundsDir()).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(picked.imagePath));
    EXPECT_EQ(editor.pictureLabel(), L::bgPicked(QStringLiteral("bg_1700000000000.jpg")));
    EXPECT_TRUE(isOwnBackgroundCopy(picked.imagePath));

    // Data without a path is named as a gallery picture.
    ChatBackground data = bg;
    data.imageData = QStringLiteral("AAAA");
    editor.setValue(data, std::nullopt, 16);
    EXPECT_EQ(editor.pictureLabel(), L::bgPicked(QString()));
    EXPECT_TRUE(editor.pictureLabel().contains(L::bgWebPickedName()));
}

TEST_F(EditorTest, LargePicturesAreCopiedAtMost1600Wide) {
    // 3200 × 1000 is halved to 1600 × 500, so the proportions are kept. The number passed along
    // ends up in the file name, as the check for bg_6.jpg below relies on.
    const auto copy = copyBackgroundPicture(picture({3200, 1000}), 5);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QImageReader(*copy).size(), QSize(1600, 500));
    // Something that is no picture is refused, and nothing is left behind.
    const QString text = tmp.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, no picture");
    // Closing writes out the buffered text, so the copy function reads the full content.
    f.close();
    EXPECT_FALSE(copyBackgroundPicture(text, 6));
    EXPECT_FALSE(QFileInfo::exists(*chatBackgroundsDir() + QStringLiteral("/bg_6.jpg")));
}

TEST_F(EditorTest, ControlsFollowTheType) {
    // Asks whether a control would be visible if the editor were, whatever the state of the
    // editor's own window. A name that isn't found counts as not visible.
    const auto visible = [&](const QString& name) {
        auto* w = editor.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&editor);
    };
    // The state before a first setValue: motion and dimming are offered, the solid swatches and
    // the picture label are not.
    EXPECT_FALSE(visible(QStringLiteral("chatBgSolidSwatch0")));
    EXPECT_FALSE(visible(QStringLiteral("chatBgPictureLabel")));
    EXPECT_TRUE(visible(QStringLiteral("chatBgMotion")));
    EXPECT_TRUE(visible(QStringLiteral("chatBgDim")));
    ChatBackground bg;
    bg.type = ChatBackgroundType::image;
    bg.color1 = QColor::fromRgba(0xFF123456u); // no swatch has it
    editor.setValue(bg, std::nullopt, 16);
    EXPECT_TRUE(visible(QStringLiteral("chatBgPictureLabel")));
    EXPECT_TRUE(visible(QStringLiteral("chatBgBlur")));
    bg.type = ChatBackgroundType::solid;
    editor.setValue(bg, std::nullopt, 16);
    EXPECT_FALSE(visible(QStringLiteral("chatBgBlur")));
    // With a colour outside the palette none of the eight swatches, numbered 0 to 7, may be
    // marked.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(editor.findChild<ColorSwatch*>(QStringLiteral("chatBgSolidSwatch%1").arg(i))->marked());
    // Dimming is stored as a fraction and shown in percent: 0.35 reads 35 %.
    bg.dim = 0.35;
    editor.setValue(bg, std::nullopt, 16);
    EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("chatBgDimLabel"))->text(), QStringLiteral("Dimming: 35 %"));
}
