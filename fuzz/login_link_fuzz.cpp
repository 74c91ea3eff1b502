// A pasted or scanned sign-in link.
#include "fuzz_check.h"

#include "domain/login_links.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto token = zuno::loginTokenFromLink(text);
    if (!token)
        return 0;
    // A token found is a token, and the link the app shows for it leads back to it.
    ZUNO_FUZZ_CHECK(zuno::isLoginToken(*token));
    ZUNO_FUZZ_CHECK(zuno::loginTokenFromLink(zuno::qrLoginUrl(*token)) == token);
    return 0;
}
