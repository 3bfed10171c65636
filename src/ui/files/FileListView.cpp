#include "ui/files/FileListView.h"

#include <giomm/menu.h>
#include <giomm/themedicon.h>
#include <glibmm/datetime.h>
#include <glibmm/main.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/root.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <tuple>
#include <utility>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "core/files/FileBrowserModel.h"
#include "core/files/ListedDate.h"
#include "core/util/ByteCountFormat.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/ContextMenu.h"
#include "ui/common/StyleSheet.h"
#include "ui/files/FileCellText.h"
#include "ui/files/FileDragSource.h"

namespace quorvel {

namespace {

constexpr const char* kListItemKey = "quorvel-file-list-item";
// The list itself has the keyboard only while it has no rows (an empty folder): it shows so.
constexpr const char* kStyle = R"(
.quorvel-file-table > listview:focus-visible {
  outline: 2px solid alpha(@accent_color, 0.5);
  outline-offset: -2px;
}
)";
constexpr gint64 kTypeSelectPauseMicroseconds = 1000000;

// A column's sorter answers only the probe rows, and notes that it was the one asked: the
// toolkit does not say which column sorts, and which way.
struct ColumnProbe {
    std::optional<std::string>* asked;
    std::string key;
};

int compareProbes(gconstpointer a, gconstpointer b, gpointer data) {
    if (!FileRowsModel::isProbeRow(a) || !FileRowsModel::isProbeRow(b)) return GTK_ORDERING_EQUAL;
    auto* probe = static_cast<ColumnProbe*>(data);
    *probe->asked = probe->key;
    return GTK_ORDERING_SMALLER;
}

// Wide enough for the widest of the texts in the cells' own font, so none is cut short.
int columnWidthFor(const std::vector<std::string>& texts, const char* cssClass) {
    constexpr int kCellPadding = 20;
    Gtk::Label probe;
    probe.add_css_class(cssClass);
    int widest = 0;
    for (const auto& text : texts) {
        probe.set_text(text);
        int minimum = 0;
        int natural = 0;
        int minimumBaseline = 0;
        int naturalBaseline = 0;
        probe.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                      naturalBaseline);
        widest = std::max(widest, natural);
    }
    return widest + kCellPadding;
}

// Size and Date take what their texts need; Name takes the rest.
int columnWidth(const std::string& key) {
    if (key == FileSorting::kSizeKey) {
        std::vector<std::string> sizes;
        for (std::int64_t bytes : {std::int64_t{0}, std::int64_t{999}, std::int64_t{999'900'000}})
            sizes.push_back(ByteCountFormat::file(bytes));
        return columnWidthFor(sizes, "numeric");
    }
    // Late in the year and in the day, where the widest digits fall in most formats: a date
    // of another day, and a time of today.
    FileEntry latest;
    latest.modified = FileEntry::Time(std::chrono::seconds(1798761599));
    return columnWidthFor(
        {listedDateText(*latest.modified, true, *latest.modified + std::chrono::hours(48)),
         listedDateText(*latest.modified, true, *latest.modified)},
        "caption");
}

const FileEntry* entryOf(const Glib::RefPtr<Gtk::ListItem>& item) {
    return FileRowsModel::entryOf(item->get_item());
}

// Content types share their icon for the life of the program.
Glib::RefPtr<Gio::Icon> iconFor(const std::string& contentType) {
    static std::map<std::string, Glib::RefPtr<Gio::Icon>> cache;
    auto& icon = cache[contentType];
    if (!icon) {
        GIcon* raw = g_content_type_get_symbolic_icon(contentType.c_str());
        icon = raw ? Glib::wrap(raw) : Gio::ThemedIcon::create("text-x-generic-symbolic");
    }
    return icon;
}

// The table's cell around the text is read by what it shows, not by its widget type.
void nameCell(FileCellText& text, const std::string& shown) {
    if (auto* cell = text.get_parent()) setAccessibleName(*cell, shown);
}

void markListItem(Gtk::Widget& widget, const Glib::RefPtr<Gtk::ListItem>& item) {
    g_object_set_data(G_OBJECT(widget.gobj()), kListItemKey, item->gobj());
}

}  // namespace

