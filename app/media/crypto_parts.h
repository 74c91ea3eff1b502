#pragma once

#include <QString>

#include <memory>

namespace zuno::cryptoparts {

// Pieces shared by the in-memory and the streamed blob code.

// Incremental SHA-256 over OpenSSL, rendered as lower-case hex.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const char* data, qint64 length);
    QString finishHex();

private:
    struct State;
    std::unique_ptr<State> _s;
};

// Asks the kernel to back a large fresh buffer with huge pages where it can:
// filling 100 MB otherwise takes tens of thousands of page faults, which cost
// as much as the encryption itself. A no-op for small buffers and elsewhere.
void preferHugePages(char* data, qint64 length);

} // namespace zuno::cryptoparts
