#pragma once

#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <string>

#include "core/files/FilePreview.h"

namespace quorvel {

// The preview of one file of the browser: its text (read-only), its picture, or a card with
// its icon, name and size and an "Open" button. One per browser; a new file replaces the
// shown one. Escape and Space close it.
class FilePreviewWindow : public Gtk::Window {
  public:
    FilePreviewWindow();

    // content is what FilePreview::inspect found in the file, read off the main thread.
    void showFile(const std::filesystem::path& file, const std::string& title,
                  const PreviewContent& content);

    // What is on show, for tests and the accessibility tree's sake.
    PreviewContent::Kind showing() const { return showing_; }
    std::string shownText() const;

  private:
    void showText(const std::filesystem::path& file, const PreviewContent& content);
    bool showPicture(const std::filesystem::path& file);
    void showCard(const std::filesystem::path& file, const std::string& title,
                  const PreviewContent& content);
    void replaceContent(Gtk::Widget& content);

    // The header bar over the shown content.
    Gtk::Box layout_;
    Gtk::Box frame_;
    PreviewContent::Kind showing_ = PreviewContent::Kind::none;
    std::string text_;
};

}  // namespace quorvel
