// The poll editor's own widgets: the character limit, the growing question
// field and the wrapping row of expiry chips.
#include "screens/compose/poll_create_widgets.h"

#include "kit/multi_line_field.h"
#include "kit/theme.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace zuno;

// These tests use the widgets alone, with no page, session or service behind them. Sizes are set
// by hand where a parent layout would normally do it, and the expected geometry follows from fixed
// chip sizes and spacing.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(PollCreateWidgets, TheLimitCountsWhatTheUserSeesAndNeverSplitsACharacter) {
    const QString family = s("👨‍👩‍👧"); // one character of five code points
    // An empty result means the text fits; otherwise the result is the text cut to the limit.
    EXPECT_FALSE(beyondCharacterLimit(QString(100, u'a'), 100));
    EXPECT_EQ(beyondCharacterLimit(QString(101, u'a'), 100), QString(100, u'a'));
    EXPECT_FALSE(beyondCharacterLimit(family.repeated(3), 3)) << "fifteen code units, three characters";
    EXPECT_EQ(beyondCharacterLimit(family.repeated(3), 2), family.repeated(2));
    EXPECT_FALSE(beyondCharacterLimit(QString(500, u'a'), 0)) << "no limit";
}

TEST(PollCreateWidgets, TheQuestionFieldGrowsToTwoLinesThenScrolls) {
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
    kit::MultiLineField field(1, 2);
    field.setTrim([](const QString& text) { return beyondCharacterLimit(text, 256); });
    field.resize(300, field.sizeHint().height());
    field.show();
    const int oneLine = field.editor()->height();
    field.editor()->insertPlainText(QString(40, u'w') + u' ' + QString(40, u'w'));
    // The field does not resize itself here, so the new size hint is applied again after the text
    // has wrapped.
    field.resize(300, field.sizeHint().height());
    const int twoLines = field.editor()->height();
    EXPECT_GT(twoLines, oneLine);
    field.editor()->insertPlainText(u"\n"_qs + u"\n"_qs + u"\n"_qs);
    EXPECT_EQ(field.editor()->height(), twoLines) << "at most two visible lines";
    // The field already holds 84 characters, so 384 are cut to 256.
    field.editor()->insertPlainText(QString(300, u'q'));
    EXPECT_EQ(field.text().size(), 256);
}

TEST(PollCreateWidgets, ChipsWrapWhenTheRowIsNarrow) {
    QWidget row;
    auto* layout = new PollWrapLayout(&row, 8);
    QList<QPushButton*> chips;
    for (int i = 0; i < 5; ++i) {
        auto* chip = new QPushButton(QStringLiteral("chip %1").arg(i));
        chip->setFixedSize(100, 32);
        layout->addWidget(chip);
        chips << chip;
    }
    EXPECT_EQ(layout->heightForWidth(600), 32) << "one line";
    // Three chips need 3 * 100 + 2 * 8 = 316 and fit into 330; a fourth would need 424.
    EXPECT_EQ(layout->heightForWidth(330), 32 * 2 + 8) << "three, then two";
    EXPECT_EQ(layout->heightForWidth(50), 5 * 32 + 4 * 8) << "one a line, never none";
    layout->setGeometry(QRect(0, 0, 330, 72));
    // The third chip starts after two chips and two gaps, 2 * (100 + 8) = 216; the second line
    // starts at 32 + 8 = 40.
    EXPECT_EQ(chips[2]->geometry().topLeft(), QPoint(216, 0));
    EXPECT_EQ(chips[3]->geometry().topLeft(), QPoint(0, 40));
}

} // namespace
