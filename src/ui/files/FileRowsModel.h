#pragma once

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <memory>

#include "core/files/FileTable.h"

namespace quorvel {

// The file table's rows as a list model for the toolkit. A row object is made only when the
// list asks for one, so a folder of any size costs objects for the rows on screen alone.
// Main thread.
class FileRowsModel {
  public:
    FileRowsModel();

    const Glib::RefPtr<Gio::ListModel>& listModel() const { return model_; }
    FileTable& table() { return *table_; }
    const FileTable& table() const { return *table_; }
    // Tells the list that its rows were all replaced; removed is how many there were.
    void rowsReplaced(std::size_t removed);

    // The entry of a row object of this model; nullptr for any other object.
    static const FileEntry* entryOf(const Glib::RefPtr<Glib::ObjectBase>& item);
    // A row that stands for no entry, for asking the toolkit's sorters which way they run.
    static Glib::RefPtr<Glib::Object> probeRow();
    static bool isProbeRow(gconstpointer object);

  private:
    std::shared_ptr<FileTable> table_;
    Glib::RefPtr<Gio::ListModel> model_;
};

}  // namespace quorvel
