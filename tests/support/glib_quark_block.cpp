#include "support/glib_quark_block.h"

#if defined(__SANITIZE_ADDRESS__)

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

// The sanitizer runtime's allocator queries (GCC ships no header for them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace testsupport {

namespace {

// GLib's first block of quark strings is allocated by GLib's own constructor;
// when the table outgrows it, GLib swaps in a bigger copy and drops the old one
// on purpose (readers may still hold it). GLib has no frame pointers, so that
// drop reports as a leak whose stack ends at g_malloc, like any other. The block
// is found where GLib keeps it, in its writable data, by what it holds: the
// same string pointers g_quark_to_string gives.
constexpr std::size_t kFirstBlockEntries = 2048;

using QuarkToString = const char* (*)(std::uint32_t);

struct Search {
    QuarkToString toString = nullptr;
    void* block = nullptr;
};

bool holdsTheQuarks(std::uintptr_t word, QuarkToString toString) {
    void* candidate = reinterpret_cast<void*>(word);
    if (!candidate || word % alignof(void*) != 0 || !__sanitizer_get_ownership(candidate))
        return false;
    if (__sanitizer_get_allocated_size(candidate) != kFirstBlockEntries * sizeof(char*))
        return false;
    const auto* strings = static_cast<const char* const*>(candidate);
    return strings[0] == nullptr && strings[1] == toString(1) && strings[2] == toString(2);
}

int scanModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (search.block || !info->dlpi_name || !std::strstr(info->dlpi_name, "libglib-2.0.so"))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && !search.block; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
            continue;
        const auto begin = info->dlpi_addr + segment.p_vaddr;
        const auto end = begin + segment.p_memsz;
        for (auto at = (begin + alignof(void*) - 1) & ~(alignof(void*) - 1); at + sizeof(void*) <= end;
             at += sizeof(void*)) {
            std::uintptr_t word;
            std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
            if (holdsTheQuarks(word, search.toString)) {
                search.block = reinterpret_cast<void*>(word);
                break;
            }
        }
    }
    return search.block ? 1 : 0;
}

} // namespace

void keepGlibsFirstQuarkBlock() {
    Search search;
    search.toString = reinterpret_cast<QuarkToString>(dlsym(RTLD_DEFAULT, "g_quark_to_string"));
    if (!search.toString || !search.toString(2))
        return;
    dl_iterate_phdr(scanModule, &search);
    if (search.block)
        __lsan_ignore_object(search.block);
}

} // namespace testsupport

#else

namespace testsupport {

void keepGlibsFirstQuarkBlock() {}

} // namespace testsupport

#endif
