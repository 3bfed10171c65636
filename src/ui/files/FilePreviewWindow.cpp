/*
 * Builds a libadwaita preview window with a header bar over a frame that holds one content widget
 * at a time. showFile sets the title, clears the stored text, records the kind and picks how to
 * draw the file. It shows text, or a picture, or else a card; a picture that fails to load falls
 * back to the card. replaceContent empties the frame before each new content, so a later file
 * replaces the earlier one. Escape or Space hides the window rather than destroying it.
 */
#include "ui/files/FilePreviewWindow.h"

#include <adwaita.h>
#include <giomm/contenttype.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include "base/Translation.h"
#include "core/files/EditorLauncher.h"
#include "core/files/FileEntry.h"
#include "core/util/ByteCountFormat.h"
#include "ui/files/SourceTextPreview.h"

namespace quorvel {

// A libadwaita window, so that it has a header bar of its own under any window manager.
FilePreviewWindow::FilePreviewWindow()
    : Gtk::Window(GTK_WINDOW(adw_window_new())),
      layout_(Gtk::Orientation::VERTICAL),
      frame_(Gtk::Orientation::VERTICAL) {
    set_default_size(640, 520);
    // Closing only hides the window, so the same window can be presented again by the next
    // showFile.
    set_hide_on_close(true);
    layout_.append(*Glib::wrap(adw_header_bar_new()));
    frame_.set_vexpand(true);
    layout_.append(frame_);
    adw_window_set_content(ADW_WINDOW(gobj()), GTK_WIDGET(layout_.gobj()));
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Connected ahead of the default handler, so Space is taken here before the text view
            // or the button can use it; every other key goes on to the content.
            if (key != GDK_KEY_Escape && key != GDK_KEY_space) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
}

std::string FilePreviewWindow::shownText() const { return text_; }

void FilePreviewWindow::replaceContent(Gtk::Widget& content) {
    while (auto* child = frame_.get_first_child()) frame_.remove(*child);
    content.set_expand(true);
    frame_.append(content);
}

void FilePreviewWindow::showFile(const std::filesystem::path& file, const std::string& title,
                                 const PreviewContent& content) {
    set_title(title);
    // Cleared first so that shownText stays empty for a picture or a card.
    text_.clear();
    showing_ = content.kind;
    if (content.kind == PreviewContent::Kind::text)
        showText(file, content);
    else if (content.kind != PreviewContent::Kind::image || !showPicture(file))
        showCard(file, title, content);
    present();
}

void FilePreviewWindow::showText(const std::filesystem::path& file, const PreviewContent& content) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    if (content.partial) {
        auto* note = Gtk::make_managed<Gtk::Label>(
            compose(_("Showing the first %1 of %2"),
                    {ByteCountFormat::file(static_cast<std::int64_t>(content.text.size())),
                     ByteCountFormat::file(content.size)}));
        note->add_css_class("dim-label");
        note->set_margin(6);
        box->append(*note);
    }
    auto* preview = Gtk::make_managed<SourceTextPreview>(content.text, file.filename().string(),
                                                         content.contentType);
    // Kept so that shownText reports exactly the text handed to the view.
    text_ = content.text;
    preview->set_vexpand(true);
    box->append(*preview);
    replaceContent(*box);
    // Arrow and page keys scroll the text straight away.
    preview->view().grab_focus();
}

bool FilePreviewWindow::showPicture(const std::filesystem::path& file) {
    try {
        auto texture = Gdk::Texture::create_from_file(Gio::File::create_for_path(file.string()));
        auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
        picture->set_can_shrink(true);
        // A small picture shows at its own size rather than blown up and blurred.
        gtk_picture_set_content_fit(picture->gobj(), GTK_CONTENT_FIT_SCALE_DOWN);
        replaceContent(*picture);
        return true;
    } catch (const Glib::Error&) {
        // A failed load draws nothing here; the false return sends showFile on to the card.
        return false;
    }
}

void FilePreviewWindow::showCard(const std::filesystem::path& file, const std::string& title,
                                 const PreviewContent& content) {
    // Reset so that showing() reports none even when an image was asked for but could not load.
    showing_ = PreviewContent::Kind::none;
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    card->set_valign(Gtk::Align::CENTER);
    card->set_halign(Gtk::Align::CENTER);
    // An empty content type falls back to the generic data type, for both the icon and the opener.
    const auto type = content.contentType.empty() ? std::string(FileEntry::kGenericDataType)
                                                  : content.contentType;
    auto* icon = Gtk::make_managed<Gtk::Image>(Gio::content_type_get_icon(type));
    icon->set_pixel_size(96);
    card->append(*icon);
    auto* name = Gtk::make_managed<Gtk::Label>(title);
    name->add_css_class("title-2");
    name->set_wrap(true);
    card->append(*name);
    auto* size = Gtk::make_managed<Gtk::Label>(
        content.size >= 0 ? ByteCountFormat::file(content.size) : "\u2013");
    size->add_css_class("dim-label");
    card->append(*size);
    auto* open = Gtk::make_managed<Gtk::Button>(_("Open"));
    open->set_halign(Gtk::Align::CENTER);
    // The lambda holds copies of the path and type, so the button still opens the file after
    // showFile returns.
    open->signal_clicked().connect([file, type] { GioEditorLauncher().open(file, type); });
    card->append(*open);
    replaceContent(*card);
}

}  // namespace quorvel
