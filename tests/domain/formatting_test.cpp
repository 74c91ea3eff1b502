/*
 * Runs the entity builder, the normaliser, the toggle and the merge over small tables of cases and
 * compares the results as text. E makes the inputs through the same _entity that the first test
 * checks, and show turns a result into one line, so the order of a list is part of what is
 * expected. Entities hold an offset and a length, while the printed form gives a start and an
 * exclusive end. The last test ties those offsets to real strings, where they count UTF-16 units.
 */
#include "domain/formatting.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::formatting;

namespace {

// The default value "" yields an entity with no value field at all, because _entity leaves an
// empty one out. A case that needs a value set to "" has to call set_value on the result.
v1::Entity E(const char* type, quint32 offset, quint32 length, const char* value = "") {
    return _entity(QString::fromUtf8(type), offset, length, QString::fromUtf8(value));
}

// "bold[0,5)", "text_link[2,4)=https://x": one line per entity, so a failure
// shows the whole list.
std::string show(const Entities& entities) {
    std::string out;
    for (const v1::Entity& e : entities) {
        // The end is summed in 64 bits. Offset and length are 32-bit and unsigned, so 0xFFFFFFF0 +
        // 0x20 would wrap to 16 where 4294967312 is meant.
        out += e.type() + "[" + std::to_string(e.offset()) + "," + std::to_string(qint64(e.offset()) + e.length()) + ")";
        // Asking for presence, not for emptiness, keeps two states apart: a value set to "" prints
        // "bold[0,5)=", an absent one prints "bold[0,5)".
        if (e.has_value())
            out += "=" + e.value();
        // The blank also follows the last entity, so non-empty expected texts end in one and an
        // empty list is "".
        out += " ";
    }
    return out;
}

} // namespace

TEST(Formatting, EntityOmitsAnEmptyValue) {
    EXPECT_FALSE(_entity(u"bold"_qs, 1, 2).has_value());
    const v1::Entity link = _entity(u"text_link"_qs, 1, 2, u"https://a.io"_qs);
    EXPECT_EQ(link.value(), "https://a.io");
    EXPECT_EQ(link.offset(), 1u);
    EXPECT_EQ(link.length(), 2u);
}

TEST(Formatting, NormalizeDropsRepeatsAndSorts) {
    // E would drop the empty value, so it is set afterwards by hand.
    v1::Entity emptyValue = E("bold", 0, 5);
    emptyValue.set_value("");
    // The later copy wins in the earlier one's place: the set-but-empty value
    // replaces the absent one, before the italic of equal range.
    const Entities in = {E("bold", 4, 2), E("bold", 0, 5), E("italic", 0, 5), emptyValue, E("code", 0, 9),
                         E("bold", 4, 2), E("text_link", 4, 2, "https://a.io"), E("text_link", 4, 2, "https://b.io")};
    // Eight entities become six: the second bold[4,6) goes, and so does the earlier bold[0,5). The
    // rest are ordered by offset, then longer first, which puts code[0,9) ahead of bold[0,5);
    // equal ranges keep their order of arrival. The two links over [4,6) both stay because their
    // values differ.
    const Entities out = _normalize(in);
    EXPECT_EQ(show(out), "code[0,9) bold[0,5)= italic[0,5) bold[4,6) text_link[4,6)=https://a.io "
                         "text_link[4,6)=https://b.io ");
    // Normalising a normalised list must change nothing, so callers may repeat it freely.
    EXPECT_EQ(show(_normalize(out)), show(out));
}

TEST(Formatting, NormalizeKeysOnTheFieldsNotAJoinedText) {
    // Joined with ":" these two would read alike ("b:1:2:3:").
    const Entities out = _normalize({E("b:1", 2, 3), E("b", 1, 2, "3:")});
    // Written as type:offset:length:value, the first gives b:1 + 2 + 3 + nothing and the second b
    // + 1 + 2 + "3:", the same text. A key of that kind would lose one of them.
    EXPECT_EQ(out.size(), 2u);
}

