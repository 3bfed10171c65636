/*
 * Implements the reusable cell of the sidebar list: a box that builds its children lazily (one row
 * for hosts and snippets, one group header, up to three labels) and shows one of them at a time.
 * The list's factory calls bind with a place from PlacedLines. refresh then looks up the line now
 * at that place and, only when it differs from the last line shown, fetches its item and shows it.
 * Keys, clicks, drags and drops all act on the SidebarModel through the bound item, and do nothing
 * once unbind has cleared it.
 */
#include "ui/sidebar/SidebarListCell.h"

#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/gestureclick.h>

#include "core/sidebar/SidebarModel.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/SymbolIcons.h"
#include "ui/sidebar/HostDragContent.h"

namespace quorvel {

SidebarListCell::SidebarListCell(SidebarModel& model, const PlacedLines& places)
    : model_(model), places_(places) {
    set_hexpand(true);
    // The list's lines are not selectable, so the cell itself takes the keyboard focus; a click
    // on a line gives it the keyboard, as GNOME's lists do, so that its keys (Return, the Menu
    // key, Shift+F10) act on the line clicked. A screen reader calls it a list item, by the name
    // of what it shows.
    set_focusable(true);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_ITEM, nullptr);
    add_css_class("sidebar-cell");
    auto click = Gtk::GestureClick::create();
    // Button 0 listens to every mouse button, and the capture phase sees the press before the row
    // or header inside handles it, so a secondary click also moves the keyboard focus before its
    // menu opens.
    click->set_button(0);
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) {
        if (get_first_child() && !has_focus()) grab_focus();
    });
    add_controller(click);
}

SidebarRow& SidebarListCell::row() {
    // Built once per cell and reused for every item bound later; the handlers read item_ when they
    // run, so they follow whatever the cell shows at that moment.
    if (row_) return *row_;
    row_ = Gtk::make_managed<SidebarRow>();
    row_->signal_action().connect([this] {
        // With no item bound the double click does nothing; a host is opened and a snippet is
        // inserted.
        if (item_ && item_->host()) model_.openHost(item_->host());
        if (item_ && item_->snippet()) model_.insert(item_->snippet());
    });
    row_->setMenu([this] {
        if (item_ && item_->host()) return model_.hostContextMenu(item_->host());
        if (item_ && item_->snippet()) return model_.snippetContextMenu(item_->snippet());
        // An item with neither a host nor a snippet gets an empty menu.
        return SidebarMenu{};
    });
    installHostDrag(*row_);
    append(*row_);
    return *row_;
}

bool SidebarListCell::activate() {
    // Refreshing first makes the key act on the line now at this place, not on one the cell showed
    // before the list changed.
    refresh();
    if (!row_ || !row_->get_visible()) return false;
    row_->activate();
    return true;
}

bool SidebarListCell::showMenu() {
    refresh();
    // The row is checked before the header; whichever of them showOnly left visible answers.
    if (row_ && row_->get_visible()) {
        row_->showMenu();
        return true;
    }
    if (header_ && header_->get_visible()) {
        header_->showMenu();
        return true;
    }
    return false;
}

// As the row menu's Delete: the host or snippet goes at once, with Undo.
bool SidebarListCell::deleteItem() {
    refresh();
    // Same checks as activate; an item with neither host nor snippet also returns false, so the
    // caller knows nothing was deleted.
    if (!row_ || !row_->get_visible() || !item_) return false;
    if (item_->host())
        model_.deleteLater(item_->host());
    else if (item_->snippet())
        model_.deleteLater(item_->snippet());
    else
        return false;
    return true;
}

GroupHeader& SidebarListCell::header() {
    if (header_) return *header_;
    header_ = Gtk::make_managed<GroupHeader>();
    header_->setExpandedChanged([this](bool expanded) {
        // The expansion is stored in the model under the item's section key, not on the header
        // widget.
        if (item_) model_.setExpanded(item_->sectionKey(), expanded);
    });
    // Dropping hosts on a header assigns them to that header's group; the returned bool tells the
    // header whether the drop was taken.
    header_->setDropAction([this] { return item_ && model_.assignHosts(item_->group()); });
    header_->setMenu([this] {
        if (!item_) return SidebarMenu{};
        // A header whose item has no group gets the ungrouped menu instead of a group's menu.
        return item_->group() ? model_.groupMenu(item_->group()) : model_.ungroupedMenu();
    });
    append(*header_);
    return *header_;
}

Gtk::Label& SidebarListCell::label(Label which) {
    // The enum value indexes labels_, so each of the three kinds has one label, made and appended
    // on first use.
    auto& slot = labels_[static_cast<int>(which)];
    if (!slot) {
        slot = makeLabel(which);
        append(*slot);
    }
    return *slot;
}

Gtk::Label* SidebarListCell::makeLabel(Label which) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    switch (which) {
        case Label::section:
            label->add_css_class("sidebar-section");
            label->add_css_class("caption-heading");
            label->add_css_class("dim-label");
            break;
        case Label::message:
            label->set_wrap(true);
            label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            label->add_css_class("dim-label");
            label->add_css_class("sidebar-message");
            break;
        case Label::placeholder: {
            label->add_css_class("sidebar-placeholder");
            auto drop = HostDragContent::makeDropTarget();
            // Connected before the default handler, so this handler's return decides whether the
            // drop is accepted; a placeholder assigns the dragged hosts to its item's group.
            drop->signal_drop().connect(
                [this](const Glib::ValueBase&, double, double) {
                    return item_ && model_.assignHosts(item_->group());
                },
                false);
            label->add_controller(drop);
            break;
        }
    }
    return label;
}

