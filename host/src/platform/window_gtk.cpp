// The application window on Linux: GTK 4 with WebKitGTK 6.0. The page origin
// tabrix://app is a custom URI scheme whose requests run through the
// handler chain on worker threads; answers go back on the GTK main thread.
// Links the page opens in a new window go to a second window (own origin) or
// the default browser (https:), and a view itself loads nothing but the own
// origin's pages. Under the launch's testing switch WebDriver
// may drive the window and printing can go to PDF files.
// Built as the module tabrix-window.so, loaded only when a window opens, so the
// headless listener never maps GTK and WebKit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "file_saver.hpp"
#include "http/recorder.hpp"
#include "http/web_view_answer.hpp"
#include "new_window.hpp"
#include "platform/browser.hpp"
#include "platform/window.hpp"
#include "platform/window_footprint_gtk.hpp"
#include "platform/window_parts_gtk.hpp"

namespace tabrix::platform {

namespace {

constexpr std::string_view kOrigin = "tabrix://app";
// The desktop entry, the icon and the window share this name, so the menu
// entry's icon stays on the window and the window groups under its entry.
constexpr const char* kApplicationId = "example.tabrix.Tabrix";
// Room for the largest file the save route takes, with one byte to spare so
// it can still tell a file that is too large.
constexpr std::size_t kReadAheadBytes = kMaxSavedFileBytes + 1;

struct WindowRun {
    const WindowOptions* options = nullptr;
    http::Handler handler;
    GMainLoop* loop = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    bool viewHandedToAutomation = false;
};

// Request body read from WebKit's stream; only ever touched on a worker thread.
class StreamBody final : public http::Body {
public:
    explicit StreamBody(GInputStream* stream) : stream_(stream) {}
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

// WebKit hands over a request body without its length. Reading it ahead lets
// the body go on with a Content-Length, as it does through the listener,
// instead of chunked, which some servers refuse. Past `limit` the rest streams.
class ReadAheadBody final : public http::Body {
public:
    ReadAheadBody(GInputStream* stream, std::size_t limit) : rest_(stream) {
        char buffer[16384];
        while (ahead_.size() <= limit) {
            auto n = rest_.read(buffer);
            if (!n) {
                error_ = n.error();
                return;
            }
            if (*n == 0) {
                ended_ = true;
                return;
            }
            ahead_.append(buffer, *n);
        }
    }
    // Known once the whole body was read ahead without error.
    std::optional<std::uint64_t> length() const {
        return ended_ ? std::optional<std::uint64_t>(ahead_.size()) : std::nullopt;
    }
    std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
        if (offset_ < ahead_.size()) {
            std::size_t n = std::min(buffer.size(), ahead_.size() - offset_);
            std::copy_n(ahead_.data() + offset_, n, buffer.data());
            offset_ += n;
            return n;
        }
        if (!error_.empty()) return std::unexpected(error_);
        if (ended_) return 0;
        return rest_.read(buffer);
    }

private:
    StreamBody rest_;
    std::string ahead_, error_;
    std::size_t offset_ = 0;
    bool ended_ = false;
};

// Everything a worker needs, copied off WebKit's objects on the main thread.
struct SchemeJob {
    GRef<WebKitURISchemeRequest> request;
    GRef<GInputStream> body;
    std::optional<http::Request> parsed;
    http::WebViewAnswer answer;
};

void failRequest(WebKitURISchemeRequest* request, const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

gboolean finishOnMainThread(gpointer data) {
    std::unique_ptr<SchemeJob> job(static_cast<SchemeJob*>(data));
    WebKitURISchemeRequest* request = job->request.p;
    http::WebViewAnswer& answer = job->answer;
    if (answer.failed) {
        failRequest(request, "the answer broke off");
        return G_SOURCE_REMOVE;
    }
    auto owned = std::make_unique<std::string>(std::move(answer.body));
    std::string* bytes = owned.get();
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
        owned.release());
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(gbytes));
    g_bytes_unref(gbytes);
    GRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.p, gint64(bytes->size())));
    webkit_uri_scheme_response_set_status(response.p, guint(answer.status), answer.reason.c_str());
    // WebKit reads the type from this header set, and nosniff makes it
    // refuse a style sheet without one: Content-Type must be in it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : answer.headers)
        soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    if (!answer.contentType.empty())
        webkit_uri_scheme_response_set_content_type(response.p, answer.contentType.c_str());
    webkit_uri_scheme_response_set_http_headers(response.p, headers);
    webkit_uri_scheme_request_finish_with_response(request, response.p);
    return G_SOURCE_REMOVE;
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* run = static_cast<WindowRun*>(data);
    auto job = std::make_unique<SchemeJob>();
    job->request.p = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));

    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view target =
        uri.starts_with(kOrigin) ? uri.substr(kOrigin.size()) : std::string_view();
    if (auto hash = target.find('#'); hash != std::string_view::npos)
        target = target.substr(0, hash);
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
    if (run->options->traceRequests)
        std::fprintf(stderr, "tabrix: %s %s\n", job->parsed->method.c_str(),
                     job->parsed->path.c_str());

    // The body stream blocks and handlers may wait on the network: never on this thread.
    std::thread([handler = run->handler, job = std::move(job)]() mutable {
        ReadAheadBody body(job->body.p, kReadAheadBytes);
        if (job->body.p) job->parsed->contentLength = body.length();
        job->parsed->body = &body;
        http::RecordingWriter recorded;
        handler(recorded, *job->parsed);
        job->answer = http::toWebViewAnswer(std::move(recorded), job->parsed->method);
        // At the priority of any other I/O completion: an idle source
        // starves while the window keeps redrawing (a spinner on a machine
        // that draws slowly), and the page would wait for its answer.
        g_idle_add_full(G_PRIORITY_DEFAULT, finishOnMainThread, job.release(), nullptr);
    }).detach();
}

