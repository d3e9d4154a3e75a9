// The application window on Linux: GTK 4 with WebKitGTK 6.0. The page origin
// tabrix://app is a custom URI scheme whose requests run through the
// handler chain on worker threads; answers go back on the GTK main thread.
// Built as the module tabrix-window.so, loaded only when a window opens, so the
// headless listener never maps GTK and WebKit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "http/recorder.hpp"
#include "platform/window.hpp"

namespace tabrix::platform {

namespace {

constexpr std::string_view kOrigin = "tabrix://app";

struct windowRun {
    http::Handler handler;
    bool trace = false;
    GMainLoop* loop = nullptr;
    GtkWindow* window = nullptr;
};

// Releases a GObject reference on scope exit.
template <class T>
struct gRef {
    T* p = nullptr;
    explicit gRef(T* object = nullptr) : p(object) {}
    gRef(const gRef&) = delete;
    gRef& operator=(const gRef&) = delete;
    gRef(gRef&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~gRef() {
        if (p) g_object_unref(p);
    }
};

// Request body read from WebKit's stream; only ever touched on a worker thread.
class streamBody final : public http::Body {
public:
    explicit streamBody(GInputStream* stream) : stream_(stream) {}
    std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
        if (!stream_ || buffer.empty()) return 0;
        GError* error = nullptr;
        gssize n = g_input_stream_read(stream_, buffer.data(), buffer.size(), nullptr, &error);
        if (n < 0) {
            std::string message = error ? error->message : "request body could not be read";
            g_clear_error(&error);
            return std::unexpected(message);
        }
        return std::size_t(n);
    }

private:
    GInputStream* stream_;
};

// Everything a worker needs, copied off WebKit's objects on the main thread.
struct schemeJob {
    gRef<WebKitURISchemeRequest> request;
    gRef<GInputStream> body;
    std::optional<http::Request> parsed;
    http::RecordingWriter answer;
};

void failRequest(WebKitURISchemeRequest* request, const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

gboolean finishOnMainThread(gpointer data) {
    std::unique_ptr<schemeJob> job(static_cast<schemeJob*>(data));
    WebKitURISchemeRequest* request = job->request.p;
    if (job->answer.aborted) {
        failRequest(request, "the answer broke off");
        return G_SOURCE_REMOVE;
    }
    auto owned = std::make_unique<std::string>(std::move(job->answer.body));
    std::string* bytes = owned.get();
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.release());
    gRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(gbytes));
    g_bytes_unref(gbytes);
    gRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.p, gint64(bytes->size())));
    webkit_uri_scheme_response_set_status(response.p, guint(job->answer.status()), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : job->answer.sentHeaders) {
        if (http::equalsIgnoreCase(h.name, "Content-Type"))
            webkit_uri_scheme_response_set_content_type(response.p, h.value.c_str());
        else if (!http::equalsIgnoreCase(h.name, "Content-Length") &&
                 !http::equalsIgnoreCase(h.name, "Transfer-Encoding"))
            soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.p, headers);
    webkit_uri_scheme_request_finish_with_response(request, response.p);
    return G_SOURCE_REMOVE;
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* run = static_cast<windowRun*>(data);
    auto job = std::make_unique<schemeJob>();
    job->request.p = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));

    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view target = uri.starts_with(kOrigin) ? uri.substr(kOrigin.size()) : std::string_view();
    if (auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    if (target.empty() && uri == kOrigin) target = "/";
    job->parsed = http::parseTarget(target);
    if (!job->parsed) return failRequest(request, "not a page of this application");

    const char* method = webkit_uri_scheme_request_get_http_method(request);
    job->parsed->method = method ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer into) {
                static_cast<http::Request*>(into)->headers.add(name, value);
            },
            &*job->parsed);
    }
    job->body.p = webkit_uri_scheme_request_get_http_body(request);
    if (run->trace) std::fprintf(stderr, "tabrix: %s %s\n", job->parsed->method.c_str(), job->parsed->path.c_str());

    // The body stream blocks and handlers may wait on the network: never on this thread.
    std::thread([handler = run->handler, job = std::move(job)]() mutable {
        streamBody body(job->body.p);
        job->parsed->body = &body;
        handler(job->answer, *job->parsed);
        g_idle_add(finishOnMainThread, job.release());
    }).detach();
}

gboolean closeOnSignal(gpointer data) {
    gtk_window_close(static_cast<windowRun*>(data)->window);
    return G_SOURCE_CONTINUE;
}

Result<void> openWindow(const windowOptions& options, http::Handler handler) {
    if (!gtk_init_check()) return fail("cannot open the window: no graphical display is available");

    windowRun run{std::move(handler), options.traceRequests, g_main_loop_new(nullptr, FALSE), nullptr};

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "tabrix", onSchemeRequest, &run, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tabrix");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tabrix");

    run.window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(run.window, options.title.c_str());
    gtk_window_set_default_size(run.window, options.width, options.height);
    gtk_widget_set_size_request(GTK_WIDGET(run.window), options.minWidth, options.minHeight);

    GtkWidget* view = webkit_web_view_new();
    GdkRGBA background{options.red / 255.0f, options.green / 255.0f, options.blue / 255.0f, options.alpha / 255.0f};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*,
                                                          gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    if (run.trace)
        g_signal_connect(view, "notify::title", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                             const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
                             std::fprintf(stderr, "tabrix: title %s\n", title ? title : "");
                         }),
                         nullptr);
    gtk_window_set_child(run.window, view);
    g_signal_connect_swapped(run.window, "destroy", G_CALLBACK(g_main_loop_quit), run.loop);

    guint sigterm = g_unix_signal_add(SIGTERM, closeOnSignal, &run);
    guint sigint = g_unix_signal_add(SIGINT, closeOnSignal, &run);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + options.startPath).c_str());
    gtk_window_present(run.window);
    g_main_loop_run(run.loop);

    g_source_remove(sigterm);
    g_source_remove(sigint);
    g_main_loop_unref(run.loop);
    return {};
}

}  // namespace

}  // namespace tabrix::platform

// The module's one entry point, found by name with dlsym.
extern "C" __attribute__((visibility("default"))) void tabrix_run_window(
    const tabrix::platform::windowOptions* options, tabrix::http::Handler* handler, tabrix::Result<void>* result) {
    *result = tabrix::platform::openWindow(*options, std::move(*handler));
}
