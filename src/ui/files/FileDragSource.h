#pragma once

#include <gtkmm/dragsource.h>
#include <gtkmm/widget.h>

#include <functional>
#include <vector>

#include "core/files/FileBrowserModel.h"

namespace quorvel {

// Rows dragged out of the file table. Files of this computer go as themselves; files of a
// host are copied with scp into a private folder only when the drop target asks for them
// (GTK has no file promises), and the target then gets those copies, which go a while after
// the drag (see DragCopies). A failed copy removes what it made and fails the drop.
class FileDragSource {
  public:
    using Picker = std::function<std::vector<DraggedFile>(double x, double y)>;

    FileDragSource(Gtk::Widget& widget, Picker pick);
    ~FileDragSource();
    FileDragSource(const FileDragSource&) = delete;
    FileDragSource& operator=(const FileDragSource&) = delete;

    // Whether the drag is one this table started (its rows may not drop on it).
    bool isOwnDrag(const Glib::RefPtr<Gdk::Drag>& drag) const;

    // The content of a drag of these files.
    static GdkContentProvider* contentFor(const std::vector<DraggedFile>& files);

  private:
    Glib::RefPtr<Gtk::DragSource> source_;
    GdkDrag* current_ = nullptr;
};

}  // namespace quorvel
