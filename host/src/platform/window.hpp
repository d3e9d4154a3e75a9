#pragma once

#include <cstdint>
#include <string>

#include "error.hpp"
#include "http/message.hpp"

namespace tabrix::platform {

struct WindowOptions {
    std::string title = "Tabrix";
    int width = 1440, height = 940;
    int minWidth = 960, minHeight = 640;
    std::uint8_t red = 15, green = 23, blue = 42, alpha = 255;
    std::string startPath = "/pos";  // on the page origin tabrix://app
    bool traceRequests = false;      // log each request and the page title to standard error
    // Testing aids, off unless asked for at launch: WebDriver may drive the
    // window, and printing writes PDF files into printFolder (when set)
    // instead of showing the print dialog.
    bool automation = false;
    std::string printFolder;
};

// Opens the one application window, serves its page origin through
// `handler` and returns when the window has closed (or on SIGINT/SIGTERM,
// which close it).
Result<void> runWindow(const WindowOptions& options, http::Handler handler);

}  // namespace tabrix::platform
