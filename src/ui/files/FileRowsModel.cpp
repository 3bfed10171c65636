#include "ui/files/FileRowsModel.h"

#include <gio/gio.h>

#include <algorithm>
#include <new>
#include <set>

namespace quorvel {

namespace {

// One row as the list sees it: a place in the listing, which it keeps alive, so a row still
// held after the table moved on reads the entry it was made for.
class FileRow : public Glib::Object {
  public:
    static Glib::RefPtr<FileRow> create(std::shared_ptr<const FileListing> listing,
                                        std::uint32_t index) {
        return Glib::make_refptr_for_instance(new FileRow(std::move(listing), index));
    }
    const FileEntry* entry() const { return listing_ ? &listing_->entries()[index_] : nullptr; }
    void moveTo(std::shared_ptr<const FileListing> listing, std::uint32_t index) {
        listing_ = std::move(listing);
        index_ = index;
    }

  protected:
    FileRow(std::shared_ptr<const FileListing> listing, std::uint32_t index)
        : Glib::ObjectBase(typeid(FileRow)), listing_(std::move(listing)), index_(index) {}

  private:
    std::shared_ptr<const FileListing> listing_;
    std::uint32_t index_;
};

FileRow* rowOf(gconstpointer object) {
    return dynamic_cast<FileRow*>(
        Glib::ObjectBase::_get_current_wrapper(G_OBJECT(const_cast<gpointer>(object))));
}

}  // namespace

}  // namespace quorvel

extern "C" {

struct QuorvelFileRows {
    GObject parent;
    std::shared_ptr<quorvel::FileTable> table;
};

struct QuorvelFileRowsClass {
    GObjectClass parent_class;
};

static void quorvel_file_rows_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorvelFileRows, quorvel_file_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, quorvel_file_rows_list_model_init))

static void quorvel_file_rows_init(QuorvelFileRows* self) {
    new (&self->table) std::shared_ptr<quorvel::FileTable>();
}

static void quorvel_file_rows_finalize(GObject* object) {
    reinterpret_cast<QuorvelFileRows*>(object)->table.~shared_ptr();
    G_OBJECT_CLASS(quorvel_file_rows_parent_class)->finalize(object);
}

static void quorvel_file_rows_class_init(QuorvelFileRowsClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = quorvel_file_rows_finalize;
}

static GType quorvel_file_rows_item_type(GListModel*) { return G_TYPE_OBJECT; }

static guint quorvel_file_rows_n_items(GListModel* model) {
    const auto& table = reinterpret_cast<QuorvelFileRows*>(model)->table;
    return table ? static_cast<guint>(table->size()) : 0;
}

static gpointer quorvel_file_rows_item(GListModel* model, guint position) {
    const auto& table = reinterpret_cast<QuorvelFileRows*>(model)->table;
    if (!table || position >= table->size()) return nullptr;
    auto row = quorvel::FileRow::create(table->listing(), table->listingIndex(position));
    // The caller owns the reference handed out.
    row->reference();
    return row->gobj();
}

static void quorvel_file_rows_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = quorvel_file_rows_item_type;
    iface->get_n_items = quorvel_file_rows_n_items;
    iface->get_item = quorvel_file_rows_item;
}

}  // extern "C"

namespace quorvel {

FileRowsModel::FileRowsModel() : table_(std::make_shared<FileTable>()) {
    auto* rows = static_cast<QuorvelFileRows*>(g_object_new(quorvel_file_rows_get_type(), nullptr));
    rows->table = table_;
    model_ = Glib::wrap(G_LIST_MODEL(rows));
}

void FileRowsModel::rowsReplaced(std::size_t removed) {
    g_list_model_items_changed(model_->gobj(), 0, static_cast<guint>(removed),
                               static_cast<guint>(table_->size()));
}

std::vector<GObject*> FileRowsModel::rowsReplacedKeepingWidgets(
    std::size_t removed, const std::vector<std::pair<GObject*, guint>>& shown) {
    const std::size_t kept = std::min(removed, table_->size());
    // A row on screen that the change takes away would stay on screen, under the new rows and
    // for good: the list loses track of the widgets of rows removed from a change at the end.
    // The rows are then told as all new.
    const bool shownStay =
        std::ranges::all_of(shown, [kept](const auto& row) { return row.second < kept; });
    if (!shownStay) {
        rowsReplaced(removed);
        return {};
    }
    std::set<GObject*> moved;
    for (const auto& [object, position] : shown) {
        auto* row = rowOf(object);
        if (position >= kept || !row || !row->entry() || moved.contains(object)) continue;
        row->moveTo(table_->listing(), table_->listingIndex(position));
        moved.insert(object);
    }
    // Told as a change at the end only, the list keeps the row it scrolls by: it does not
    // look for it again through every new row.
    if (removed != kept || table_->size() != kept)
        g_list_model_items_changed(model_->gobj(), static_cast<guint>(kept),
                                   static_cast<guint>(removed - kept),
                                   static_cast<guint>(table_->size() - kept));
    return {moved.begin(), moved.end()};
}

const FileEntry* FileRowsModel::entryOf(const Glib::RefPtr<Glib::ObjectBase>& item) {
    if (!item) return nullptr;
    const auto* row = dynamic_cast<const FileRow*>(item.get());
    return row ? row->entry() : nullptr;
}

Glib::RefPtr<Glib::Object> FileRowsModel::probeRow() { return FileRow::create(nullptr, 0); }

bool FileRowsModel::isProbeRow(gconstpointer object) {
    const auto* row = rowOf(object);
    return row && !row->entry();
}

}  // namespace quorvel