FileListView::FileListView(std::shared_ptr<FileBrowserModel> model, FileListActions actions) {
    selection_ = Gtk::MultiSelection::create(rows_.listModel());
    view_.set_model(selection_);
    view_.set_reorderable(false);
    view_.set_show_column_separators(false);
    view_.add_css_class("data-table");
    view_.add_css_class("quorvel-file-table");
    installStyleSheet(kStyle);
    set_child(view_);
    set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_hexpand(true);
    buildColumns();
    nameForScreenReaders();
    buildMenuActions();
    buildGestures();
    buildDragAndDrop();
    connections_.push_back(selection_->signal_selection_changed().connect(
        [this](guint, guint) { tableSelectionChanged(); }));
    connections_.push_back(view_.signal_activate().connect([this](guint p) { activateRow(p); }));
    bind(std::move(model), std::move(actions));
    connections_.push_back(view_.get_sorter()->signal_changed().connect(
        [this](Gtk::Sorter::Change) { sortChanged(); }));
}

void FileListView::bind(std::shared_ptr<FileBrowserModel> model, FileListActions actions) {
    modelChanged_.disconnect();
    sizesChanged_.disconnect();
    sizeResort_.disconnect();
    model_ = std::move(model);
    actions_ = std::move(actions);
    for (const auto& [name, call] : {std::pair{"quick-look", bool(actions_.preview)},
                                     {"edit", bool(actions_.editInTerminal)},
                                     {"edit-outside", bool(actions_.editOutside)},
                                     {"get-info", bool(actions_.getInfo)}})
        if (auto action =
                std::dynamic_pointer_cast<Gio::SimpleAction>(menuActions_->lookup_action(name)))
            action->set_enabled(call);
    menuTargets_.clear();
    typed_.clear();
    lastPath_.reset();
    modelChanged_ = model_->signal_changed().connect([this](FileBrowserModel::Field field) {
        using F = FileBrowserModel::Field;
        // A new selection never reorders the rows.
        if (field == F::selection)
            syncSelectionFromModel();
        else if (field == F::entries || field == F::search || field == F::path)
            syncFromModel();
    });
    sizesChanged_ = model_->signal_sizes_changed().connect([this] { sizesChanged(); });
    sort_ = model_->tableSort();
    showSortInHeader();
    // The rows of the tab shown before are not this tab's, whatever they hold.
    rowsStale_ = true;
    hits_.reset();
    syncFromModel();
}

// The header's arrow shows the bound tab's order.
void FileListView::showSortInHeader() {
    const auto order =
        sort_.empty() ? FileSorting::firstClick(FileSorting::kNameKey) : sort_.front();
    setHeaderSort(order, false);
}

// The toolkit redraws the arrow of the column it now sorts by, not of the one it sorted by
// before; clearing the sort first takes that one's arrow away. apply: the table takes the
// order as from a click.
void FileListView::setHeaderSort(const FileSortDescriptor& order, bool apply) {
    settingHeader_ = true;
    view_.sort_by_column({}, Gtk::SortType::ASCENDING);
    view_.sort_by_column(columns_[order.key],
                         order.ascending ? Gtk::SortType::ASCENDING : Gtk::SortType::DESCENDING);
    settingHeader_ = false;
    if (apply) sortChanged();
}

FileListView::~FileListView() {
    if (menu_) menu_->unparent();
}

// A screen reader names the table, the list inside it that takes the keyboard, and the row of
// column headers with each header in it (the toolkit leaves these to their widget types); the
// pane around them and the header row never take the keyboard.
void FileListView::nameForScreenReaders() {
    set_focusable(false);
    setAccessibleName(view_, _("Files"));
    for (auto* child = view_.get_first_child(); child; child = child->get_next_sibling()) {
        if (GTK_IS_LIST_VIEW(child->gobj())) {
            setAccessibleName(*child, _("Files"));
            continue;
        }
        child->set_focusable(false);
        setAccessibleName(*child, _("Column Headers"));
        // The headers, in the columns' order.
        auto columns = view_.get_columns();
        guint index = 0;
        for (auto* title = child->get_first_child(); title; title = title->get_next_sibling()) {
            if (index >= columns->get_n_items()) break;
            auto column =
                std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(index++));
            if (column) setAccessibleName(*title, column->get_title());
        }
    }
}

// ---- columns and cells ----

