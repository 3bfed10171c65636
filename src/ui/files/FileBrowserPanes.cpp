#include "ui/files/FileBrowserPanes.h"

#include <gtkmm/root.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "base/Translation.h"
#include "core/files/FileBrowserModel.h"
#include "core/files/FileBrowserWidth.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"
#include "ui/common/AccessibleName.h"
#include "ui/files/FileBrowserView.h"
#include "ui/files/FileInfoPanel.h"
#include "ui/files/FilePreviewWindow.h"
#include "ui/files/PaneDivider.h"
#include "ui/layout/ElasticPane.h"

namespace quorvel {

FileBrowserPanes::FileBrowserPanes(TerminalSession& session, WindowUIState& uiState,
                                   FileBrowserWidth& width, ModelSource model, PanelSource panel,
                                   Gtk::Box& browserPlace, Gtk::Box& infoPlace)
    : session_(session),
      uiState_(uiState),
      width_(width),
      model_(std::move(model)),
      panel_(std::move(panel)),
      browserPlace_(browserPlace),
      infoPlace_(infoPlace) {}

FileBrowserPanes::~FileBrowserPanes() {
    // The panel is the window's: it leaves with the tab's pane and stays with the window.
    if (panelPlace_) panelPlace_->unset_child();
    if (preview_) preview_->destroy();
}

void FileBrowserPanes::apply() {
    if (uiState_.showFileBrowser()) {
        if (!panelPlace_) buildBrowser();
        borrowPanel();
    }
    if (uiState_.showFileInfo() && !info_) buildInfo();
}

FileBrowserView* FileBrowserPanes::browser() {
    return panelPlace_ ? dynamic_cast<FileBrowserView*>(panelPlace_->get_child()) : nullptr;
}

// The window's panel comes over from the tab that showed it before, bound to this tab.
void FileBrowserPanes::borrowPanel() {
    auto* panel = panel_ ? panel_({model_(), session_.weak_from_this(), actions()}) : nullptr;
    if (!panel || panelPlace_->get_child() == panel) return;
    if (auto* holder = dynamic_cast<Gtk::Viewport*>(panel->get_parent())) holder->unset_child();
    panelPlace_->set_child(*panel);
}

FileListActions FileBrowserPanes::actions() {
    FileListActions actions;
    auto model = model_();
    std::weak_ptr<FileBrowserModel> weak = model;
    actions.preview = [this, weak](const FileEntry& entry) {
        if (auto browser = weak.lock())
            browser->preview(
                entry, [this, name = visibleNameText(entry.name)](const std::filesystem::path& file,
                                                                  const PreviewContent& content) {
                    showPreview(file, name, content);
                });
    };
    actions.editInTerminal = [weak](const FileEntry& entry) {
        if (auto browser = weak.lock()) browser->editInTerminal(entry);
    };
    actions.editOutside = [weak](const FileEntry& entry) {
        if (auto browser = weak.lock()) browser->editOutside(entry);
    };
    actions.getInfo = [this] { uiState_.setShowFileInfo(true); };
    return actions;
}

void FileBrowserPanes::buildBrowser() {
    auto& width = width_;
    panelPlace_ = Gtk::make_managed<Gtk::Viewport>(Glib::RefPtr<Gtk::Adjustment>(),
                                                   Glib::RefPtr<Gtk::Adjustment>());
    browserPlace_.append(*Gtk::make_managed<PaneDivider>(width));
    // The pane asks for no more than the stored width, whatever the names in the browser
    // want, and the viewport clips what would not fit: long names never take the
    // terminal's room.
    auto* pane = Gtk::make_managed<ElasticPane>(Gtk::Orientation::HORIZONTAL, *panelPlace_);
    browserPlace_.append(*pane);
    auto applyWidth = [pane, &width] {
        pane->setSize(kNarrowestBrowserWidth, static_cast<int>(width.shown()));
    };
    applyWidth();
    connections_.push_back(width.signal_changed().connect(applyWidth));
}

void FileBrowserPanes::buildInfo() {
    auto model = model_();
    std::weak_ptr<FileBrowserModel> weak = model;
    FileInfoPanel::Source source{
        [weak]() -> std::optional<FileEntry> {
            auto browser = weak.lock();
            return browser ? browser->selectedEntry() : std::nullopt;
        },
        [weak](const std::string& path) -> std::optional<DirectorySize> {
            auto browser = weak.lock();
            return browser ? browser->directorySizes().size(path) : std::nullopt;
        },
        [weak](const FileEntry& entry) {
            auto browser = weak.lock();
            return browser ? browser->search().loadSearchHitDetails(entry) : Task();
        },
        [weak](const std::optional<FileEntry>& entry) {
            if (auto browser = weak.lock()) browser->directorySizes().setInspected(entry);
        }};
    info_ = Gtk::make_managed<FileInfoPanel>(std::move(source));
    // Scrolled, so that long values neither widen the column nor make the window taller.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*info_);
    scroller->set_vexpand(true);
    scroller->set_hexpand(false);
    // F6 gives it the keyboard (it holds nothing else that takes it): a screen reader names it.
    setAccessibleName(*scroller, _("File Info"));
    // In a window too narrow for it and the terminal's columns, the column gives way a little.
    auto* column = Gtk::make_managed<ElasticPane>(Gtk::Orientation::HORIZONTAL, *scroller);
    column->setSize(kNarrowestInfoWidth, kInfoWidth);
    // A line of its own: with the browser folded away the column stands beside the terminal.
    auto* edge = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    edge->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    edge->append(*column);
    edge->set_vexpand(true);
    infoPlace_.append(*edge);
    // Folded away beside File Info, or hidden, the browser is not there to select in.
    auto offer = [this] {
        if (browserPlace_.get_visible())
            info_->offerBrowser({});
        else
            info_->offerBrowser([this] { bringBrowserBack(); });
    };
    offer();
    connections_.push_back(browserPlace_.property_visible().signal_changed().connect(offer));
    connections_.push_back(model->signal_changed().connect([this](FileBrowserModel::Field field) {
        using F = FileBrowserModel::Field;
        if (field == F::selection || field == F::entries || field == F::search) info_->refresh();
    }));
    connections_.push_back(model->signal_sizes_changed().connect([this] { info_->refresh(); }));
}

// A browser that folded beside File Info comes back in its place, as it does when asked for.
void FileBrowserPanes::bringBrowserBack() {
    if (!uiState_.showFileBrowser())
        uiState_.setShowFileBrowser(true);
    else
        uiState_.setShowFileInfo(false);
    if (auto* panel = browser(); panel && browserPlace_.get_visible()) panel->focusTable();
}

// One preview window per tab; a new file replaces the shown one.
void FileBrowserPanes::showPreview(const std::filesystem::path& file, const std::string& title,
                                   const PreviewContent& content) {
    if (!preview_) preview_ = std::make_unique<FilePreviewWindow>();
    if (auto* window = dynamic_cast<Gtk::Window*>(browserPlace_.get_root()))
        preview_->set_transient_for(*window);
    preview_->showFile(file, title, content);
}

}  // namespace quorvel
