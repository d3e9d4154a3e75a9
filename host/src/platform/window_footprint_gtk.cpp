// What keeps the window light and quick to open. The window shows one page
// of forms and lists served from memory: it gains nothing from GPU
// compositing, which under software GL cost the web process about 90 MB and
// the first paint seconds, nor from GTK's GL renderer, which cost the UI
// process about 110 MB and a second before the first frame. Whatever is
// switched off here was checked against pictures of the counter, the kitchen
// and a printed bill (bench/window-look.mjs).
#include "platform/window_footprint_gtk.hpp"

#include <malloc.h>

#include <cstdlib>

namespace tabrix::platform {

void chooseWindowRenderer() {
    // Not overwritten: a support engineer may still pick another renderer.
    setenv("GSK_RENDERER", "cairo", 0);
    // The cairo renderer composes each frame in window-sized buffers. Taken
    // from the kernel afresh for every frame, their pages faulted in again
    // on each keystroke; kept on the heap, they are reused.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
}

WebKitWebContext* applicationWebContext() {
    WebKitWebContext* context = webkit_web_context_get_default();
    // No page or resource cache: the pages come from memory and every API
    // answer must be read afresh anyway.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

void lightenViewSettings(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tabrix::platform
