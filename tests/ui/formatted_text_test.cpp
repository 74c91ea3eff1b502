// How the entities of the text being composed follow its edits.
#include "ui/formatted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuno {
namespace {

using formatted_text::Entities;

v1::Entity entity(const char* type, quint32 offset, quint32 length) {
    v1::Entity e;
    e.set_type(type);
    e.set_offset(offset);
    e.set_length(length);
    return e;
}

// "type offset+length" for each entity, in order.
std::string describe(const Entities& entities) {
    // Writes the whole list as one string, so a failing row shows all entities at once. An empty
    // list gives "".
    std::string out;
    for (const auto& e : entities)
        out += (out.empty() ? "" : " ") + e.type() + " " + std::to_string(e.offset()) + "+" + std::to_string(e.length());
    return out;
}

TEST(FormattedTextShiftAfter, EntitiesBeforeStaySpanningOnesEndAtTheMarkLaterOnesMove) {
    // bold 0+3 ends before 3; italic 2+4 spans it; code 3+2 starts at it.
    const Entities base = {entity("bold", 0, 3), entity("italic", 2, 4), entity("code", 3, 2)};
    // `at` is the mark in the text and `delta` says how far what follows it moves; a negative
    // value moves it back.
    struct Row {
        const char* name;
        qint64 at, delta;
        const char* expected;
    };
    // Italic 2+4 reaches over the mark at 3, so it is cut to 2+1 for growth and shrinking alike,
    // while code moves from 3 to 7 or to 1. A delta of 0 cuts nothing. The entities keep their
    // order in the list even when a shift puts code before italic.
    const std::vector<Row> rows = {
        {"growth", 3, 4, "bold 0+3 italic 2+1 code 7+2"},
        {"shrink", 3, -2, "bold 0+3 italic 2+1 code 1+2"},
        {"no change", 3, 0, "bold 0+3 italic 2+4 code 3+2"},
        {"past everything", 10, 5, "bold 0+3 italic 2+4 code 3+2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(formatted_text::shiftAfter(base, row.at, row.delta)), row.expected);
    }
}

// The text "  hello  " with bold over "hello" (2+5), as the user edits around it.
TEST(FormattedTextFollowEdit, AnEntityKeepsCoveringItsText) {
    const Entities base = {entity("bold", 2, 5)};
    // Position and removed count refer to the text before the edit. The added text takes the place
    // of what was removed.
    struct Row {
        const char* name;
        qint64 position, removed, added;
        const char* expected;
    };
    // Bold covers 2 up to but not including 7, and text added at either edge stays outside.
    // Replacing 2 of its letters by 3 gives 5 - 2 + 3 = 6. Removing 0 to 4 takes 2 bold letters
    // and leaves 3, which start at 0, or at 2 when two characters were added. An entity that loses
    // all its text is dropped, even if new text takes its place.
    const std::vector<Row> rows = {
        {"typing inside", 4, 0, 1, "bold 2+6"},
        {"typing at its start stays outside", 2, 0, 3, "bold 5+5"},
        {"typing at its end stays outside", 7, 0, 2, "bold 2+5"},
        {"typing before it", 0, 0, 2, "bold 4+5"},
        {"deleting inside", 3, 2, 0, "bold 2+3"},
        {"deleting over its start", 0, 4, 0, "bold 0+3"},
        {"deleting over its end", 5, 4, 0, "bold 2+3"},
        {"deleting all of it", 1, 7, 0, ""},
        {"replacing inside", 3, 2, 3, "bold 2+6"},
        {"replacing over its start", 0, 4, 2, "bold 2+3"},
        {"replacing all of it", 2, 5, 4, ""},
        {"after it", 8, 1, 0, "bold 2+5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(formatted_text::followEdit(base, row.position, row.removed, row.added)), row.expected);
    }
}

} // namespace
} // namespace zuno