void FileListView::buildColumns() {
    struct Column {
        const char* key;
        const char* title;
    };
    static constexpr Column kColumns[] = {{FileSorting::kNameKey, N_("Name")},
                                          {FileSorting::kSizeKey, N_("Size")},
                                          {FileSorting::kDateKey, N_("Date")}};
    for (const auto& definition : kColumns) {
        auto factory = Gtk::SignalListItemFactory::create();
        const std::string key = definition.key;
        factory->signal_setup().connect([this, key](const Glib::RefPtr<Gtk::ListItem>& item) {
            const bool name = key == FileSorting::kNameKey;
            auto* text = Gtk::make_managed<FileCellText>(
                fontLines_, name ? FileCellText::Icon::leading : FileCellText::Icon::none);
            if (name) {
                text->set_hexpand(true);
            } else {
                text->add_css_class("dim-label");
                text->add_css_class(key == FileSorting::kSizeKey ? "numeric" : "caption");
                text->setXAlign(key == FileSorting::kSizeKey ? 1.0f : 0.0f);
            }
            markListItem(*text, item);
            item->set_child(*text);
        });
        factory->signal_bind().connect([this, key](const Glib::RefPtr<Gtk::ListItem>& item) {
            boundCells_[item->gobj()] = key;
            bindCell(key, item);
        });
        factory->signal_unbind().connect(
            [this](const Glib::RefPtr<Gtk::ListItem>& item) { boundCells_.erase(item->gobj()); });
        auto column = Gtk::ColumnViewColumn::create(_(definition.title), factory);
        if (key != FileSorting::kNameKey) column->set_fixed_width(columnWidth(key));
        column->set_resizable(true);
        column->set_expand(key == FileSorting::kNameKey);
        auto* probe = new ColumnProbe{&probedKey_, key};
        column->set_sorter(Glib::wrap(GTK_SORTER(gtk_custom_sorter_new(
            compareProbes, probe, [](gpointer data) { delete static_cast<ColumnProbe*>(data); }))));
        columns_[key] = column;
        view_.append_column(column);
    }
}

// A name keeps room for this many characters before Date, then Size, give way to it.
int FileListView::nameRoom() {
    constexpr int kNameCharacters = 12;
    constexpr int kIconAndPadding = 16 + 5 + 20;
    auto metrics = get_pango_context()->get_metrics(get_pango_context()->get_font_description());
    return kNameCharacters * metrics.get_approximate_char_width() / PANGO_SCALE + kIconAndPadding;
}

// In a narrow pane the columns beside the names give way, Date first, so that the names can
// be read; search hits show their paths alone.
void FileListView::showColumnsThatFit() {
    fittedWidth_ = get_width();
    auto& size = columns_[FileSorting::kSizeKey];
    auto& date = columns_[FileSorting::kDateKey];
    const int sizeWidth = columnWidth(FileSorting::kSizeKey);
    const int dateWidth = columnWidth(FileSorting::kDateKey);
    // Not laid out yet: all of them, as a wide pane shows them.
    const int room = fittedWidth_ > 0 ? fittedWidth_ - nameRoom() : INT_MAX;
    const bool showSize = !columnsHiddenForSearch_ && room >= sizeWidth;
    const bool showDate = showSize && room >= sizeWidth + dateWidth;
    for (auto [column, shown, width] :
         {std::tuple{size, showSize, sizeWidth}, std::tuple{date, showDate, dateWidth}}) {
        if (column->get_visible() == shown) continue;
        // A hidden column would still take its fixed width from the names.
        column->set_fixed_width(shown ? width : -1);
        column->set_visible(shown);
    }
}

void FileListView::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    // A column shown or hidden now would change the layout being made: it waits a turn.
    if (get_width() != fittedWidth_ && !fitPending_.connected())
        fitPending_ = Glib::signal_idle().connect([this] {
            showColumnsThatFit();
            return false;
        });
}

void FileListView::bindCell(const std::string& key, const Glib::RefPtr<Gtk::ListItem>& item) {
    const auto* row = entryOf(item);
    if (!row) return;
    const auto& entry = *row;
    auto* text = dynamic_cast<FileCellText*>(item->get_child());
    if (key == FileSorting::kNameKey) {
        text->setIcon(iconFor(entry.contentType()));
        const bool hits = model_->searchResults().has_value();
        // Only the display changes: bidirectional controls and line breaks show as
        // stand-ins, so no name reads as another.
        const auto shown =
            visibleLineText(Utf8Text::decodedLossily(hits ? entry.id() : entry.name));
        text->setText(shown);
        nameCell(*text, shown);
        // The table's row, where the keyboard is, goes by the name too.
        nameListRow(*text, shown);
        // A name is cut at its end, as in GNOME Files; a hit's path at its start, so
        // that the name at its end stays.
        text->setEllipsize(hits ? Pango::EllipsizeMode::START : Pango::EllipsizeMode::END);
        // Setting a tooltip, even none, asks the display where the pointer is: a round trip
        // per row bound.
        const std::string tooltip = hits ? shown : "";
        if (text->get_tooltip_text().raw() != tooltip) text->set_tooltip_text(tooltip);
        return;
    }
    const std::string shown =
        key == FileSorting::kSizeKey
            ? model_->sizeText(entry)
            : (entry.modified ? dates_.text(*entry.modified, entry.modifiedTimeOfDayKnown,
                                            std::chrono::system_clock::now())
                              : "");
    text->setText(shown);
    nameCell(*text, shown);
}

