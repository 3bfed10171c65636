#include "ui/sidebar/SidebarListCell.h"

#include <gtkmm/dragsource.h>

#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/terminal/SSHArguments.h"
#include "ui/sidebar/HostDragContent.h"
#include "ui/sidebar/SidebarIcons.h"

namespace quorvel {

SidebarListCell::SidebarListCell(SidebarModel& model) : model_(model) {
    section_.set_xalign(0);
    section_.add_css_class("sidebar-section");
    section_.add_css_class("caption-heading");
    section_.add_css_class("dim-label");
    message_.set_xalign(0);
    message_.set_wrap(true);
    message_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    message_.add_css_class("dim-label");
    message_.add_css_class("sidebar-message");
    placeholder_.set_xalign(0);
    placeholder_.add_css_class("sidebar-placeholder");
    for (Gtk::Widget* child :
         std::initializer_list<Gtk::Widget*>{&row_, &header_, &section_, &message_, &placeholder_})
        append(*child);
    set_hexpand(true);

    row_.signal_action().connect([this] {
        if (item_ && item_->host()) model_.openHost(item_->host());
        if (item_ && item_->snippet()) model_.insert(item_->snippet());
    });
    row_.setMenu([this] {
        if (item_ && item_->host()) return model_.hostContextMenu(item_->host());
        if (item_ && item_->snippet()) return model_.snippetContextMenu(item_->snippet());
        return SidebarMenu{};
    });
    header_.setExpandedChanged([this](bool expanded) {
        if (item_) model_.setExpanded(item_->sectionKey(), expanded);
    });
    header_.setDropAction([this] { return item_ && model_.assignHosts(item_->group()); });
    header_.setMenu([this] {
        if (!item_) return SidebarMenu{};
        return item_->group() ? model_.groupMenu(item_->group()) : model_.ungroupedMenu();
    });
    auto placeholderDrop = HostDragContent::makeDropTarget();
    placeholderDrop->signal_drop().connect(
        [this](const Glib::ValueBase&, double, double) {
            return item_ && model_.assignHosts(item_->group());
        },
        false);
    placeholder_.add_controller(placeholderDrop);
    installHostDrag();
}

void SidebarListCell::installHostDrag() {
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::MOVE);
    drag->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            if (!item_ || !item_->host()) return {};
            return HostDragContent::provider(*item_->host());
        },
        false);
    row_.add_controller(drag);

    auto drop = HostDragContent::makeDropTarget();
    drop->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>&) { return item_ && item_->host(); }, false);
    drop->signal_drop().connect(
        [this](const Glib::ValueBase&, double, double) {
            return item_ && model_.dropOnHostRow(item_->host());
        },
        false);
    row_.add_controller(drop);
}

void SidebarListCell::showOnly(Gtk::Widget& widget) {
    for (Gtk::Widget* child :
         std::initializer_list<Gtk::Widget*>{&row_, &header_, &section_, &message_, &placeholder_})
        child->set_visible(child == &widget);
}

void SidebarListCell::bindHost(const SidebarItem& item) {
    row_.set(item.host()->name(), SSHArguments::destination(*item.host()),
             SidebarIcons::kServerRack);
    row_.add_css_class("sidebar-host-row");
    showOnly(row_);
}

void SidebarListCell::bindSnippet(const SidebarItem& item) {
    row_.set(item.snippet()->title(), item.snippet()->command(), SidebarIcons::kCurlyBraces);
    row_.remove_css_class("sidebar-host-row");
    showOnly(row_);
}

void SidebarListCell::bindGroupHeader(const SidebarItem& item) {
    header_.set(item.text(), item.expanded());
    showOnly(header_);
}

void SidebarListCell::bind(const Glib::RefPtr<SidebarItem>& item) {
    item_ = item;
    switch (item->kind()) {
        case SidebarItem::Kind::hostRow:
            bindHost(*item);
            break;
        case SidebarItem::Kind::snippetRow:
            bindSnippet(*item);
            break;
        case SidebarItem::Kind::groupHeader:
            bindGroupHeader(*item);
            break;
        case SidebarItem::Kind::sectionHeader:
            section_.set_text(item->text());
            showOnly(section_);
            break;
        case SidebarItem::Kind::message:
            message_.set_text(item->text());
            showOnly(message_);
            break;
        case SidebarItem::Kind::groupPlaceholder:
            placeholder_.set_text(item->text());
            showOnly(placeholder_);
            break;
    }
}

void SidebarListCell::unbind() { item_.reset(); }

}  // namespace quorvel
