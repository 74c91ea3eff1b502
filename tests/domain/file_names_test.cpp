// The one-path-component rule for file names that come from elsewhere.
#include "domain/file_names.h"

#include <gtest/gtest.h>

namespace {

using zuno::sanitizeFileNameForOpen;

TEST(FileNamesTest, NamesBecomeOnePathComponent) {
    // The name has 119 characters, and the last 96 are 87 letters and the 9 of the tail. Cutting
    // from the front keeps the extension, which decides how the system opens the file.
    const QString long120 = QString(110, u'a') + QStringLiteral("-tail.pdf");
    // Separators and colons turn into underscores, while control and invisible characters vanish
    // without a trace. Blanks around the name and dots at its end go as well, and if nothing is
    // left the name becomes file.bin. The direction mark row shows why invisible characters
    // matter: after U+202E the rest is displayed backwards, so the program would look like
    // docexe.pdf.
    struct Row {
        const char* name;
        QString in;
        QString out;
    } rows[] = {
        {"separators", QStringLiteral("one/two\\three"), QStringLiteral("one_two_three")},
        {"climbing out", QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {"control characters", QStringLiteral("a\nb\tc\x01.png"), QStringLiteral("abc.png")},
        {"blank", QStringLiteral("  \t "), QStringLiteral("file.bin")},
        {"only controls", QStringLiteral("\x01\x02"), QStringLiteral("file.bin")},
        {"trimmed", QStringLiteral("  report.txt "), QStringLiteral("report.txt")},
        {"long keeps its end", long120, long120.right(96)},
        {"drive or stream colon", QStringLiteral("C:report.txt:evil"), QStringLiteral("C_report.txt_evil")},
        {"dots only", QStringLiteral(".."), QStringLiteral("file.bin")},
        {"trailing dots and blanks", QStringLiteral("run.exe. . "), QStringLiteral("run.exe")},
        {"direction mark", QStringLiteral("doc\u202Efdp.exe"), QStringLiteral("docfdp.exe")},
        {"isolates and the Arabic mark", QStringLiteral("a\u2067b\u2069\u061C.txt"), QStringLiteral("ab.txt")},
        {"zero-width characters", QStringLiteral("report\u200B\u200C\u200D\u2060.pdf\u00AD"), QStringLiteral("report.pdf")},
        {"byte order marks", QStringLiteral("\uFEFFnotes.txt\uFEFF"), QStringLiteral("notes.txt")},
        {"C1 controls", QStringLiteral("a\u0085b\u009B\u0080.txt"), QStringLiteral("ab.txt")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029.txt"), QStringLiteral("ab.txt")},
        {"invisible tags", QStringLiteral("pic.jpg") + QString::fromUcs4(U"\U000E0041\U000E007F") + QStringLiteral(".exe"),
         QStringLiteral("pic.jpg.exe")},
        {"letters beyond the first plane stay", QStringLiteral("😀 smile.png"), QStringLiteral("😀 smile.png")},
        {"delete character", QStringLiteral("a\x7F" "b.txt"), QStringLiteral("ab.txt")},
        {"device name", QStringLiteral("CON"), QStringLiteral("_CON")},
        {"device name with extension", QStringLiteral("lpt1.txt"), QStringLiteral("_lpt1.txt")},
        {"not a device name", QStringLiteral("console.txt"), QStringLiteral("console.txt")},
    };
    // Windows reserves device names in any case and even with an extension, so both CON and
    // lpt1.txt get an underscore in front. The match covers the whole part before the dot, which
    // is why console.txt stays as it is.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sanitizeFileNameForOpen(row.in), row.out);
    }
}

TEST(FileNamesTest, CuttingNeverSplitsACharacter) {
    // 95 letters after one emoji (two UTF-16 units): the cut would fall inside it.
    const QString name = QStringLiteral("x😀") + QString(95, u'b');
    // The name has 1 + 2 + 95 = 98 units, so the last 96 would begin with the second half of the
    // emoji. That half has to go too, leaving 95, which is why the size is checked as a limit and
    // not as an exact value.
    const QString out = sanitizeFileNameForOpen(name);
    EXPECT_LE(out.size(), 96);
    EXPECT_FALSE(out.front().isLowSurrogate());
    EXPECT_TRUE(out.endsWith(QString(95, u'b')));
}

} // namespace
