#pragma once

#include <webkit/webkit.h>

namespace tabrix::platform {

// GTK draws the window with its cairo renderer unless GSK_RENDERER says
// otherwise, and the allocator keeps the buffers it draws frames in. Must
// run before GTK starts.
void chooseWindowRenderer();

// The web context of the application's pages.
WebKitWebContext* applicationWebContext();

// The settings of every view of the application.
void lightenViewSettings(WebKitSettings* settings);

}  // namespace tabrix::platform
