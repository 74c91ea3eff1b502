#pragma once

#include "store/local_db_opener_io.h"

#include "zuno/v1/model.pb.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zuno::message_rows {

// One message in its stored form. The structured columns are held here, so a
// statement binds every text without copying it; the row must outlive the step.
struct Row {
    explicit Row(const v1::Message& m);

    const v1::Message* message;
    qint64 createdMs;
    std::optional<std::string> attachment, postMeta, entities, keyboard;
};

// The rows to write for a batch: one per (chat, seq), the last copy winning as a
// run of single replaces would have it. Throws what a column's encoder throws.
std::vector<Row> rowsOf(std::span<const v1::Message> messages);

// How a batch of n rows is cut into statements: powers of two, largest first, none
// above `largest` (itself a power of two). Few distinct sizes keep the cache small.
std::vector<int> chunkSizes(size_t n, int largest);
// The largest chunk the connection's parameter limit allows, up to kLargestChunk.
constexpr int kLargestChunk = 256;
int largestChunk(sqlite3* db);

// The fourteen columns of a row, bound from parameter base + 1 on.
constexpr int kParamsPerRow = 14;
void bindRow(Statement& st, int base, const Row& row);

// "INSERT OR REPLACE" of one row.
const char* replaceOneSql();
// A chunk of n rows goes in with "OR IGNORE"; when fewer than n were new, the
// chunk is written again as a delete of its keys and an "OR FAIL" insert. Inside a
// transaction a multi-row "OR REPLACE" (or an upsert) needs a statement journal,
// which costs more than the rows; these need none, and a failure in any of them
// fails the whole transaction anyway. (No column is ever bound null, so "OR
// IGNORE" skips only rows whose key is taken.)
// Built once per size; `rows` is a power of two up to kLargestChunk.
const std::string& insertNewRowsSql(int rows);
const std::string& deleteKeysSql(int rows);
const std::string& insertRowsSql(int rows);
void bindKeys(Statement& st, std::span<const Row> rows);
void bindRows(Statement& st, std::span<const Row> rows);

} // namespace zuno::message_rows
