#pragma once

#include <webkit/webkit.h>

namespace tabrix::platform {

// The web context of the application's pages.
WebKitWebContext* applicationWebContext();

// The settings of every view of the application.
void lightenViewSettings(WebKitSettings* settings);

}  // namespace tabrix::platform
