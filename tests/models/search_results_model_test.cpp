/*
 * Checks that the search results model resets only when its rows differ, and that only real
 * results can be chosen. Each test fills its own model through setRows and then reads it back
 * through the usual Qt item model calls.
 */
#include "models/search_results_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using Kind = SearchRow::Kind;

SearchRow row(Kind kind, const QString& title, qint64 chatId = 0) {
    SearchRow r;
    r.kind = kind;
    r.title = title;
    r.chatId = chatId;
    return r;
}

TEST(SearchResultsModel, TheSameRowsAgainChangeNothingOtherRowsReset) {
    SearchResultsModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const std::vector<SearchRow> rows = {row(Kind::section, "Chats"), row(Kind::chat, "Team", 7),
                                         row(Kind::status, {})};
    // setRows reports whether anything changed; the second, equal list returns false and sends no
    // reset.
    EXPECT_TRUE(model.setRows(rows));
    EXPECT_FALSE(model.setRows(rows));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.statusRow(), 2);

    auto renamed = rows;
    // The titles stay equal, so this shows that the highlight is part of the comparison.
    renamed[1].highlight = QStringLiteral("te"); // a new query marks other letters
    EXPECT_TRUE(model.setRows(renamed));
    EXPECT_EQ(resets.size(), 2);
    EXPECT_TRUE(model.setRows({}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.statusRow().has_value());
}

TEST(SearchResultsModel, OnlyResultRowsCanBeChosen) {
    SearchResultsModel model;
    model.setRows({row(Kind::section, "Chats"), row(Kind::note, "Nothing found"), row(Kind::status, {}),
                   row(Kind::chat, "Team", 7), row(Kind::person, "Anna"), row(Kind::community, "News", 9),
                   row(Kind::message, "Team", 7)});
    // One value for each row above, in the same order: section, note and status are disabled, the
    // four kinds of result enabled.
    const std::vector<bool> expected = {false, false, false, true, true, true, true};
    for (int r = 0; r < model.rowCount(); ++r) {
        const bool enabled = model.flags(model.index(r, 0)).testFlag(Qt::ItemIsEnabled);
        EXPECT_EQ(enabled, expected[size_t(r)]) << r;
    }
    EXPECT_EQ(model.index(3, 0).data(SearchResultsModel::ChatIdRole).toLongLong(), 7);
    // A row past the end gives an invalid index, which has no flags at all.
    EXPECT_EQ(model.flags(model.index(99, 0)), Qt::NoItemFlags);
}

} // namespace
