/*
 * Loads libmpv at run time and hands out its functions as one table. The first `api` call opens
 * the library and looks up each function by name; the outcome, table or failure, is then kept for
 * the life of the process. `preload` makes that same call on a pooled thread, so a later caller
 * finds the work done.
 */
#include "media/mpv_library.h"

#include "core/logging.h"

#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <dlfcn.h>

namespace zuno::mpvlib {

namespace {

// The soname the headers were built against.
constexpr const char* kLibrary = "libmpv.so.2";

template <typename F>
bool resolve(void* library, const char* name, F& out) {
    // The cast takes its type from the field passed in, which is declared from the libmpv headers,
    // so calls through the table are checked like direct ones.
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out)
        qCWarning(lcMedia) << "libmpv lacks" << name;
    return out != nullptr;
}

std::optional<Api> load() {
    // RTLD_NOW binds the library's own symbols here, so an unresolved one fails the load and not a
    // later call; RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded afterwards.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcMedia) << "libmpv not loaded:" << dlerror();
        return std::nullopt;
    }
    Api a{};
    // The chain stops at the first name not found, so only that one is logged, and a partly filled
    // table never leaves this function.
    const bool all = resolve(library, "mpv_create", a.create) && resolve(library, "mpv_initialize", a.initialize) &&
                     resolve(library, "mpv_terminate_destroy", a.terminateDestroy) &&
                     resolve(library, "mpv_set_option_string", a.setOptionString) &&
                     resolve(library, "mpv_set_property", a.setProperty) &&
                     resolve(library, "mpv_set_property_async", a.setPropertyAsync) &&
                     resolve(library, "mpv_set_property_string", a.setPropertyString) &&
                     resolve(library, "mpv_observe_property", a.observeProperty) &&
                     resolve(library, "mpv_command_async", a.commandAsync) &&
                     resolve(library, "mpv_wait_event", a.waitEvent) &&
                     resolve(library, "mpv_set_wakeup_callback", a.setWakeupCallback) &&
                     resolve(library, "mpv_error_string", a.errorString) &&
                     resolve(library, "mpv_render_context_create", a.renderContextCreate) &&
                     resolve(library, "mpv_render_context_free", a.renderContextFree) &&
                     resolve(library, "mpv_render_context_render", a.renderContextRender) &&
                     resolve(library, "mpv_render_context_set_update_callback", a.renderContextSetUpdateCallback) &&
                     resolve(library, "mpv_render_context_update", a.renderContextUpdate);
    if (!all)
        return std::nullopt; // kept loaded: a library with players running is never unloaded
    return a;
}

} // namespace

const Api* api() {
    // Threads that arrive during the first call wait for it to finish. A failed load is kept too:
    // later calls return null without another attempt.
    static const std::optional<Api> loaded = load();
    return loaded ? &*loaded : nullptr;
}

QCoro::Task<> preload() {
    QFuture<void> loading = QtConcurrent::run([] { api(); });
    co_await std::move(loading);
}

} // namespace zuno::mpvlib