// window.print() of a page: printed on the paper the page names, without
// holding up the page.
gboolean onPrint(WebKitWebView* view, WebKitPrintOperation*, gpointer data) {
    printPage(view, *static_cast<WindowRun*>(data)->options);
    return TRUE;
}

// WebKit never lets a page that automation controls reach the print signal,
// so under the testing switch window.print() asks for the same print
// operation of the same view through a message instead.
constexpr char kPrintBridge[] =
    "window.print = () => window.webkit.messageHandlers.tabrixPrint.postMessage(null);";

void onPrintMessage(WebKitUserContentManager*, JSCValue*, gpointer data) {
    auto* run = static_cast<WindowRun*>(data);
    printPage(run->view, *run->options);
}

void bridgePrinting(WindowRun& run, WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, "tabrixPrint", nullptr);
    g_signal_connect(content, "script-message-received::tabrixPrint", G_CALLBACK(onPrintMessage),
                     &run);
    WebKitUserScript* script =
        webkit_user_script_new(kPrintBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

WebKitWebView* newView(WindowRun& run, WebKitWebView* related);

// A top-level window of the application around a web view.
GtkWindow* windowFor(WindowRun& run, WebKitWebView* view) {
    const WindowOptions& options = *run.options;
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, options.width, options.height);
    gtk_widget_set_size_request(GTK_WIDGET(window), options.minWidth, options.minHeight);
    gtk_window_set_child(window, GTK_WIDGET(view));
    return window;
}

// A link the page opens in a new window: a second window for our own pages,
// the default browser for https:, nothing for the rest.
GtkWidget* openNewWindow(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* run = static_cast<WindowRun*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto choice = chooseNewWindow(kOrigin, uri ? uri : "");
    switch (choice.place) {
        case NewWindowPlace::appWindow: {
            WebKitWebView* second = newView(*run, view);
            GtkWindow* window = windowFor(*run, second);
            g_signal_connect_swapped(second, "ready-to-show", G_CALLBACK(gtk_window_present),
                                     window);
            return GTK_WIDGET(second);
        }
        case NewWindowPlace::browser:
            if (auto opened = openInBrowser(choice.url); !opened)
                std::fprintf(stderr, "tabrix: %s\n", opened.error().message.c_str());
            return nullptr;
        case NewWindowPlace::refused:
            if (run->options->traceRequests)
                std::fprintf(stderr, "tabrix: refused to open %s\n", uri ? uri : "");
            return nullptr;
    }
    return nullptr;
}

