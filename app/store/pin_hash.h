#pragma once

#include <QString>

#include <optional>

namespace zuno {

// How the PIN is kept in the secure store. New entries are PBKDF2-HMAC-SHA256
// and carry their own salt and work factor:
//     "pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, 64 hex>"
// Entries written by earlier versions are a bare 64-hex SHA-256 of
// salt ":" PIN (one byte per character) with the salt in its own entry; a
// 4-to-8-digit PIN under one SHA-256 falls to an offline search in moments,
// so those are only read, and rewritten at the next correct entry.
namespace pinhash {

// OWASP's figure for PBKDF2-HMAC-SHA256; about a quarter of a second on a laptop.
inline constexpr int kIterations = 600'000;
// Above this an entry is refused rather than ground through: a damaged or
// planted entry must not freeze a worker for minutes.
inline constexpr int kMaxIterations = 10'000'000;

// 16 random bytes as 32 lower-case hex characters; nullopt when the system's
// random source fails.
std::optional<QString> randomSalt();

// The entry for `pin` with `saltHex` (even-length hex). CPU-heavy: call off the UI thread.
QString encode(const QString& pin, const QString& saltHex, int iterations = kIterations);

struct Check {
    bool matches = false;
    // Matched, but the entry is of the old kind or of a weaker work factor.
    bool stale = false;
};

// Compares `pin` with a stored entry in constant time. `legacySalt` is the
// separate salt entry, used only by entries of the old kind. An entry of no
// known kind never matches. CPU-heavy, as above.
Check verify(const QString& pin, const QString& stored, const std::optional<QString>& legacySalt,
             int iterations = kIterations);

// The old kind of entry, for reading what earlier versions stored.
QString legacySha256(const QString& pin, const QString& salt);

} // namespace pinhash

} // namespace zuno
