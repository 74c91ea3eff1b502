/*
 * Checks the wizard's building blocks without a session or service. The address rules run as a
 * table that puts each typed text through normalising, error check and completeness. The views are
 * built alone, fed through their setters and read back through their labels and buttons. Theme,
 * animation source and photo picker are process-wide, so the view fixture sets the first two up
 * and puts the picker and animation source back afterwards.
 */
#include "screens/create/create_wizard_kit.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/multi_line_field.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/account/account_platform.h"

#include "support/run_task.h"
#include "support/encoded_image.h"
#include "support/scoped_locale.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

struct AddressCase {
    const char* typed;
    const char* normalized;
    // A function instead of a ready text, because the table is built before any test runs; calling
    // it inside the test gives the text in the locale the fixture has set.
    std::optional<QString> (*error)(); // none: accepted
    bool complete;
};

std::optional<QString> accepted() { return std::nullopt; }
std::optional<QString> tooShort() { return L::wzAddressTooShort(); }
std::optional<QString> charset() { return L::wzAddressCharset(); }
std::optional<QString> firstLetter() { return L::wzAddressFirstLetter(); }

class AddressRules : public ::testing::TestWithParam<AddressCase> {
protected:
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

TEST_P(AddressRules, NormaliseCheckAndComplete) {
    const AddressCase& c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    // All three functions get the raw text, so the error and completeness checks must normalise by
    // themselves: "  @Daily_News  " is complete although blanks and an at sign would break the
    // charset.
    EXPECT_EQ(CommunityLimits::normalizeAddress(typed), QString::fromUtf8(c.normalized));
    EXPECT_EQ(CommunityLimits::addressError(typed), c.error());
    EXPECT_EQ(CommunityLimits::addressComplete(typed), c.complete);
}

// Normalising trims, takes out one at sign and lowers the case, and the rules apply to what is
// left: "@ab" becomes "ab", two characters and too short, while "@@news" keeps one at sign and
// fails on the charset. A leading digit or underscore is allowed by the charset and gets the
// first-letter error instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressRules,
    ::testing::Values(AddressCase{"", "", accepted, false},                   // empty: no error, yet not complete
                      AddressCase{"   ", "", accepted, false},                //
                      AddressCase{"abc", "abc", accepted, true},              // three letters
                      AddressCase{"  @Daily_News  ", "daily_news", accepted, true}, // blanks, at sign, capitals
                      AddressCase{"dai@ly", "daily", accepted, true},         // an inner at sign goes the same way
                      AddressCase{"@@news", "@news", charset, false},         // of two, one stays
                      AddressCase{"ab", "ab", tooShort, false},               //
                      AddressCase{"@ab", "ab", tooShort, false},              //
                      AddressCase{"my-news", "my-news", charset, false},      // hyphen
                      AddressCase{"новости", "новости", charset, false},      // Cyrillic
                      AddressCase{"1news", "1news", firstLetter, false},      // digit first
                      AddressCase{"_news", "_news", firstLetter, false},      // underscore first
                      AddressCase{"a", "a", tooShort, false}));               // length is tested before the charset

class KitViews : public ::testing::Test {
protected:
    KitViews() {
        // Animations are reported as off, so that a state can be read right after it is set,
        // without waiting for a transition.
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    }
    ~KitViews() override {
        // Drops the picker a test may have installed, so the next one does not inherit it.
        AccountPlatform::I().reset();
        kit::AnimationPolicy::setSource({});
    }
    testsupport::ScopedLocale english{QStringLiteral("en")};
};