// The page (or WebDriver) closed its window.
void closeView(WebKitWebView* view, gpointer) {
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view))) gtk_window_destroy(GTK_WINDOW(root));
}

WebKitWebView* newView(WindowRun& run, WebKitWebView* related) {
    const WindowOptions& options = *run.options;
    GObject* object = nullptr;
    if (related)
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                       "is-controlled-by-automation", gboolean(options.automation),
                                       nullptr));
    else if (options.automation)
        object = G_OBJECT(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", run.context, "network-session",
                         webkit_web_context_get_network_session_for_automation(run.context),
                         "is-controlled-by-automation", TRUE, nullptr));
    else
        object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", run.context, nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(object);
    lightenViewSettings(webkit_web_view_get_settings(view));

    GdkRGBA background{options.red / 255.0f, options.green / 255.0f, options.blue / 255.0f,
                       options.alpha / 255.0f};
    webkit_web_view_set_background_color(view, &background);
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(view, "create", G_CALLBACK(openNewWindow), &run);
    g_signal_connect(view, "print", G_CALLBACK(onPrint), &run);
    g_signal_connect(view, "close", G_CALLBACK(closeView), nullptr);
    guardNavigation(view, kOrigin, options);
    if (options.traceRequests)
        g_signal_connect(view, "notify::title",
                         G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                             const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
                             std::fprintf(stderr, "tabrix: title %s\n", title ? title : "");
                         }),
                         nullptr);
    return view;
}

// WebDriver's session asks for a browsing context: the first is the
// application's own window, later ones are further windows of it.
WebKitWebView* viewForAutomation(WebKitAutomationSession*, gpointer data) {
    auto* run = static_cast<WindowRun*>(data);
    if (!run->viewHandedToAutomation) {
        run->viewHandedToAutomation = true;
        return run->view;
    }
    WebKitWebView* view = newView(*run, nullptr);
    gtk_window_present(windowFor(*run, view));
    return view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tabrix");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(viewForAutomation), data);
}

gboolean closeOnSignal(gpointer data) {
    gtk_window_close(static_cast<WindowRun*>(data)->window);
    return G_SOURCE_CONTINUE;
}

Result<void> openWindow(const WindowOptions& options, http::Handler handler) {
    chooseWindowRenderer();
    g_set_prgname(kApplicationId);
    if (!gtk_init_check()) return fail("cannot open the window: no graphical display is available");
    gtk_window_set_default_icon_name(kApplicationId);

    WindowRun run;
    run.options = &options;
    run.handler = std::move(handler);
    run.loop = g_main_loop_new(nullptr, FALSE);

    run.context = applicationWebContext();
    webkit_web_context_register_uri_scheme(run.context, "tabrix", onSchemeRequest, &run, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(run.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "tabrix");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tabrix");
    if (options.automation) {
        webkit_web_context_set_automation_allowed(run.context, TRUE);
        g_signal_connect(run.context, "automation-started", G_CALLBACK(onAutomationStarted), &run);
    }

    run.view = newView(run, nullptr);
    if (options.automation) {
        // Automation cannot make a trusted click on this platform, so a test's
        // window.open would always meet the popup blocker.
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(run.view), TRUE);
    }
    run.window = windowFor(run, run.view);
    if (options.automation) bridgePrinting(run, run.view);
    g_signal_connect_swapped(run.window, "destroy", G_CALLBACK(g_main_loop_quit), run.loop);

    guint sigterm = g_unix_signal_add(SIGTERM, closeOnSignal, &run);
    guint sigint = g_unix_signal_add(SIGINT, closeOnSignal, &run);

    webkit_web_view_load_uri(run.view, (std::string(kOrigin) + options.startPath).c_str());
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
    const tabrix::platform::WindowOptions* options, tabrix::http::Handler* handler,
    tabrix::Result<void>* result) {
    *result = tabrix::platform::openWindow(*options, std::move(*handler));
}