// ---- keeping in step with the model ----

std::shared_ptr<const FileListing> FileListView::sourceListing() {
    const auto& hits = model_->searchResults();
    if (!hits) {
        hits_.reset();
        return model_->listing();
    }
    if (!hits_ || hits_->entries() != *hits) hits_ = FileListing::make(*hits);
    return hits_;
}

FileTable::SizeKey FileListView::sizeKey() const {
    return [model = model_](const FileEntry& entry) { return model->sizeSortKey(entry); };
}

void FileListView::syncFromModel() {
    updateColumnsForSearch();
    auto source = sourceListing();
    if (model_->path() != lastPath_) scrollPending_ = true;
    lastPath_ = model_->path();
    if (std::exchange(rowsStale_, false) || source != rows().listing()) {
        auto* focus = get_root() ? get_root()->get_focus() : nullptr;
        const bool hadKeyboard = focus && focus->is_ancestor(view_);
        replaceRows(std::move(source));
        if (std::exchange(scrollPending_, false)) {
            const auto selected = selection_->get_selection();
            const std::size_t row = selected->is_empty() ? 0 : selected->get_minimum();
            scrollToRow(row);
            // In another folder the keyboard goes on from its first row, or from the one
            // selected there; in an empty one it stays with the list.
            if (hadKeyboard) keepKeyboardOn(row);
            // The model names what it selects in the new folder (the folder Up came from, a
            // search hit) right after its rows: the view and the keyboard go there too.
            newFolderShown_ = true;
            Glib::signal_idle().connect_once(lifeline_.guard([this] { newFolderShown_ = false; }));
        }
        return;
    }
    syncSelectionFromModel();
}

void FileListView::syncSelectionFromModel() {
    if (selectedPathsInTable() == model_->selection()) return;
    isProgrammaticUpdate_ = true;
    applyModelSelection();
    isProgrammaticUpdate_ = false;
    const auto selected = selection_->get_selection();
    if (!std::exchange(newFolderShown_, false) || selected->is_empty()) return;
    scrollToRow(selected->get_minimum());
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    if (focus && focus->is_ancestor(view_)) keepKeyboardOn(selected->get_minimum());
}

void FileListView::replaceRows(std::shared_ptr<const FileListing> listing) {
    const auto before = rows().size();
    rows_.table().show(std::move(listing), sort_, sizeKey());
    isProgrammaticUpdate_ = true;
    rowsReplaced(before);
    applyModelSelection();
    isProgrammaticUpdate_ = false;
}

void FileListView::rowsReplaced(std::size_t removed) {
    std::vector<std::pair<GObject*, guint>> shown;
    for (const auto& [cell, key] : boundCells_)
        if (auto* row = gtk_list_item_get_item(cell))
            shown.emplace_back(G_OBJECT(row), gtk_list_item_get_position(cell));
    const auto moved = rows_.rowsReplacedKeepingWidgets(removed, shown);
    if (moved.empty()) return;
    // The list kept these rows' widgets, bound to the entries the rows stood for before.
    const std::set<GObject*> rebind(moved.begin(), moved.end());
    std::vector<std::pair<GtkListItem*, std::string>> cells;
    for (const auto& [cell, key] : boundCells_)
        if (rebind.contains(G_OBJECT(gtk_list_item_get_item(cell)))) cells.emplace_back(cell, key);
    for (const auto& [cell, key] : cells) bindCell(key, Glib::wrap(cell, true));
}

void FileListView::applyModelSelection() { selectRows(rows().rowsAt(model_->selection())); }

void FileListView::selectRows(const std::vector<std::size_t>& rows) {
    auto wanted = Gtk::Bitset::create();
    for (auto row : rows) wanted->add(static_cast<guint>(row));
    auto mask = Gtk::Bitset::create();
    mask->add_range(0, static_cast<guint>(this->rows().size()));
    selection_->set_selection(wanted, mask);
}

