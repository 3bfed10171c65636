#include "ui/files/SourceTextPreview.h"

#include <adwaita.h>
#include <gtksourceview/gtksource.h>

#include <string_view>

#include "ui/common/AccessibleName.h"

namespace quorvel {
namespace {

void applyScheme(GtkSourceBuffer* buffer) {
    const bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    auto* scheme = gtk_source_style_scheme_manager_get_scheme(
        gtk_source_style_scheme_manager_get_default(), dark ? "Adwaita-dark" : "Adwaita");
    if (scheme) gtk_source_buffer_set_style_scheme(buffer, scheme);
}

GtkSourceLanguage* guessLanguage(const std::string& fileName, const std::string& contentType) {
    auto* languages = gtk_source_language_manager_get_default();
    auto* language = gtk_source_language_manager_guess_language(
        languages, fileName.c_str(), contentType.empty() ? nullptr : contentType.c_str());
    // Both Python grammars claim *.py and the older one is found first; Python 2 code is rare
    // now and keeps its own suffix.
    if (language && std::string_view(gtk_source_language_get_id(language)) == "python" &&
        !fileName.ends_with(".py2")) {
        if (auto* python3 = gtk_source_language_manager_get_language(languages, "python3"))
            return python3;
    }
    return language;
}

void onDarkChanged(GObject*, GParamSpec*, gpointer buffer) {
    applyScheme(GTK_SOURCE_BUFFER(buffer));
}

}  // namespace

SourceTextPreview::SourceTextPreview(const std::string& text, const std::string& fileName,
                                     const std::string& contentType) {
    gtk_source_init();
    auto* source = GTK_SOURCE_VIEW(gtk_source_view_new());
    view_ = Gtk::manage(Glib::wrap(GTK_TEXT_VIEW(source)));
    set_child(*view_);
    // The text takes the keyboard, by the file's name, never the pane around it.
    setAccessibleName(*view_, fileName);
    set_focusable(false);

    auto* buffer = GTK_SOURCE_BUFFER(gtk_text_view_get_buffer(GTK_TEXT_VIEW(source)));
    // Nothing here is edited, so there is nothing to undo and no cursor to match brackets at.
    gtk_text_buffer_set_enable_undo(GTK_TEXT_BUFFER(buffer), false);
    gtk_source_buffer_set_highlight_matching_brackets(buffer, false);
    gtk_source_buffer_set_language(buffer, guessLanguage(fileName, contentType));
    applyScheme(buffer);
    // Tied to the buffer's life, so a closed preview leaves no handler behind.
    g_signal_connect_object(adw_style_manager_get_default(), "notify::dark",
                            G_CALLBACK(onDarkChanged), buffer, G_CONNECT_DEFAULT);
    gtk_text_buffer_set_text(GTK_TEXT_BUFFER(buffer), text.data(), static_cast<int>(text.size()));

    // No line numbers: the line renderer of GtkSourceView 5.6 keeps its view alive for good.
    view_->set_editable(false);
    view_->set_cursor_visible(false);
    view_->set_monospace(true);
    view_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view_->set_left_margin(12);
    view_->set_top_margin(8);
    view_->set_bottom_margin(8);
    view_->set_right_margin(12);
}

}  // namespace quorvel
