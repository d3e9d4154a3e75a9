#pragma once
// Pieces of the GTK window kept apart from its set-up: where a view may
// navigate, and printing. Only the window module includes this.
#include <webkit/webkit.h>

#include <string_view>
#include <utility>

#include "platform/window.hpp"

namespace tabrix::platform {

// Releases a GObject reference on scope exit.
template <class T>
struct GRef {
    T* p = nullptr;
    explicit GRef(T* object = nullptr) : p(object) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
    ~GRef() {
        if (p) g_object_unref(p);
    }
};

// Decides every navigation of `view`: the application's own pages (on
// pageOrigin) load, an https: address opens in the default browser instead,
// anything else is refused. `options` must outlive the view.
void guardNavigation(WebKitWebView* view, std::string_view pageOrigin,
                     const WindowOptions& options);

// Prints the page of `view` on the paper its print style names (the
// platform's default paper when it names none): through the print dialog,
// or into a PDF file under the testing switch's print folder. Returns at
// once; `options` must outlive the window.
void printPage(WebKitWebView* view, const WindowOptions& options);

}  // namespace tabrix::platform
