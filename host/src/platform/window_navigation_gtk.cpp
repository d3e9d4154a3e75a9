// Where a view of the window may navigate. The same rule as for links opened
// in a new window: a foreign page inside the window would run with the
// application's look and reach, so it never loads there.
#include <cstdio>
#include <memory>
#include <string>

#include "new_window.hpp"
#include "platform/browser.hpp"
#include "platform/window_parts_gtk.hpp"

namespace tabrix::platform {

namespace {

struct NavigationGuard {
    std::string pageOrigin;
    const WindowOptions* options = nullptr;
};

gboolean decideNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    // New windows are decided by the view's "create" handler, responses by WebKit.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    const auto* guard = static_cast<const NavigationGuard*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto choice = chooseNewWindow(guard->pageOrigin, uri ? uri : "");
    switch (choice.place) {
        case NewWindowPlace::appWindow:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NewWindowPlace::browser:
            if (auto opened = openInBrowser(choice.url); !opened)
                std::fprintf(stderr, "tabrix: %s\n", opened.error().message.c_str());
            break;
        case NewWindowPlace::refused:
            if (guard->options->traceRequests)
                std::fprintf(stderr, "tabrix: refused to load %s\n", uri ? uri : "");
            break;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void guardNavigation(WebKitWebView* view, std::string_view pageOrigin,
                     const WindowOptions& options) {
    auto guard = std::make_unique<NavigationGuard>(std::string(pageOrigin), &options);
    auto release = +[](gpointer data, GClosure*) {
        std::unique_ptr<NavigationGuard>(static_cast<NavigationGuard*>(data));
    };
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(decideNavigation), guard.release(),
                          release, GConnectFlags(0));
}

}  // namespace tabrix::platform
