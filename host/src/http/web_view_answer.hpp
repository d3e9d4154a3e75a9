#pragma once

#include <string>
#include <string_view>

#include "http/headers.hpp"
#include "http/recorder.hpp"

namespace tabrix::http {

// A handler's answer as the window hands it to the web view. It follows the
// listener's framing rules, so a page sees the same status, reason, headers
// and body through either transport.
struct WebViewAnswer {
    bool failed = false;  // broke off or shorter than it declared: the load must fail
    int status = 200;
    std::string reason;  // the listener's reason phrase for the status
    Headers headers;     // every header the page sees, Content-Type and Content-Length included
    std::string contentType;  // the Content-Type value (empty when none), which WebKit also wants
                              // on its own
    std::string body;         // exactly the bytes the page receives
};

WebViewAnswer toWebViewAnswer(RecordingWriter&& answer, std::string_view method);

}  // namespace tabrix::http
