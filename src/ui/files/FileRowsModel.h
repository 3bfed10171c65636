#pragma once

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <memory>
#include <utility>
#include <vector>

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
    // The same for a caller that binds the shown rows again itself. shown holds the rows the
    // list shows, at their places before the change. The places the old and new rows have in
    // common are told to the list as unchanged, so it keeps their widgets (a widget made,
    // styled and measured costs far more than one bound again), and the shown rows there are
    // moved onto the entries now at their places: they are returned, for binding again. Any
    // other row keeps the entry it was made for. When a shown row's place goes, all rows are
    // told as new and none is moved.
    std::vector<GObject*> rowsReplacedKeepingWidgets(
        std::size_t removed, const std::vector<std::pair<GObject*, guint>>& shown);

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