std::set<std::string> FileListView::selectedPathsInTable() const {
    std::set<std::string> paths;
    auto selected = selection_->get_selection();
    for (auto it = selected->begin(); it != selected->end(); ++it)
        if (*it < rows().size()) paths.insert(rows()[*it].id());
    return paths;
}

void FileListView::tableSelectionChanged() {
    if (isProgrammaticUpdate_) return;
    model_->setSelection(selectedPathsInTable());
}

void FileListView::selectRowsByUser(const std::vector<std::size_t>& indexes) {
    selectRows(indexes);
}

void FileListView::updateColumnsForSearch() {
    const bool searching = model_->searchResults().has_value();
    if (searching == columnsHiddenForSearch_) return;
    columnsHiddenForSearch_ = searching;
    showColumnsThatFit();
    // The name cells show whole paths now, or names again.
    rowsStale_ = true;
}

void FileListView::scrollToRow(std::size_t row) {
    // The inner list scrolls by item, which holds even before new rows are laid out; a
    // value set on the adjustment then would be undone by the list's own anchor.
    if (row >= rows().size()) return;
    for (auto* child = view_.get_first_child(); child; child = child->get_next_sibling())
        if (GTK_IS_LIST_VIEW(child->gobj())) {
            gtk_widget_activate_action(child->gobj(), "list.scroll-to-item", "u",
                                       static_cast<guint>(row));
            return;
        }
}

// ---- sorting ----

void FileListView::sortChanged() {
    if (settingHeader_) return;
    auto probeA = FileRowsModel::probeRow();
    auto probeB = FileRowsModel::probeRow();
    probedKey_.reset();
    const auto order = static_cast<GtkOrdering>(gtk_sorter_compare(
        view_.get_sorter()->gobj(), G_OBJECT(probeA->gobj()), G_OBJECT(probeB->gobj())));
    std::vector<FileSortDescriptor> next;
    if (probedKey_) {
        const bool ascending = order == GTK_ORDERING_SMALLER;
        const bool newColumn = sort_.empty() || sort_.front().key != *probedKey_;
        // A first click on Size or Date sorts largest and newest first; the toolkit starts
        // every column ascending.
        const auto first = FileSorting::firstClick(*probedKey_);
        if (newColumn && ascending != first.ascending) return setHeaderSort(first, true);
        next.push_back({*probedKey_, ascending});
        // A click on another header leaves the arrow of the one before.
        if (newColumn) setHeaderSort(next.front(), false);
    }
    if (next == sort_) return;
    sort_ = std::move(next);
    model_->setTableSort(sort_);
    resort();
}

void FileListView::clickHeader(const std::string& key) {
    setHeaderSort(FileSorting::clicked(sort_, key).front(), true);
}

// A folder's place in a table sorted by size changes with its measured size. Sizes come
// in bursts, so the table sorts once after each burst.
void FileListView::sizesChanged() {
    for (const auto& [cell, key] : boundCells_)
        if (key == FileSorting::kSizeKey) bindCell(key, Glib::wrap(cell, true));
    if (sort_.empty() || sort_.front().key != FileSorting::kSizeKey || sizeResort_.connected())
        return;
    sizeResort_ = Glib::signal_idle().connect([this] {
        resort();
        return false;
    });
}

void FileListView::resort() {
    // The rows move under a view that stays where it was.
    const auto adjustment = get_vadjustment();
    const double scrolled = adjustment->get_value();
    // Keeps the table's selection rather than the model's: resorting writes nothing back.
    // It follows the entries by their places in the listing, which no sort moves.
    std::vector<std::uint32_t> selected;
    auto bitset = selection_->get_selection();
    for (auto it = bitset->begin(); it != bitset->end(); ++it)
        if (*it < rows().size()) selected.push_back(rows().listingIndex(*it));
    if (!rows_.table().sort(sort_, sizeKey())) return;
    isProgrammaticUpdate_ = true;
    rowsReplaced(rows().size());
    selectRows(rows().rowsOf(selected));
    isProgrammaticUpdate_ = false;
    adjustment->set_value(scrolled);
}

// ---- activation and type-select ----

void FileListView::activateRow(unsigned position) {
    if (position < rows().size()) model_->open(rows()[position]);
}

