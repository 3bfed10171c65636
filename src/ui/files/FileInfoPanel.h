#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>

#include "base/Task.h"
#include "core/files/DirectorySize.h"
#include "core/files/FileEntry.h"
#include "core/files/FileInfoRows.h"

namespace quorvel {

// The information panel of the browser's selection. It keeps no state of its own: the owner
// connects the browser's change signals to refresh(), which reads the selection through the
// source. While it shows an entry it has the entry's details read (a search hit's) and its
// folder measured first; that work follows the shown value and ends with the panel.
class FileInfoPanel : public Gtk::Box {
  public:
    struct Source {
        std::function<std::optional<FileEntry>()> selectedEntry;
        std::function<std::optional<DirectorySize>(const std::string& path)> folderSize;
        // Reads a search hit's details; the task ends the reading when dropped.
        std::function<Task(const FileEntry&)> loadDetails;
        // Names the folder shown, so that it is measured at once; none for other entries.
        std::function<void(const std::optional<FileEntry>&)> inspect;
    };

    explicit FileInfoPanel(Source source);

    void refresh();
    // While the browser is out of sight, the empty panel offers a button that brings it back
    // (show); an empty function takes the offer back.
    void offerBrowser(std::function<void()> show);
    const std::vector<FileInfoSection>& shownSections() const { return shown_; }
    const std::optional<FileEntry>& shownEntry() const { return entry_; }

  private:
    void showEmpty();
    void showSections();
    void entryChanged();

    Source source_;
    std::optional<FileEntry> entry_;
    std::vector<FileInfoSection> shown_;
    bool emptyShown_ = false;
    std::function<void()> showBrowser_;
    Task details_;
};

}  // namespace quorvel
