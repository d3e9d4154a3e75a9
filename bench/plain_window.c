// A plain WebKitGTK 6 window showing a static page, every setting at its
// default: the floor bench/window measures the Tabrix window against.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

// The page is self-contained, with its style inline and no image, script or font file named, so
// showing it needs no network or disk resource.
static const char page[] =
    "<!doctype html><html lang=en><head><meta charset=utf-8><title>Plain page</title><style>"
    "body{margin:0;font:15px system-ui,sans-serif;background:#f4f5f2;color:#101b2d}"
    "main{max-width:440px;margin:140px auto;padding:32px;background:#fff;border-radius:14px;"
    "box-shadow:0 8px 30px rgba(16,27,45,.12)}h1{font-size:34px;margin:0 0 12px}"
    "</style></head><body><main><h1>A static page</h1>"
    "<p>Styled text in a card, drawn by WebKitGTK with its default "
    "settings.</p></main></body></html>";

int main(void) {
    gtk_init();
    GMainLoop* loop = g_main_loop_new(NULL, FALSE);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "Plain page");
    gtk_window_set_default_size(window, 1440, 940);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_window_set_child(window, GTK_WIDGET(view));
    // The swapped form hands the loop, not the window, to g_main_loop_quit as its first argument.
    // Without this connection, closing the window would leave the process waiting in
    // g_main_loop_run.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    // A NULL base URI is enough because the page holds no relative links to resolve.
    webkit_web_view_load_html(view, page, NULL);
    gtk_window_present(window);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