bool FileListView::typeSelect(guint keyval) {
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0 || g_unichar_iscntrl(character) || (character == ' ' && typed_.empty()))
        return false;
    const gint64 now = g_get_monotonic_time();
    if (now - lastTypedAt_ > kTypeSelectPauseMicroseconds) typed_.clear();
    lastTypedAt_ = now;
    char buffer[6];
    typed_.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(character, buffer)));
    const std::string wanted = Glib::ustring(typed_).casefold().raw();
    for (std::size_t index = 0; index < rows().size(); ++index) {
        const std::string name =
            Glib::ustring(Utf8Text::decodedLossily(rows()[index].name)).casefold().raw();
        if (!name.starts_with(wanted)) continue;
        selectRowsByUser({index});
        scrollToRow(index);
        if (!focusRow(index))
            Glib::signal_idle().connect_once(lifeline_.guard([this, index] {
                if (index < rows().size()) focusRow(index);
            }));
        return true;
    }
    return true;
}

void FileListView::keepKeyboardOn(std::size_t row) {
    if (keyboardTick_) remove_tick_callback(std::exchange(keyboardTick_, 0));
    if (focusRow(row)) return;
    // In an empty folder the list itself keeps the keyboard; elsewhere it holds it until the
    // row is laid out, a frame or so later.
    view_.grab_focus();
    if (row >= rows().size()) return;
    keyboardTick_ =
        add_tick_callback([this, row, frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
            constexpr int kFramesToWait = 10;
            auto* focus = get_root() ? get_root()->get_focus() : nullptr;
            // The user may have moved on meanwhile.
            const bool waiting = row < rows().size() && focus && focus->is_ancestor(view_) &&
                                 keyboardRow() != row && !focusRow(row);
            if (waiting && ++frames < kFramesToWait) return true;
            keyboardTick_ = 0;
            return false;
        });
}

std::optional<std::size_t> FileListView::keyboardRow() {
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    if (!focus || !focus->is_ancestor(view_)) return std::nullopt;
    // The row the focus is in: the widget the inner list lays out, around the cells that the
    // factories marked with their list item. The list itself is in no row.
    Gtk::Widget* row = focus;
    while (row->get_parent() && !GTK_IS_LIST_VIEW(row->get_parent()->gobj()))
        row = row->get_parent();
    if (!row->get_parent()) return std::nullopt;
    std::function<GtkListItem*(Gtk::Widget&)> itemIn = [&](Gtk::Widget& widget) -> GtkListItem* {
        if (auto* item =
                static_cast<GtkListItem*>(g_object_get_data(G_OBJECT(widget.gobj()), kListItemKey)))
            return item;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (auto* item = itemIn(*child)) return item;
        return nullptr;
    };
    auto* item = itemIn(*row);
    if (!item) return std::nullopt;
    const auto position = gtk_list_item_get_position(item);
    if (position >= rows().size()) return std::nullopt;
    return position;
}

bool FileListView::focusRow(std::size_t row) {
    std::function<Gtk::Widget*(Gtk::Widget&)> cellOf = [&](Gtk::Widget& parent) -> Gtk::Widget* {
        for (auto* child = parent.get_first_child(); child; child = child->get_next_sibling()) {
            auto* item =
                static_cast<GtkListItem*>(g_object_get_data(G_OBJECT(child->gobj()), kListItemKey));
            if (item && gtk_list_item_get_position(item) == row) return child;
            if (auto* found = cellOf(*child)) return found;
        }
        return nullptr;
    };
    auto* widget = cellOf(view_);
    // The focusable row is the cell's ancestor that the inner list view lays out.
    while (widget && widget->get_parent() && !GTK_IS_LIST_VIEW(widget->get_parent()->gobj()))
        widget = widget->get_parent();
    return widget && widget->get_parent() && widget->grab_focus();
}

// ---- context menu ----

