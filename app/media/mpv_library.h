#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <QCoro/QCoroTask>

namespace zuno::mpvlib {

// libmpv with the codecs and outputs it links is over two hundred libraries;
// linked with the program they took over 100 ms of every start before main.
// They load the first time a player needs them, or ahead of it with
// `preload` once the window has painted.
struct Api {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_property) setProperty;
    decltype(&::mpv_set_property_async) setPropertyAsync;
    decltype(&::mpv_set_property_string) setPropertyString;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_command_async) commandAsync;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_error_string) errorString;
    decltype(&::mpv_render_context_create) renderContextCreate;
    decltype(&::mpv_render_context_free) renderContextFree;
    decltype(&::mpv_render_context_render) renderContextRender;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
    decltype(&::mpv_render_context_update) renderContextUpdate;
};

// The library's functions, loaded on the first call (on any thread); null
// when it cannot be loaded.
const Api* api();

// Loads it on a pooled thread, so the first player does not wait for it; done
// once it is loaded. The load holds the dynamic loader's lock for some 100 ms:
// any dlopen elsewhere, the UI thread's too, waits for it meanwhile.
QCoro::Task<> preload();

} // namespace zuno::mpvlib