TEST_F(KitViews, FrameShowsTheStepTheRestoredNoteOnlyFirstAndTheButtonsAsTheirActionsSay) {
    WizardFrame frame;
    frame.resize(800, 600);
    frame.show();
    frame.setRestored(true);
    frame.setStep(0);
    EXPECT_EQ(frame.stepCaption()->text(), QStringLiteral("Step 1 of 3"));
    // Steps count from 0 but are shown from 1, so progress is (step + 1) / 3: a third at step 0
    // and exactly 1 at step 2.
    EXPECT_NEAR(frame.progress(), 1.0 / 3, 1e-9);
    EXPECT_TRUE(frame.restoredNote()->isVisible());
    for (int step : {1, 2}) {
        // The restored flag stays set all through this loop; the step alone hides the note.
        frame.setStep(step);
        EXPECT_FALSE(frame.restoredNote()->isVisible()) << step;
    }
    EXPECT_DOUBLE_EQ(frame.progress(), 1.0);

    // An empty action is how a caller switches the button off; there is no separate enabled flag
    // to keep in line with it.
    frame.setPrimary(QStringLiteral("Next"), {});
    EXPECT_FALSE(frame.primaryButton()->isEnabled());
    EXPECT_FALSE(frame.backButton()->isVisible()); // no back action: the main button has the row
    int pressed = 0;
    int back = 0;
    frame.setPrimary(QStringLiteral("Next"), [&] { ++pressed; });
    frame.setOnBack([&] { ++back; });
    EXPECT_TRUE(frame.backButton()->isVisible());
    QTest::mouseClick(frame.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(frame.backButton(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(back, 1);

    EXPECT_FALSE(frame.errorLabel()->isVisible());
    frame.setError(QStringLiteral("Could not create: x"));
    EXPECT_TRUE(frame.errorLabel()->isVisible());
    frame.setError(std::nullopt);
    EXPECT_FALSE(frame.errorLabel()->isVisible());
}

TEST_F(KitViews, CounterFieldsCountAndLimitUserPerceivedCharacters) {
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 code units
    // Two code points, or four code units, that form a single flag.
    const QString flag = QString::fromUtf8("\U0001F1F7\U0001F1FA");
    // One line and several lines use different editors, so the counting and the cut are checked on
    // both.
    for (int lines : {1, 4}) {
        SCOPED_TRACE(lines);
        CounterField field({.label = QStringLiteral("Name"), .maxLength = 128, .minLines = lines == 1 ? 1 : 3,
                            .maxLines = lines});
        field.setText(family);
        EXPECT_EQ(field.counterLabel()->text(), QStringLiteral("1 / 128"));
        // Flag, letter, flag: nine code units but three characters.
        field.setText(flag + QStringLiteral("a") + flag);
        EXPECT_EQ(field.counterLabel()->text(), QStringLiteral("3 / 128"));
        // 130 families are 1040 code units. Cut by characters, 128 stay, which is 1024 units; a
        // limit counted in code units would stop after 16 families.
        field.setText(family.repeated(130));
        EXPECT_EQ(field.text(), family.repeated(128)); // cut at 128 characters, none split
        EXPECT_EQ(field.counterLabel()->text(), QStringLiteral("128 / 128"));
    }
}

TEST_F(KitViews, TypingPastTheLimitKeepsTheFirstCharacters) {
    CounterField field({.label = QStringLiteral("Address"), .maxLength = 5, .prefix = QStringLiteral("@")});
    field.show();
    field.editor()->setFocus();
    // Keys take another path than setText(), so the limit is checked again here: with five
    // allowed, "f" and "g" are dropped and the earlier letters stay.
    QTest::keyClicks(field.editor(), QStringLiteral("abcdefg"));
    EXPECT_EQ(field.text(), QStringLiteral("abcde"));
    EXPECT_EQ(field.counterLabel()->text(), QStringLiteral("5 / 5"));
}

TEST_F(KitViews, PreviewCardShowsTitleOrPlaceholderAndTheSecondLineByWhatIsThere) {
    CommunityPreviewCard card;
    card.show();
    CommunityPreviewCard::Content content{.caption = QStringLiteral("caption"),
                                          .title = QStringLiteral("  Daily  "),
                                          .placeholder = QStringLiteral("Untitled"),
                                          .icon = QStringLiteral("campaign"),
                                          .description = {},
                                          .address = {},
                                          .photo = std::nullopt};
    card.setContent(content);
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Daily"));
    EXPECT_FALSE(card.showsPlaceholder());
    EXPECT_FALSE(card.secondLabel()->isVisible()); // no description, no address: one line

    content.address = QStringLiteral("daily");
    card.setContent(content);
    // With no description the second line falls back to the address.
    EXPECT_EQ(card.secondLabel()->text(), L::chatsChannelAddress(QStringLiteral("daily")));
    content.description = QStringLiteral("News every morning");
    card.setContent(content);
    // The address is still set, so this shows that the description takes precedence over it.
    EXPECT_EQ(card.secondLabel()->text(), QStringLiteral("News every morning"));

    // The title is trimmed before it is judged, so three blanks count as none and bring the
    // placeholder.
    content.title = QStringLiteral("   ");
    card.setContent(content);
    EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Untitled"));
    EXPECT_TRUE(card.showsPlaceholder());
    // The placeholder must also look different from a real title, so its colour may not be the
    // normal text colour.
    EXPECT_NE(card.titleLabel()->palette().color(QPalette::WindowText),
              kit::theme().textColor(kit::ColorRole::onSurface));
}

QByteArray pngOf(int w, int h) { return testsupport::solidImage(w, h, Qt::darkCyan); }

TEST_F(KitViews, PickedPhotosAreShrunkAndFailuresGiveNothing) {
    // Each case replaces the picker with one outcome; `gives` says whether a picture should come
    // out.
    struct Case {
        const char* name;
        std::function<QCoro::Task<std::optional<QByteArray>>(QWidget*)> picker;
        bool gives;
    };
    const QByteArray big = pngOf(1600, 900);
    const std::vector<Case> cases = {
        {"a big picture", [big](QWidget*) -> QCoro::Task<std::optional<QByteArray>> { co_return big; }, true},
        {"cancelled", [](QWidget*) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }, false},
        {"no picture", [](QWidget*) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("not an image"); },
         false},
        {"picker fails",
         [](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
             // The co_return below is never reached, but it makes the lambda a coroutine; the
             // exception then travels in the task and surfaces when that is awaited, not when the
             // picker is called.
             throw std::runtime_error("dialog gone");
             co_return std::nullopt;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountPlatform::I().pickImage = c.picker;
        const std::optional<QByteArray> got = testsupport::runTask(pickSquareAvatar(nullptr));
        // Cancelling, undecodable bytes and a throwing picker all end as an empty result, so
        // callers need no handling of their own for the exception.
        ASSERT_EQ(got.has_value(), c.gives);
        if (got) {
            const QImage image = QImage::fromData(*got, "JPEG");
            ASSERT_FALSE(image.isNull());
            // 512 / 1600 = 0.32, and 900 x 0.32 = 288.
            EXPECT_EQ(image.size(), QSize(512, 288)); // longer side 512, aspect kept, not cropped
        }
    }
}

TEST_F(KitViews, PhotoPickerSwitchesBetweenChoosingAndRemovingAndShowsUndecodableBytesEmpty) {
    int picks = 0;
    int removes = 0;
    PhotoPicker picker([&] { ++picks; }, [&] { ++removes; });
    picker.show();
    EXPECT_EQ(picker.actionButton()->text(), L::wzPhotoPick());
    QTest::mouseClick(picker.actionButton(), Qt::LeftButton);
    // The callbacks here do nothing but count, so the picker changes its face when its owner hands
    // it bytes, not by the click itself.
    picker.setBytes(pngOf(40, 40));
    EXPECT_TRUE(picker.showsPicture());
    EXPECT_EQ(picker.actionButton()->text(), L::wzPhotoRemove());
    QTest::mouseClick(picker.actionButton(), Qt::LeftButton);
    picker.setBytes(QByteArray("garbage"));
    EXPECT_FALSE(picker.showsPicture());
    // Having a photo follows from the bytes being set, not from their decoding, so the two answers
    // differ for garbage.
    EXPECT_TRUE(picker.hasPhoto());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(removes, 1);
}

} // namespace
