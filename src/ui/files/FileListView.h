#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/columnview.h>
#include <gtkmm/listitem.h>
#include <gtkmm/multiselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/files/FileEntry.h"
#include "core/files/FileSorting.h"
#include "core/files/FileTable.h"
#include "core/files/ListedDate.h"
#include "ui/files/FileCellText.h"
#include "ui/files/FileRowsModel.h"

namespace quorvel {

class FileBrowserModel;
class FileDragSource;

// The calls of the table's menu that other parts of the browser answer; an item whose
// call is not given is shown insensitive.
struct FileListActions {
    std::function<void(const FileEntry&)> preview;
    std::function<void(const FileEntry&)> editInTerminal;
    std::function<void(const FileEntry&)> editOutside;
    std::function<void()> getInfo;
};

// The file table: the shown folder, or the search hits, in three columns (Name, Size,
// Date) sorted through the column headers. The rows are the model's own listing in the
// table's order; a listing that did not change leaves the rows, the selection and the
// scroll position as they were. The selection runs both ways with the model's. Main thread.
class FileListView : public Gtk::ScrolledWindow {
  public:
    // One item of a menu: its label and action, or a separator (empty label).
    struct MenuItem {
        std::string label;
        std::string action;
        bool operator==(const MenuItem&) const = default;
    };

    FileListView(std::shared_ptr<FileBrowserModel> model, FileListActions actions);
    ~FileListView() override;

    // Shows another tab's browser: its rows, order and selection, and its menu's calls.
    void bind(std::shared_ptr<FileBrowserModel> model, FileListActions actions);

    // Re-reads the model: rows, columns and selection.
    void syncFromModel();
    // Gives the rows the keyboard.
    void focusRows() { view_.grab_focus(); }
    // The row that has the keyboard, if one does.
    std::optional<std::size_t> keyboardRow();

    const FileTable& rows() const { return rows_.table(); }
    const std::vector<FileSortDescriptor>& sortDescriptors() const { return sort_; }
    // As a click on a column header.
    void clickHeader(const std::string& key);
    std::set<std::string> selectedPathsInTable() const;
    // As a user selecting these rows.
    void selectRowsByUser(const std::vector<std::size_t>& indexes);

    // The context menu of a right click on row (-1: outside the rows); the clicked row
    // becomes the selection unless it is part of it. Returns the items shown.
    std::vector<MenuItem> openContextMenu(int row);
    // Runs a menu action on the targets of the last menu.
    void activateMenuAction(const std::string& action);
    // The items of the menu on screen; empty while none shows.
    std::vector<MenuItem> shownMenu() const;

    // Drops: whether one is taken now, and the taking of a list of local files.
    bool dropAllowed(bool fromThisTable) const;
    bool acceptDrop(const std::vector<std::filesystem::path>& files);

    Gtk::ColumnView& columnView() { return view_; }

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void nameForScreenReaders();
    void buildColumns();
    void buildMenuActions();
    void buildGestures();
    void buildDragAndDrop();
    std::shared_ptr<const FileListing> sourceListing();
    FileTable::SizeKey sizeKey() const;
    void replaceRows(std::shared_ptr<const FileListing> listing);
    // Tells the list the rows changed, keeping the widgets of the rows on screen.
    void rowsReplaced(std::size_t removed);
    void bindCell(const std::string& key, const Glib::RefPtr<Gtk::ListItem>& item);
    void selectRows(const std::vector<std::size_t>& rows);
    void applyModelSelection();
    void syncSelectionFromModel();
    void showSortInHeader();
    void tableSelectionChanged();
    void updateColumnsForSearch();
    void showColumnsThatFit();
    int nameRoom();
    void resort();
    void sortChanged();
    void setHeaderSort(const FileSortDescriptor& order, bool apply);
    void sizesChanged();
    std::vector<FileEntry> menuTargets(int row);
    std::vector<MenuItem> menuItems(const std::vector<FileEntry>& targets) const;
    void showMenu(const std::vector<MenuItem>& items, double x, double y);
    std::optional<std::size_t> rowAt(double x, double y);
    void activateRow(unsigned position);
    bool typeSelect(guint keyval);
    void scrollToRow(std::size_t row);
    // Gives the keyboard to the row, so arrows and Space go on from there; false when the
    // row is not laid out yet.
    bool focusRow(std::size_t row);
    // Puts the keyboard on the row; on the list itself when it has no such row.
    void keepKeyboardOn(std::size_t row);

    std::shared_ptr<FileBrowserModel> model_;
    FileListActions actions_;
    Gtk::ColumnView view_;
    FileRowsModel rows_;
    Glib::RefPtr<Gtk::MultiSelection> selection_;
    std::map<std::string, Glib::RefPtr<Gtk::ColumnViewColumn>> columns_;
    // Every cell bound to a row, with its column's key.
    std::map<GtkListItem*, std::string> boundCells_;
    ListedDateFormat dates_;
    std::shared_ptr<FileCellText::FontLines> fontLines_ =
        std::make_shared<FileCellText::FontLines>();
    // The search hits as the table shows them, ranked once per set of hits.
    std::shared_ptr<const FileListing> hits_;
    // The rows are not the bound model's, or show names where paths belong, or the reverse.
    bool rowsStale_ = true;
    std::vector<FileSortDescriptor> sort_;
    std::optional<std::string> probedKey_;
    std::optional<std::string> lastPath_;
    // The model announces a new folder before its entries; the scroll waits for the rows.
    bool scrollPending_ = false;
    // Another folder's rows came in this turn of the main loop; its selection may follow.
    bool newFolderShown_ = false;
    bool isProgrammaticUpdate_ = false;
    // While the header's sort is cleared before it is set again.
    bool settingHeader_ = false;
    bool columnsHiddenForSearch_ = false;
    // The width the columns were last fitted to.
    int fittedWidth_ = 0;
    ScopedConnection fitPending_;
    std::vector<FileEntry> menuTargets_;
    Glib::RefPtr<Gio::SimpleActionGroup> menuActions_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
    std::vector<MenuItem> menuItems_;
    ScopedConnection menuPopup_;
    std::unique_ptr<FileDragSource> dragSource_;
    // Puts the keyboard on a row once it is laid out.
    guint keyboardTick_ = 0;
    std::string typed_;
    gint64 lastTypedAt_ = 0;
    std::vector<ScopedConnection> connections_;
    ScopedConnection sizeResort_;
    ScopedConnection modelChanged_;
    ScopedConnection sizesChanged_;
    Lifeline lifeline_;
};

}  // namespace quorvel
