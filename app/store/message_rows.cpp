/*
 * Turns a batch of messages into the texts and bound parameters of multi-row SQL statements.
 * rowsOf encodes the structured columns and merges repeated keys, chunkSizes cuts the row count
 * into powers of two no larger than what largestChunk allows, and bySize supplies the ready
 * statement text for a size, which bindRows or bindKeys then fills. The column order is spelled
 * out in kInsertHead, kReplaceOne and bindRow, and these must change together. Rows point into the
 * messages and statements point into both, so messages and rows must stay alive and unchanged
 * until the statement is reset.
 */
#include "store/message_rows.h"

#include "store/local_db_columns.h"

#include <array>
#include <bit>
#include <unordered_map>

namespace zuno::message_rows {

namespace {
// The leading space separates it from the verb that the callers put in front.
constexpr char kInsertHead[] =
    " INTO messages (chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, edited, deleted, "
    "attachment, post_meta, entities, keyboard) VALUES ";
// One mark per column; the count must equal kParamsPerRow, by which bindRows advances.
constexpr char kRowPlaceholders[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr char kReplaceOne[] =
    "INSERT OR REPLACE INTO messages (chat_id, seq, sender_id, client_msg_id, kind, text, reply_to_seq, created_ms, "
    "edited, deleted, attachment, post_meta, entities, keyboard) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Joins the item with commas between head and tail: "(?, ?)" with count 2 gives "(?, ?), (?, ?)".
std::string repeated(std::string head, const char* item, int count, const char* tail) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            head += ", ";
        head += item;
    }
    return head + tail;
}

// The multiplier makes the hash depend on the order of the pair; a plain xor would cancel to the
// same value for all pairs with equal halves wherever std::hash returns the integer itself.
struct KeyHash {
    size_t operator()(const std::pair<qint64, qint64>& k) const {
        return std::hash<qint64>{}(k.first) ^ (std::hash<qint64>{}(k.second) * 0x9e3779b97f4a7c15ULL);
    }
};
} // namespace

Row::Row(const v1::Message& m)
    : message(&m),
      createdMs(columns::createdMs(m)),
      attachment(columns::attachmentColumn(m)),
      postMeta(columns::postMetaColumn(m)),
      entities(columns::entitiesColumn(m)),
      keyboard(columns::keyboardColumn(m)) {}

std::vector<Row> rowsOf(std::span<const v1::Message> messages) {
    std::vector<Row> rows;
    rows.reserve(messages.size());
    std::unordered_map<std::pair<qint64, qint64>, size_t, KeyHash> at;
    at.reserve(messages.size());
    for (const v1::Message& m : messages) {
        // rows.size() is the index the row gets if the key is new. Keys (1,5), (1,6), (1,5) give
        // two rows, the first of them rebuilt from the third message.
        const auto [it, fresh] = at.try_emplace({m.chat_id(), m.seq()}, rows.size());
        if (fresh)
            rows.emplace_back(m);
        else
            rows[it->second] = Row(m);
    }
    return rows;
}

// For n = 700 and largest = 256 the sizes are 256, 256, 128, 32, 16, 8 and 4; n = 0 gives none.
// `largest` must be at least 1, or n would never shrink.
std::vector<int> chunkSizes(size_t n, int largest) {
    std::vector<int> sizes;
    while (n > 0) {
        const int size = int(std::bit_floor(std::min(n, size_t(largest))));
        sizes.push_back(size);
        n -= size_t(size);
    }
    return sizes;
}

int largestChunk(sqlite3* db) {
    // A limit of -1 asks SQLite for the current value without changing it.
    const int params = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // A limit of 999 parameters gives 999 / 14 = 71 rows, rounded down to 64. The lower bound of 1
    // keeps chunkSizes finite.
    const int rows = std::max(1, std::min(kLargestChunk, params / kParamsPerRow));
    return int(std::bit_floor(unsigned(rows)));
}

void bindRow(Statement& st, int base, const Row& row) {
    const v1::Message& m = *row.message;
    st.bind(base + 1, m.chat_id());
    st.bind(base + 2, m.seq());
    st.bind(base + 3, m.sender_id());
    st.bindStatic(base + 4, std::string_view(m.client_msg_id()));
    st.bind(base + 5, qint64(m.kind()));
    st.bindStatic(base + 6, std::string_view(m.text()));
    st.bind(base + 7, m.has_reply_to_seq() ? std::optional<qint64>(m.reply_to_seq()) : std::nullopt);
    st.bind(base + 8, row.createdMs);
    // Stores whether an edit time is present, not the time itself.
    st.bind(base + 9, m.has_edited_at());
    st.bind(base + 10, m.deleted());
    st.bindStatic(base + 11, row.attachment);
    st.bindStatic(base + 12, row.postMeta);
    st.bindStatic(base + 13, row.entities);
    st.bindStatic(base + 14, row.keyboard);
}

const char* replaceOneSql() { return kReplaceOne; }

namespace {
// For 256 this is 8 + 1 = 9 sizes.
constexpr int kSizes = std::countr_zero(unsigned(kLargestChunk)) + 1; // 1, 2, 4 … kLargestChunk

// Each lambda has its own type, so each calling function gets its own array, filled for all sizes
// on first use. The returned references therefore stay valid for later calls.
template <typename Build>
const std::string& bySize(int rows, Build build) {
    static const auto texts = [&] {
        std::array<std::string, kSizes> all;
        for (int i = 0; i < kSizes; ++i)
            all[size_t(i)] = build(1 << i);
        return all;
    }();
    if (rows < 1 || rows > kLargestChunk || !std::has_single_bit(unsigned(rows)))
        throw ArgumentError(QStringLiteral("a message chunk of %1 rows").arg(rows));
    // The exponent is the index: 64 rows are found at 6. The check above keeps it inside the
    // array.
    return texts[size_t(std::countr_zero(unsigned(rows)))];
}
} // namespace

const std::string& insertNewRowsSql(int rows) {
    return bySize(rows, [](int n) { return repeated(std::string("INSERT OR IGNORE") + kInsertHead, kRowPlaceholders, n, ""); });
}

const std::string& deleteKeysSql(int rows) {
    return bySize(rows, [](int n) { return repeated("DELETE FROM messages WHERE (chat_id, seq) IN (VALUES ", "(?, ?)", n, ")"); });
}

const std::string& insertRowsSql(int rows) {
    return bySize(rows, [](int n) { return repeated(std::string("INSERT OR FAIL") + kInsertHead, kRowPlaceholders, n, ""); });
}

// Two parameters per row in the order deleteKeysSql names them; the span must hold as many rows as
// the text was built for.
void bindKeys(Statement& st, std::span<const Row> rows) {
    int index = 0;
    for (const Row& row : rows) {
        st.bind(++index, row.message->chat_id());
        st.bind(++index, row.message->seq());
    }
}

// The first row takes parameters 1 to 14, the second 15 to 28.
void bindRows(Statement& st, std::span<const Row> rows) {
    int base = 0;
    for (const Row& row : rows) {
        bindRow(st, base, row);
        base += kParamsPerRow;
    }
}

} // namespace zuno::message_rows