void FileListView::buildMenuActions() {
    menuActions_ = Gio::SimpleActionGroup::create();
    auto first = [this]() -> std::optional<FileEntry> {
        if (menuTargets_.empty()) return std::nullopt;
        return menuTargets_.front();
    };
    menuActions_->add_action("reveal", [this, first] {
        if (auto entry = first()) {
            model_->clearSearch();
            model_->setPendingSelectionName(entry->name);
            model_->load(entry->directoryPath, true);
        }
    });
    menuActions_->add_action("open", [this, first] {
        if (auto entry = first()) model_->open(*entry);
    });
    using Call = std::function<void(const FileEntry&)> FileListActions::*;
    auto hook = [this, first](const char* name, Call call) {
        menuActions_->add_action(name, [this, call, first] {
            if (auto entry = first(); entry && actions_.*call) (actions_.*call)(*entry);
        });
    };
    hook("quick-look", &FileListActions::preview);
    hook("edit", &FileListActions::editInTerminal);
    hook("edit-outside", &FileListActions::editOutside);
    menuActions_->add_action("insert-path",
                             [this] { model_->insertPathsInTerminal(menuTargets_); });
    menuActions_->add_action("copy-path", [this] { model_->copyPaths(menuTargets_); });
    menuActions_->add_action("download", [this] { model_->download(menuTargets_); });
    menuActions_->add_action("get-info", [this] {
        if (actions_.getInfo) actions_.getInfo();
    });
    menuActions_->add_action("refresh", [this] { model_->refresh(true); });
    view_.insert_action_group("files", menuActions_);
}

std::vector<FileEntry> FileListView::menuTargets(int row) {
    const auto index = static_cast<guint>(row);
    if (!selection_->is_selected(index)) {
        isProgrammaticUpdate_ = true;
        selection_->select_item(index, true);
        isProgrammaticUpdate_ = false;
        model_->setSelection({rows()[index].id()});
    }
    std::vector<FileEntry> targets;
    auto selected = selection_->get_selection();
    for (auto it = selected->begin(); it != selected->end(); ++it)
        if (*it < rows().size()) targets.push_back(rows()[*it]);
    return targets;
}

std::vector<FileListView::MenuItem> FileListView::menuItems(
    const std::vector<FileEntry>& targets) const {
    std::vector<MenuItem> items;
    const MenuItem separator{};
    const bool one = targets.size() == 1;
    if (one && model_->searchResults()) {
        items.push_back({_("Go to Enclosing Folder"), "reveal"});
        items.push_back(separator);
    }
    if (one && targets.front().opensAsFolder()) items.push_back({_("Open"), "open"});
    if (one && targets.front().isFileLike()) {
        items.push_back({_("Preview"), "quick-look"});
        items.push_back({_("Edit in Terminal"), "edit"});
        items.push_back({_("Open in Editor"), "edit-outside"});
        items.push_back(separator);
    }
    items.push_back({_("Insert Path in Terminal"), "insert-path"});
    items.push_back({ngettext("Copy Path", "Copy Paths", targets.size()), "copy-path"});
    if (model_->isSSH()) {
        items.push_back(separator);
        items.push_back(
            {one ? compose(_("Download \u201C%1\u201D"), {visibleNameText(targets.front().name)})
                 : compose(ngettext("Download %1 Item", "Download %1 Items", targets.size()),
                           {std::to_string(targets.size())}),
             "download"});
    }
    if (one) {
        items.push_back(separator);
        items.push_back({_("Properties"), "get-info"});
    }
    items.push_back(separator);
    items.push_back({_("Refresh"), "refresh"});
    return items;
}

std::vector<FileListView::MenuItem> FileListView::openContextMenu(int row) {
    std::vector<MenuItem> items;
    if (row < 0 || static_cast<std::size_t>(row) >= rows().size()) {
        menuTargets_.clear();
        items.push_back({_("Refresh"), "refresh"});
    } else {
        menuTargets_ = menuTargets(row);
        items = menuItems(menuTargets_);
    }
    return items;
}

void FileListView::showMenu(const std::vector<MenuItem>& items, double x, double y) {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        if (item.label.empty()) {
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        // A file name's underscores are text, not mnemonics.
        section->append(ContextMenu::plainLabel(item.label), "files." + item.action);
    }
    if (section->get_n_items() > 0) menu->append_section(section);
    // A new menu each time: a reused one keeps the height of the first it showed.
    if (menu_) menu_->unparent();
    menuItems_ = items;
    menu_ = std::make_unique<Gtk::PopoverMenu>(menu, Gtk::PopoverMenu::Flags::NESTED);
    menu_->set_parent(view_);
    menu_->set_has_arrow(false);
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    // Shown once the click's own work (the new selection, the panel's texts) is done, so the
    // menu is measured in the layout it opens in.
    menuPopup_.disconnect();
    menuPopup_ = Glib::signal_idle().connect([this] {
        if (menu_) menu_->popup();
        return false;
    });
}

void FileListView::activateMenuAction(const std::string& action) {
    menuActions_->activate_action(action);
}

std::vector<FileListView::MenuItem> FileListView::shownMenu() const {
    return menu_ && menu_->get_visible() ? menuItems_ : std::vector<MenuItem>{};
}