TEST(Formatting, ApplyFormat) {
    struct Row {
        const char* name;
        Entities before;
        const char* type;
        // Signed 64-bit positions let the rows pass -1, a reversed pair and ends near 2^32. The
        // end is exclusive, unlike the length that E takes: E("bold", 6, 4) covers [6,10).
        qint64 start, end;
        const char* value;
        const char* after;
    };
    // Only an exact match of type and range toggles off. Otherwise ranges of the same type are cut
    // back to what lies outside the selection and the new one is added: [0,4) and [6,10) under
    // [2,8) leave [0,2) and [8,10). Touching pieces are not joined, so a split bold stays three
    // entities, and the pieces of a link keep the old address. A link with an empty value does the
    // cutting but adds nothing.
    const Row rows[] = {
        {"onto nothing", {}, "bold", 0, 5, "", "bold[0,5) "},
        {"the same range again toggles off", {E("bold", 0, 5)}, "bold", 0, 5, "", ""},
        {"inside a range splits it", {E("bold", 0, 10)}, "bold", 3, 6, "", "bold[0,3) bold[3,6) bold[6,10) "},
        {"across two ranges", {E("bold", 0, 4), E("bold", 6, 4)}, "bold", 2, 8, "", "bold[0,2) bold[2,8) bold[8,10) "},
        {"over a wider range of the type", {E("bold", 2, 3)}, "bold", 0, 10, "", "bold[0,10) "},
        {"touching is no overlap", {E("bold", 0, 3)}, "bold", 3, 6, "", "bold[0,3) bold[3,6) "},
        {"another type stays", {E("bold", 0, 10)}, "italic", 5, 15, "", "bold[0,10) italic[5,15) "},
        {"a link with a value", {}, "text_link", 2, 6, "https://a.io", "text_link[2,6)=https://a.io "},
        {"a link replaced inside another",
         {E("text_link", 0, 10, "https://a.io")},
         "text_link",
         2,
         6,
         "https://b.io",
         "text_link[0,2)=https://a.io text_link[2,6)=https://b.io text_link[6,10)=https://a.io "},
        // The exact range toggles off whatever the new address; the composer
        // drops the old link before it applies another over the same range.
        {"a link over exactly a link", {E("text_link", 2, 4, "https://a.io")}, "text_link", 2, 6, "https://b.io", ""},
        {"an empty link removes one", {E("text_link", 2, 4, "https://a.io")}, "text_link", 2, 6, "", ""},
        {"an empty link cuts one back",
         {E("text_link", 0, 10, "https://a.io")},
         "text_link",
         4,
         6,
         "",
         "text_link[0,4)=https://a.io text_link[6,10)=https://a.io "},
        {"an empty link adds nothing", {}, "text_link", 0, 3, "", ""},
        {"an empty selection changes nothing", {E("bold", 0, 3)}, "bold", 2, 2, "", "bold[0,3) "},
        {"a reversed selection changes nothing", {E("bold", 0, 3)}, "bold", 3, 1, "", "bold[0,3) "},
        {"a negative start changes nothing", {}, "bold", -1, 3, "", ""},
        {"repeats in the input appear once", {E("italic", 0, 2), E("italic", 0, 2)}, "bold", 0, 1, "",
         "italic[0,2) bold[0,1) "},
        // A range that ends past 2^32 is cut back, not wrapped round to a small end.
        {"a range past 2^32", {E("bold", 0xFFFFFFF0u, 0x20u)}, "bold", 0xFFFFFFF8, 0xFFFFFFFA, "",
         "bold[4294967280,4294967288) bold[4294967288,4294967290) bold[4294967290,4294967312) "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(show(applyFormat(row.before, QString::fromUtf8(row.type), row.start, row.end, QString::fromUtf8(row.value))),
                  row.after);
    }
}

TEST(Formatting, MergeEntities) {
    struct Row {
        const char* name;
        // Added comes before base, as in the call below; the base ranges keep their extent and the
        // added ones give way.
        Entities added, base;
        const char* merged;
    };
    // An added range inside one base range stays whole. One that sticks out keeps the part
    // outside: [18,25) against [0,20) leaves [20,25). Around a base range that lies inside it only
    // the front survives: [0,10) over [3,5) leaves [0,3), and [5,10) is dropped. In the last row
    // the rest would start at 8589934335, which 32 bits cannot hold, so the mention disappears.
    const Row rows[] = {
        {"inside one base range", {E("mention", 5, 4, "@bob")}, {E("bold", 0, 20)}, "bold[0,20) mention[5,9)=@bob "},
        {"over a base range's end", {E("mention", 18, 7)}, {E("bold", 0, 20)}, "bold[0,20) mention[20,25) "},
        {"over a base range's start", {E("mention", 0, 10)}, {E("bold", 5, 15)}, "mention[0,5) bold[5,20) "},
        {"the rest inside the next base range",
         {E("mention", 0, 10)},
         {E("bold", 0, 5), E("italic", 5, 5)},
         "mention[0,10) bold[0,5) italic[5,10) "},
        {"a base range inside it", {E("custom_emoji", 0, 10, "77")}, {E("code", 3, 2)}, "custom_emoji[0,3)=77 code[3,5) "},
        {"no overlap", {E("mention", 10, 4)}, {E("bold", 0, 10)}, "bold[0,10) mention[10,14) "},
        {"onto nothing", {E("mention", 0, 4), E("mention", 0, 4)}, {}, "mention[0,4) "},
        {"repeats in the base appear once", {}, {E("bold", 0, 4), E("bold", 0, 4)}, "bold[0,4) "},
        {"unsorted base", {E("mention", 6, 2)}, {E("italic", 5, 5), E("bold", 0, 5)}, "bold[0,5) italic[5,10) mention[6,8) "},
        // What is left would start past any offset an entity can hold.
        {"a remainder past 2^32", {E("mention", 0xFFFFFF10u, 0xFFFFFFFFu)}, {E("bold", 0xFFFFFF00u, 0xFFFFFFFFu)},
         "bold[4294967040,8589934335) "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(show(mergeEntities(row.added, row.base)), row.merged);
    }
}

TEST(Formatting, RangesStayOnTheirCharactersInUtf16) {
    // Each row: a text and the part of it to format, found by its UTF-16
    // position; the offset shows what the emoji before it count.
    struct Row {
        const char* name;
        QString text;
        QString part;
        quint32 offset;
    };
    // The offsets include the blank before the part. The first is 2 + 1 = 3; the family is three
    // emoji of two units and two joiners of one, 8 + 1 = 9; two flags are four indicators of two
    // units, 8; two letters with a mark each are 4 + 1 = 5.
    const Row rows[] = {
        {"an emoji outside the basic plane is two units", u"😀 bold"_qs, u"bold"_qs, 3},
        {"a family joined by ZWJ is eight", u"👨‍👩‍👧 hi"_qs, u"hi"_qs, 9},
        {"a flag is two regional indicators", u"🇷🇺🇩🇪x"_qs, u"x"_qs, 8},
        {"combining marks count apiece", u"e\u0301e\u0301 ok"_qs, u"ok"_qs, 5},
        {"the emoji itself", u"a 👍🏽 b"_qs, u"👍🏽"_qs, 2},
        {"a ZWJ sequence itself", u"x 🧑‍💻 y"_qs, u"🧑‍💻"_qs, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // indexOf counts UTF-16 units too, and finds the first occurrence, so the part must not
        // appear earlier in its text.
        const qsizetype start = row.text.indexOf(row.part);
        ASSERT_EQ(start, row.offset);
        const Entities bolded = applyFormat({}, u"bold"_qs, start, start + row.part.size());
        // A fatal check, since the next line reads element 0.
        ASSERT_EQ(bolded.size(), 1u);
        EXPECT_EQ(row.text.mid(bolded[0].offset(), bolded[0].length()), row.part);
        // A mention over the whole text keeps only its part before the bold one.
        const Entities merged = mergeEntities({E("mention", 0, quint32(row.text.size()))}, bolded);
        ASSERT_EQ(merged.size(), 2u);
        // Picked by type, so this check does not depend on the order mergeEntities returns.
        const v1::Entity& cut = merged[0].type() == "mention" ? merged[0] : merged[1];
        // The cut must fall exactly where the bold part starts; one unit off could split a
        // surrogate pair. In the first row the mention keeps three units, the emoji and the blank.
        EXPECT_EQ(row.text.mid(cut.offset(), cut.length()), row.text.left(start));
    }
}
