/*
 * Opens the installed help file in the desktop's default application for it, or presents an
 * OK-only alert when the file is missing or the launch fails. The launch is asynchronous: a heap
 * copy of the application reference rides along as user data so that the completion callback can
 * still find a window for its alert, and the callback frees it.
 */
#include "ui/app/HelpViewer.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "base/Translation.h"
#include "ui/app/ActiveWindow.h"
#include "ui/common/AlertPresenter.h"

namespace quorvel {

namespace {

using Application = Glib::RefPtr<Gtk::Application>;

void tell(const Application& application, AlertText text) {
    text.buttons = {_("OK")};
    AlertPresenter::present(activeWindow(application), application, text, [](int) {});
}

void launched(GObject*, GAsyncResult* result, gpointer data) {
    // Takes ownership of the reference allocated in show, so it is freed on every path out.
    std::unique_ptr<Application> application(static_cast<Application*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) return;
    tell(*application, {_("Could Not Open the Help"), error ? error->message : "", {}});
    g_clear_error(&error);
}

}  // namespace

void HelpViewer::show(const Glib::RefPtr<Gtk::Application>& application,
                      const std::filesystem::path& helpFile) {
    std::error_code error;
    // A failing check fills error instead of throwing, and counts as no file.
    if (!std::filesystem::is_regular_file(helpFile, error)) {
        tell(application,
             {_("No Help Is Installed"),
              compose(_("Quorvel’s help is its README, which installing the program puts in %1. "
                        "There is none there: this copy of Quorvel runs without being "
                        "installed."),
                      {helpFile.parent_path().string()}),
              {}});
        return;
    }
    GFile* file = g_file_new_for_path(helpFile.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    GAppLaunchContext* context = nullptr;
    // With no active window the launch goes without a display's context.
    if (auto* window = activeWindow(application))
        context = G_APP_LAUNCH_CONTEXT(
            gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window->gobj()))));
    g_app_info_launch_default_for_uri_async(uri, context, nullptr, launched,
                                            new Application(application));
    g_free(uri);
    if (context) g_object_unref(context);
}

}  // namespace quorvel
