// First start-up: open the data store, then one window with a login shell.

#include <adwaita.h>
#include <gtkmm.h>
#include <pwd.h>
#include <unistd.h>
#include <vte/vte.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/store/Persistence.h"

namespace {

// The program cannot run without its store, so a store that will not open ends it before
// any window is shown (and before the display is touched).
void openDataStoreOrExit() {
    try {
        quorvel::sharedModelContainer();
    } catch (const quorvel::StoreError& error) {
        std::cerr << "Could not open the Quorvel data store: " << error.description() << std::endl;
        std::exit(EXIT_FAILURE);
    }
}

void saveDataStore() {
    try {
        quorvel::sharedModelContainer().mainContext().save();
    } catch (const quorvel::StoreError& error) {
        std::cerr << "Could not save the Quorvel data store: " << error.description() << std::endl;
    }
}

std::string loginShell() {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return entry->pw_shell;
    for (const char* shell : {"/bin/zsh", "/bin/bash"}) {
        if (std::filesystem::exists(shell)) return shell;
    }
    return "/bin/sh";
}

GtkWidget* makeTerminal(GtkWindow* window) {
    GtkWidget* terminal = vte_terminal_new();
    vte_terminal_set_scrollback_lines(VTE_TERMINAL(terminal), 10000);
    gtk_widget_set_vexpand(terminal, TRUE);
    g_signal_connect_swapped(terminal, "child-exited", G_CALLBACK(gtk_window_destroy), window);

    // A login shell: argv[0] is the shell's name with a leading "-".
    std::string shell = loginShell();
    std::string argvZero("-");
    argvZero += std::filesystem::path(shell).filename().string();
    char* argv[] = {shell.data(), argvZero.data(), nullptr};
    vte_terminal_spawn_async(VTE_TERMINAL(terminal), VTE_PTY_DEFAULT, g_get_home_dir(), argv, nullptr,
                             G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr, -1, nullptr,
                             nullptr, nullptr);
    return terminal;
}

void showWindow(const Glib::RefPtr<Gtk::Application>& app) {
    GtkWidget* window = adw_application_window_new(app->gobj());
    gtk_window_set_title(GTK_WINDOW(window), "Quorvel");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), adw_header_bar_new());
    GtkWidget* terminal = makeTerminal(GTK_WINDOW(window));
    gtk_box_append(GTK_BOX(box), terminal);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(terminal);
}

}  // namespace

int main(int argc, char* argv[]) {
    openDataStoreOrExit();
    auto app = Gtk::Application::create("com.dravo.quorvel");
    app->signal_startup().connect([] { adw_init(); });
    app->signal_activate().connect([&app] { showWindow(app); });
    int status = app->run(argc, argv);
    saveDataStore();
    return status;
}