void SidebarListCell::installHostDrag(SidebarRow& row) {
    auto drag = Gtk::DragSource::create();
    // Only a move is offered for a dragged host.
    drag->set_actions(Gdk::DragAction::MOVE);
    drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            // Returning an empty provider starts no drag, so only a row showing a host can be
            // dragged, although snippet rows share this widget.
            if (!item_ || !item_->host()) return {};
            return HostDragContent::provider(*item_->host());
        },
        false);
    row.add_controller(drag);

    auto drop = HostDragContent::makeDropTarget();
    drop->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>&) { return item_ && item_->host(); }, false);
    drop->signal_drop().connect(
        [this](const Glib::ValueBase&, double, double) {
            // What a drop on a host row does is decided by the model's dropOnHostRow.
            return item_ && model_.dropOnHostRow(item_->host());
        },
        false);
    row.add_controller(drop);
}

void SidebarListCell::showOnly(Gtk::Widget& widget) {
    // Every child but the given one is hidden, so switching between kinds needs no record of what
    // was shown before.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        child->set_visible(child == &widget);
}

void SidebarListCell::bindHost(const SidebarItem& item) {
    auto& hostRow = row();
    hostRow.set(item.host()->name(), SSHArguments::endpointLabel(*item.host()),
                SymbolIcons::kServerRack);
    // The class marks host rows for the drop styling; bindSnippet removes it, because the same row
    // widget shows hosts and snippets in turn.
    hostRow.add_css_class("sidebar-host-row");
    showOnly(hostRow);
}

void SidebarListCell::bindSnippet(const SidebarItem& item) {
    auto& snippetRow = row();
    snippetRow.set(item.snippet()->title(), SidebarItem::snippetSubtitle(*item.snippet()),
                   SymbolIcons::kCurlyBraces);
    snippetRow.remove_css_class("sidebar-host-row");
    showOnly(snippetRow);
}

void SidebarListCell::bind(GObject* place, int standInHeight) {
    // The place is held while the cell is bound; the last line is forgotten so the next refresh
    // shows whatever is there.
    place_ = PlacedLines::hold(place);
    line_.reset();
    // Standing in applies only to a cell with no children yet: given a height of 30, an unused
    // cell requests 30 in height and builds nothing until a refresh.
    if (standInHeight > 0 && !get_first_child()) {
        standingIn_ = true;
        set_size_request(-1, standInHeight);
        return;
    }
    refresh();
}

bool SidebarListCell::current() const {
    const auto* line = places_.line(place_.get());
    // A place with no line counts as current, since there is nothing newer to show.
    return !line || (line_ && *line_ == *line);
}

void SidebarListCell::refresh() {
    const auto* line = places_.line(place_.get());
    // Skips the work when the place has no line or still holds the line already shown, such as a
    // place a narrowed filter left with the same line.
    if (!line || (line_ && *line_ == *line)) return;
    line_ = *line;
    if (standingIn_) {
        standingIn_ = false;
        set_size_request(-1, -1);
    }
    showItem(places_.item(*line));
}

void SidebarListCell::showItem(const Glib::RefPtr<SidebarItem>& item) {
    item_ = item;
    // The accessible name and description are set for every kind, before the matching child is
    // shown.
    nameFor(*item);
    // A header, a message or a placeholder does nothing with the keyboard: it takes no stop,
    // nor does the list's row around it.
    const bool answers = SidebarModel::answersKeys(item->kind());
    set_focusable(answers);
    // The parent is the list's own row widget; its focusability is set to match the cell's.
    if (auto* row = get_parent()) row->set_focusable(answers);
    // Section, message and placeholder lines all show the item's text and differ only in which
    // label it goes into.
    auto showText = [this, &item](Label which) {
        auto& text = label(which);
        text.set_text(item->text());
        showOnly(text);
    };
    switch (item->kind()) {
        case SidebarItem::Kind::hostRow:
            bindHost(*item);
            break;
        case SidebarItem::Kind::snippetRow:
            bindSnippet(*item);
            break;
        case SidebarItem::Kind::groupHeader:
            // header() builds the header on its first call and returns the same one on the second.
            header().set(item->text(), item->expanded());
            showOnly(header());
            break;
        case SidebarItem::Kind::sectionHeader:
            showText(Label::section);
            break;
        case SidebarItem::Kind::message:
            showText(Label::message);
            break;
        case SidebarItem::Kind::groupPlaceholder:
            showText(Label::placeholder);
            break;
    }
}

// The cell and the list's row around it are named for the line, as a screen reader reads it:
// a row's title, then its subtitle; a group's name, and whether it is open.
void SidebarListCell::nameFor(const SidebarItem& item) {
    Glib::ustring name = item.text();
    Glib::ustring description;
    if (item.kind() == SidebarItem::Kind::hostRow) {
        name = item.host()->name();
        description = SSHArguments::endpointLabel(*item.host());
    } else if (item.kind() == SidebarItem::Kind::snippetRow) {
        name = item.snippet()->title();
        description = SidebarItem::snippetSubtitle(*item.snippet());
    }
    setAccessibleName(*this, name);
    setAccessibleDescription(*this, description);
    // Only group headers carry an expanded state; every other kind resets it, since the cell may
    // have shown a header before.
    if (item.kind() == SidebarItem::Kind::groupHeader)
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                    item.expanded() ? TRUE : FALSE, -1);
    else
        gtk_accessible_reset_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED);
    nameListRow(*this, name, description);
}

void SidebarListCell::unbind() {
    // Handlers that fire after unbind find no item and do nothing; the children stay for the next
    // bind.
    item_.reset();
    line_.reset();
    place_.reset();
}

}  // namespace quorvel
