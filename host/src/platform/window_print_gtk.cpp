// Printing from the window. The paper is what the page's print style names
// in its @page rule (a ticket names its own width and length), so a PDF or a
// printer without a roll default gets a ticket-sized page; the dialog still
// offers every printer and paper. The dialog runs without a loop of its own:
// window.print() returns at once and closing the window (SIGTERM included)
// ends the program even while the dialog is open.
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/window_parts_gtk.hpp"

namespace tabrix::platform {

namespace {

// The paper and margins of the page's last @page rule for print, in
// millimetres; null when the page names none (or no size in lengths).
constexpr char kAskedPaper[] = R"js((() => {
  const units = { mm: 1, cm: 10, q: 0.25, in: 25.4, pt: 25.4 / 72, pc: 25.4 / 6, px: 25.4 / 96 };
  const length = (text) => {
    const found = /^(\d+(?:\.\d+)?)(mm|cm|q|in|pt|pc|px)$/i.exec(String(text).trim());
    return found ? Number(found[1]) * units[found[2].toLowerCase()] : NaN;
  };
  const forPrint = (media) => !media || media.length === 0
    || [...media].some((m) => /^(all|print)$/i.test(m.trim()));
  let asked = null;
  const visit = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSPageRule && !rule.selectorText) asked = rule.style;
      else if (rule instanceof CSSMediaRule && forPrint(rule.media)) visit(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) {
    try { if (forPrint(sheet.media)) visit(sheet.cssRules); } catch { /* a sheet it may not read */ }
  }
  if (!asked) return null;
  const size = asked.getPropertyValue('size').trim().split(/\s+/).map(length);
  const [width, height = width] = size;
  if (!(width > 0 && height > 0)) return null;
  const margin = (side) => {
    const value = length(asked.getPropertyValue(`margin-${side}`));
    return value >= 0 ? value : 0;
  };
  return { width, height, top: margin('top'), right: margin('right'), bottom: margin('bottom'), left: margin('left') };
})())js";

// Beyond this a named size is a mistake, not paper.
constexpr double kLargestPaperMm = 2000;

struct PrintJob {
    GRef<WebKitWebView> view;
    const WindowOptions* options = nullptr;
};

struct PdfFile {
    std::string partial, complete;
    GRef<WebKitWebView> view;
};

// One print per view at a time: a second press while the paper is read, the
// dialog is open or the document is rendered does nothing, so a double press
// never prints twice.
constexpr char kPrinting[] = "tabrix-printing";

// window.print() returns at once here, so the page is told when a print it
// asked for is over; until then it keeps what it is printing on the page.
constexpr char kPrintOver[] = "window.dispatchEvent(new Event('tabrix-print-done'));";

void tellPrintOver(WebKitWebView* view) {
    webkit_web_view_evaluate_javascript(view, kPrintOver, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

bool startPrinting(WebKitWebView* view) {
    if (g_object_get_data(G_OBJECT(view), kPrinting)) return false;
    g_object_set_data(G_OBJECT(view), kPrinting, GINT_TO_POINTER(1));
    return true;
}

void endPrinting(WebKitWebView* view) {
    g_object_set_data(G_OBJECT(view), kPrinting, nullptr);
    tellPrintOver(view);
}

// The print is over when its operation has rendered the document, not when
// it is handed over.
void endPrintingWhenFinished(WebKitPrintOperation* operation, WebKitWebView* view) {
    g_signal_connect_data(
        operation, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
            endPrinting(WEBKIT_WEB_VIEW(data));
        }),
        g_object_ref(view), +[](gpointer data, GClosure*) { g_object_unref(data); },
        GConnectFlags(0));
}

// Settings the user chose last (printer, copies), offered again next time.
GRef<GtkPrintSettings> lastSettings;
unsigned printCount = 0;

double number(JSCValue* object, const char* name) {
    GRef<JSCValue> value(jsc_value_object_get_property(object, name));
    return value.p && jsc_value_is_number(value.p) ? jsc_value_to_double(value.p) : -1;
}

// The page setup for what the page asked for; null for the platform's default.
GtkPageSetup* askedPageSetup(JSCValue* asked) {
    if (!asked || !jsc_value_is_object(asked)) return nullptr;
    double width = number(asked, "width"), height = number(asked, "height");
    double top = number(asked, "top"), right = number(asked, "right");
    double bottom = number(asked, "bottom"), left = number(asked, "left");
    if (!(width > 0 && width <= kLargestPaperMm && height > 0 && height <= kLargestPaperMm))
        return nullptr;
    if (top < 0 || right < 0 || bottom < 0 || left < 0 || left + right >= width ||
        top + bottom >= height)
        return nullptr;
    GtkPaperSize* paper = gtk_paper_size_new_custom("tabrix-page", "Page of this document", width,
                                                    height, GTK_UNIT_MM);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_top_margin(setup, top, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, right, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, bottom, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, left, GTK_UNIT_MM);
    return setup;
}

