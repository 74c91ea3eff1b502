// OpenSSL frees its global state from an exit handler. Threads that outlive
// that handler (a pooled worker ended by a global's destructor, a media thread
// still stopping) then run their own thread-exit cleanup against freed state:
// a double free or a crash at exit. The process is ending anyway, so OpenSSL
// is told to leave its state alone. This runs as the library loads, before any
// other OpenSSL call, because only the first initialisation decides.
#include <openssl/crypto.h>

namespace {

const bool cryptoKeptUntilExit = [] {
    return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}();

} // namespace
