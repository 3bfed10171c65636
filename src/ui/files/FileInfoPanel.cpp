/*
 * Builds the panel's widgets from whatever entry the source reports as selected. refresh() reads
 * the selection. When the entry differs from the one held, entryChanged() cancels the previous
 * details task and starts inspection and detail loading for the new one. It then builds the
 * sections, with a folder size only for directories, and rebuilds the widgets only when those
 * sections changed or the empty view is up. showEmpty() and showSections() each remove every child
 * before building, and emptyShown_ records which of the two is on screen.
 */
#include "ui/files/FileInfoPanel.h"

#include <gtkmm/button.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/layout/ShownSpinner.h"

namespace quorvel {

namespace {

using Style = FileInfoRow::Style;

// Each call makes a new managed label, which its container owns once appended. It is right-aligned
// and wraps at word or character boundaries, so a long name without spaces still breaks.
Gtk::Label& valueLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(1.0f);
    label->set_justify(Gtk::Justification::RIGHT);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A name broken over lines must not gain hyphens it does not have.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label->gobj(), attributes);
    pango_attr_list_unref(attributes);
    label->set_hexpand(true);
    label->set_halign(Gtk::Align::END);
    return *label;
}

// Picks the value's widget by the row's style. Only progress and lowerBound wrap the label in a
// box.
Gtk::Widget& valueWidget(const FileInfoRow& row) {
    auto& label = valueLabel(row.value);
    switch (row.style) {
        case Style::selectable:
            label.set_selectable(true);
            // Focus would select the whole text at once; the pointer still selects.
            label.set_focus_on_click(false);
            label.set_can_focus(false);
            return label;
        case Style::monospaced:
            label.add_css_class("monospace");
            return label;
        case Style::secondary:
            label.add_css_class("dim-label");
            return label;
        case Style::progress: {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* spinner = Gtk::make_managed<ShownSpinner>();
            spinner->setActive(true);
            label.add_css_class("dim-label");
            box->append(*spinner);
            box->append(label);
            // A row without a label spans both grid columns, so its spinner centres across the
            // panel.
            box->set_halign(row.label.empty() ? Gtk::Align::CENTER : Gtk::Align::END);
            return *box;
        }
        case Style::lowerBound: {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            box->append(label);
            auto& caption = valueLabel(row.caption);
            caption.add_css_class("caption");
            caption.add_css_class("dim-label");
            box->append(caption);
            return *box;
        }
        case Style::plain:
            break;
    }
    return label;
}

}  // namespace

FileInfoPanel::FileInfoPanel(Source source)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), source_(std::move(source)) {
    set_margin(12);
    refresh();
}

void FileInfoPanel::offerBrowser(std::function<void()> show) {
    // Only the presence of a callback counts. Swapping one non-empty callback for another changes
    // nothing on screen, because the button's handler reads showBrowser_ when it is clicked.
    const bool changed = static_cast<bool>(show) != static_cast<bool>(showBrowser_);
    showBrowser_ = std::move(show);
    // Clearing the flag makes showEmpty() rebuild rather than return early, so the button appears
    // or goes.
    if (!changed || !emptyShown_) return;
    emptyShown_ = false;
    showEmpty();
}

void FileInfoPanel::refresh() {
    auto entry = source_.selectedEntry();
    // Detail loading restarts only for a different entry, not on every refresh.
    if (entry != entry_) {
        entry_ = std::move(entry);
        entryChanged();
    }
    if (!entry_) return showEmpty();
    const auto sections = FileInfoRows::sections(
        *entry_, entry_->kind.isDirectory() ? source_.folderSize(entry_->id()) : std::nullopt);
    // Equal sections skip the rebuild, unless the empty view is shown and has to be replaced.
    if (sections == shown_ && !emptyShown_) return;
    shown_ = sections;
    showSections();
}

void FileInfoPanel::entryChanged() {
    // The running task for the previous entry is ended before the next starts, so its result
    // cannot land on the new entry.
    details_.cancel();
    if (!entry_) {
        source_.inspect(std::nullopt);
        return;
    }
    // The panel's folder is measured ahead of the queue.
    source_.inspect(entry_);
    details_ = source_.loadDetails(*entry_);
}

void FileInfoPanel::showEmpty() {
    // Emptied so that shownSections() reports nothing while no entry is shown.
    shown_.clear();
    if (emptyShown_) return;
    emptyShown_ = true;
    while (auto* child = get_first_child()) remove(*child);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_valign(Gtk::Align::CENTER);
    box->set_vexpand(true);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-information-symbolic");
    icon->set_pixel_size(48);
    icon->add_css_class("dim-label");
    auto* title = Gtk::make_managed<Gtk::Label>(_(FileInfoRows::kEmptyTitle));
    title->add_css_class("title-3");
    auto* text = Gtk::make_managed<Gtk::Label>(_(FileInfoRows::kEmptyDescription));
    text->set_wrap(true);
    text->set_justify(Gtk::Justification::CENTER);
    text->add_css_class("dim-label");
    box->append(*icon);
    box->append(*title);
    box->append(*text);
    if (showBrowser_) {
        auto* show = Gtk::make_managed<Gtk::Button>(_("Show File Browser"));
        show->add_css_class("pill");
        show->set_halign(Gtk::Align::CENTER);
        show->set_margin_top(8);
        show->signal_clicked().connect([this] {
            // Kept: the click may take this panel out of sight, and the offer with it.
            auto showBrowser = showBrowser_;
            if (showBrowser) showBrowser();
        });
        box->append(*show);
    }
    append(*box);
}

void FileInfoPanel::showSections() {
    // Cleared so that a later showEmpty() rebuilds the empty view instead of returning early.
    emptyShown_ = false;
    while (auto* child = get_first_child()) remove(*child);
    for (const auto& section : shown_) {
        if (!section.header.empty()) {
            auto* header = Gtk::make_managed<Gtk::Label>(section.header);
            header->set_xalign(0.0f);
            header->add_css_class("heading");
            append(*header);
        }
        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->set_row_spacing(6);
        grid->set_column_spacing(12);
        // Counts grid rows within this section; each section gets its own grid and frame.
        int line = 0;
        for (const auto& row : section.rows) {
            if (!row.label.empty()) {
                auto* label = Gtk::make_managed<Gtk::Label>(row.label);
                label->set_xalign(0.0f);
                label->set_valign(Gtk::Align::START);
                label->add_css_class("dim-label");
                grid->attach(*label, 0, line);
                grid->attach(valueWidget(row), 1, line);
            } else {
                // Without a label, the value spans both columns, from column 0 with a width of 2.
                grid->attach(valueWidget(row), 0, line, 2, 1);
            }
            ++line;
        }
        auto* frame = Gtk::make_managed<Gtk::Frame>();
        grid->set_margin(10);
        frame->set_child(*grid);
        append(*frame);
    }
}

}  // namespace quorvel