void reportFailure(WebKitPrintOperation* operation) {
    g_signal_connect(operation, "failed",
                     G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                         std::fprintf(stderr, "tabrix: printing failed: %s\n",
                                      error ? error->message : "unknown error");
                     }),
                     nullptr);
}

// Under the testing switch: the file appears under its final name only once
// complete, so a reader never sees half a document.
void printToPdf(const PrintJob& job, GtkPageSetup* setup) {
    std::string base = job.options->printFolder + "/print-" + std::to_string(++printCount);
    auto file = std::make_unique<PdfFile>(base + ".partial", base + ".pdf");
    file->view.p = WEBKIT_WEB_VIEW(g_object_ref(job.view.p));
    gchar* uri = g_filename_to_uri(file->partial.c_str(), nullptr, nullptr);
    GRef<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.p, "Print to File");
    gtk_print_settings_set(settings.p, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.p, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    GRef<WebKitPrintOperation> operation(webkit_print_operation_new(job.view.p));
    webkit_print_operation_set_print_settings(operation.p, settings.p);
    if (setup) webkit_print_operation_set_page_setup(operation.p, setup);
    if (job.options->traceRequests)
        std::fprintf(stderr, "tabrix: printing to %s\n", file->complete.c_str());
    reportFailure(operation.p);
    g_signal_connect(operation.p, "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer data) {
                         std::unique_ptr<PdfFile> file(static_cast<PdfFile*>(data));
                         if (std::rename(file->partial.c_str(), file->complete.c_str()) != 0)
                             std::fprintf(stderr, "tabrix: printing to %s did not produce a file\n",
                                          file->complete.c_str());
                         endPrinting(file->view.p);
                     }),
                     file.release());
    webkit_print_operation_print(operation.p);
}

void onDialogResponse(GtkDialog* dialog, int response, gpointer data) {
    const auto* job = static_cast<const PrintJob*>(data);
    if (response == GTK_RESPONSE_OK) {
        auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
        lastSettings = GRef<GtkPrintSettings>(gtk_print_unix_dialog_get_settings(chooser));
        GRef<WebKitPrintOperation> operation(webkit_print_operation_new(job->view.p));
        webkit_print_operation_set_print_settings(operation.p, lastSettings.p);
        webkit_print_operation_set_page_setup(operation.p,
                                              gtk_print_unix_dialog_get_page_setup(chooser));
        reportFailure(operation.p);
        endPrintingWhenFinished(operation.p, job->view.p);
        webkit_print_operation_print(operation.p);
    } else {
        endPrinting(job->view.p);
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void showPrintDialog(std::unique_ptr<PrintJob> job, GtkPageSetup* setup) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(job->view.p));
    GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    auto* dialog = GTK_PRINT_UNIX_DIALOG(gtk_print_unix_dialog_new(nullptr, parent));
    // What the web view lays out itself; the rest is the printer's.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog,
        GtkPrintCapabilities(GTK_PRINT_CAPABILITY_NUMBER_UP |
                             GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT | GTK_PRINT_CAPABILITY_PAGE_SET |
                             GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_COPIES |
                             GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_SCALE));
    GRef<GtkPrintSettings> fresh(lastSettings.p ? nullptr : gtk_print_settings_new());
    gtk_print_unix_dialog_set_settings(dialog, lastSettings.p ? lastSettings.p : fresh.p);
    if (setup) gtk_print_unix_dialog_set_page_setup(dialog, setup);
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(onDialogResponse), job.release(),
        +[](gpointer data, GClosure*) { std::unique_ptr<PrintJob>(static_cast<PrintJob*>(data)); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void onAskedPaper(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
    GError* error = nullptr;
    GRef<JSCValue> asked(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
    if (error) {
        // Printing still works on the default paper.
        std::fprintf(stderr, "tabrix: the page's paper could not be read: %s\n", error->message);
        g_clear_error(&error);
    }
    GRef<GtkPageSetup> setup(askedPageSetup(asked.p));
    if (job->options->printFolder.empty())
        showPrintDialog(std::move(job), setup.p);
    else
        printToPdf(*job, setup.p);
}

}  // namespace

void printPage(WebKitWebView* view, const WindowOptions& options) {
    // A page that asks while another print runs (a reloaded one) is answered
    // at once, so it does not wait for a print of its own.
    if (!startPrinting(view)) return tellPrintOver(view);
    auto job = std::make_unique<PrintJob>();
    job->view.p = WEBKIT_WEB_VIEW(g_object_ref(view));
    job->options = &options;
    webkit_web_view_evaluate_javascript(view, kAskedPaper, -1, nullptr, nullptr, nullptr,
                                        onAskedPaper, job.release());
}

}  // namespace tabrix::platform