std::optional<std::size_t> FileListView::rowAt(double x, double y) {
    for (auto* widget = view_.pick(x, y); widget && widget != &view_;
         widget = widget->get_parent()) {
        if (auto* item = static_cast<GtkListItem*>(
                g_object_get_data(G_OBJECT(widget->gobj()), kListItemKey))) {
            const auto position = gtk_list_item_get_position(item);
            if (position < rows().size()) return position;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void FileListView::buildGestures() {
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->signal_pressed().connect([this](int, double x, double y) {
        const auto row = rowAt(x, y);
        showMenu(openContextMenu(row ? static_cast<int>(*row) : -1), x, y);
    });
    view_.add_controller(click);

    auto keys = Gtk::EventControllerKey::create();
    // Before the focused row: it would take Space as a selection toggle.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            const bool shift =
                (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            const auto chord =
                state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                         Gdk::ModifierType::SUPER_MASK);
            if (keyval == GDK_KEY_Escape && chord == Gdk::ModifierType{}) {
                view_.activate_action("win.focus-terminal");
                return true;
            }
            if (keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && shift)) {
                // The menu acts on the row that has the keyboard, as a right click on it
                // would, and points at it; without one, on the selection, from the corner.
                auto selected = selection_->get_selection();
                const auto row = keyboardRow();
                double x = 8;
                double y = 8;
                auto* focus = get_root() ? get_root()->get_focus() : nullptr;
                graphene_rect_t bounds;
                if (row &&
                    gtk_widget_compute_bounds(focus->gobj(), GTK_WIDGET(view_.gobj()), &bounds)) {
                    x = bounds.origin.x + 8;
                    y = bounds.origin.y + bounds.size.height;
                }
                showMenu(openContextMenu(row ? static_cast<int>(*row)
                                         : selected->is_empty()
                                             ? -1
                                             : static_cast<int>(selected->get_minimum())),
                         x, y);
                return true;
            }
            if (keyval == GDK_KEY_space && chord == Gdk::ModifierType{}) {
                // Space previews the row with the keyboard, which becomes the selection unless
                // it is part of it.
                if (const auto row = keyboardRow()) menuTargets(*row);
                const auto selected = selectedPathsInTable();
                if (selected.size() == 1 && actions_.preview)
                    if (auto entry = model_->selectedEntry(); entry && entry->isFileLike())
                        actions_.preview(*entry);
                return true;
            }
            if (chord != Gdk::ModifierType{}) return false;
            return typeSelect(keyval);
        },
        false);
    view_.add_controller(keys);
}

// ---- drag and drop ----

bool FileListView::dropAllowed(bool fromThisTable) const {
    return model_->path().has_value() && !fromThisTable;
}

bool FileListView::acceptDrop(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return false;
    model_->upload(files);
    return true;
}

void FileListView::buildDragAndDrop() {
    dragSource_ = std::make_unique<FileDragSource>(
        view_, [this](double x, double y) -> std::vector<DraggedFile> {
            const auto row = rowAt(x, y);
            if (!row) return {};
            std::vector<FileEntry> entries;
            if (selection_->is_selected(static_cast<guint>(*row))) {
                auto selected = selection_->get_selection();
                for (auto it = selected->begin(); it != selected->end(); ++it)
                    if (*it < rows().size()) entries.push_back(rows()[*it]);
            } else {
                entries.push_back(rows()[*row]);
            }
            if (!model_->namesKnown(entries)) return {};
            std::vector<DraggedFile> files;
            for (const auto& entry : entries) files.push_back(model_->draggedFile(entry));
            return files;
        });

    auto drop = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY);
    drop->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& offer) {
            const bool ours = offer->get_drag() && dragSource_->isOwnDrag(offer->get_drag());
            return dropAllowed(ours) && offer->get_formats()->contain_gtype(GDK_TYPE_FILE_LIST);
        },
        false);
    drop->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS(value.gobj(), GDK_TYPE_FILE_LIST)) return false;
            std::vector<std::filesystem::path> files;
            auto* list = static_cast<GSList*>(g_value_get_boxed(value.gobj()));
            for (auto* node = list; node; node = node->next) {
                char* path = g_file_get_path(G_FILE(node->data));
                if (path) files.emplace_back(path);
                g_free(path);
            }
            return acceptDrop(files);
        },
        false);
    view_.add_controller(drop);
}

}  // namespace quorvel
