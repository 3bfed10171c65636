#include "ui/app/TerminalWindowRootView.h"

#include <gtkmm/root.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app/AppContext.h"
#include "core/files/FileBrowserModel.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/tab/Tab.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/LineInsert.h"
#include "core/terminal/TerminalSession.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/WindowManager.h"
#include "ui/assistant/AssistantPanelView.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/files/FileBrowserView.h"
#include "ui/files/PaneDivider.h"
#include "ui/hosttools/PasswordSheetHost.h"
#include "ui/layout/PaneFitLayout.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {

TerminalWindowRootView::TerminalWindowRootView(Tab& tab, WindowManager& windowManager)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      tab_(tab),
      session_(tab.session()),
      uiState_(tab.uiState()),
      windowManager_(windowManager),
      terminalColumn_(Gtk::Orientation::VERTICAL, 0),
      container_(Gtk::make_managed<TerminalContainerView>(session_)),
      assistantPlace_(Gtk::Orientation::VERTICAL, 0),
      fileBrowserPlace_(Gtk::Orientation::HORIZONTAL, 0),
      fileInfoPlace_(Gtk::Orientation::VERTICAL, 0) {
    container_->set_hexpand(true);
    container_->set_vexpand(true);
    terminalColumn_.set_hexpand(true);
    terminalColumn_.append(*container_);
    terminalColumn_.append(assistantPlace_);
    append(terminalColumn_);
    append(fileBrowserPlace_);
    append(fileInfoPlace_);
    // The panels give way to a small window before they make it grow.
    terminalColumn_.set_layout_manager(PaneFitLayout::create(
        Gtk::Orientation::VERTICAL, [this] { return terminalRoom(Gtk::Orientation::VERTICAL); }));
    set_layout_manager(PaneFitLayout::create(Gtk::Orientation::HORIZONTAL, [this] {
        return terminalRoom(Gtk::Orientation::HORIZONTAL);
    }));
    fileBrowserPanes_ = std::make_unique<FileBrowserPanes>(
        session_, uiState_, windowManager_.context().fileBrowserWidth(),
        [this]() -> const auto& { return fileBrowserModel(); },
        [this](FileBrowserPanes::Binding binding) -> FileBrowserView* {
            auto* frame = dynamic_cast<TerminalFrameWindow*>(get_root());
            return frame ? frame->lendFileBrowser(*this, std::move(binding)) : nullptr;
        },
        fileBrowserPlace_, fileInfoPlace_);
    uiStateChanged_ =
        uiState_.signal_changed().connect([this](WindowUIState::Field) { flagChanged(); });
    applyFlags();
    passwordSheet_ = std::make_unique<PasswordSheetHost>(*this, session_, uiState_);
}

TerminalWindowRootView::~TerminalWindowRootView() {
    // Ended first: the sheet that goes next clears its flag in the state.
    uiStateChanged_.disconnect();
    passwordSheet_.reset();
    fileBrowserPanes_.reset();
}

void TerminalWindowRootView::applyFlags() {
    showAssistantPanel(uiState_.showAssistant());
    fileBrowserPanes_->apply();
    fileBrowserPlace_.set_visible(showsFileBrowser());
    fileInfoPlace_.set_visible(showsFileInfo());
}

// Showing a pane leaves the keyboard where it was, as every menu command does (F6 reaches the
// pane); hiding a pane that had the keyboard gives it back to the terminal rather than to
// nothing.
void TerminalWindowRootView::flagChanged() {
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    const bool panesHadFocus =
        focus && (focus->is_ancestor(fileBrowserPlace_) || focus->is_ancestor(fileInfoPlace_));
    applyFlags();
    if (panesHadFocus) {
        auto* now = root->get_focus();
        if (!now || !now->is_drawable()) focusTerminal();
    }
}

// The panel and its view state go when the window stops showing it.
void TerminalWindowRootView::showAssistantPanel(bool show) {
    assistantPlace_.set_visible(show);
    if (show == (assistantPanel_ != nullptr)) return;
    if (show) {
        auto& settings = windowManager_.context().settings();
        assistantPanel_ = Gtk::make_managed<AssistantPanelView>(
            tab_, settings, windowManager_.sidebarLibrary().modelContext(),
            AssistantPanelServices::standard(
                settings, [&windows = windowManager_] { return windows.openSessions(); }),
            [this](const std::string& text) { insertSnippet(text); });
        assistantPlace_.append(*assistantPanel_);
        return;
    }
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    const bool hadFocus = focus && focus->is_ancestor(*assistantPanel_);
    assistantPlace_.remove(*assistantPanel_);
    assistantPanel_ = nullptr;
    if (hadFocus) focusTerminal();
}

const std::shared_ptr<FileBrowserModel>& TerminalWindowRootView::fileBrowserModel() {
    return tab_.fileBrowser(windowManager_.context().folderSizes());
}

int TerminalWindowRootView::sidePanesWidth() {
    int width = 0;
    for (Gtk::Widget* place : {static_cast<Gtk::Widget*>(&fileBrowserPlace_),
                               static_cast<Gtk::Widget*>(&fileInfoPlace_)}) {
        if (!place->get_visible()) continue;
        int minimum = 0;
        int natural = 0;
        int baseline = 0;
        place->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
        width += natural;
    }
    return width;
}

// What the terminal column takes beside the cells: its margins, the scroll bar and VTE's own
// padding, as laid out; a fair guess before that.
int TerminalWindowRootView::terminalChromeWidth() {
    constexpr int kChromeGuessWidth = 32;
    auto* view = dynamic_cast<QuorvelTerminalView*>(&session_.terminalView());
    if (!view || view->widget().get_width() <= 0 || terminalColumn_.get_width() <= 0)
        return kChromeGuessWidth;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkBorder padding{};
    gtk_style_context_get_padding(gtk_widget_get_style_context(view->widget().gobj()), &padding);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return terminalColumn_.get_width() - view->widget().get_width() + padding.left + padding.right;
}

std::pair<double, double> TerminalWindowRootView::cellSize() {
    if (auto* view = dynamic_cast<QuorvelTerminalView*>(&session_.terminalView()))
        return view->cellSize();
    // A common monospace cell, for a terminal that VTE does not draw.
    return {8, 17};
}

// A few rows, so that the prompt and what it shows stay readable, and the columns of a command
// line: the panes beside the terminal grow only beyond them. Measured at each layout: the
// font's cell is only known once the terminal is on screen, at the screen's scale.
int TerminalWindowRootView::terminalRoom(Gtk::Orientation axis) {
    constexpr int kKeptRows = 4;
    if (axis == Gtk::Orientation::VERTICAL) return static_cast<int>(kKeptRows * cellSize().second);
    // A narrow window has folded what it could; the opening columns are no longer to be had.
    if (narrow_ || openingColumns_ <= 0) return neededTerminalWidth();
    return std::max(neededTerminalWidth(), terminalWidthFor(openingColumns_));
}

int TerminalWindowRootView::neededTerminalWidth() {
    constexpr int kNeededColumns = 60;
    return terminalWidthFor(kNeededColumns);
}

int TerminalWindowRootView::terminalWidthFor(int columns) {
    return static_cast<int>(std::ceil(columns * cellSize().first)) + terminalChromeWidth();
}

void TerminalWindowRootView::setOpeningColumns(int columns) {
    if (columns == openingColumns_) return;
    openingColumns_ = columns;
    queue_resize();
}

void TerminalWindowRootView::setNarrow(bool narrow) {
    if (narrow == narrow_) return;
    narrow_ = narrow;
    queue_resize();
}

int TerminalWindowRootView::neededWidth(bool withBrowser) {
    int width = neededTerminalWidth();
    if (withBrowser && uiState_.showFileBrowser())
        width += PaneDivider::kStripWidth + FileBrowserPanes::kNarrowestBrowserWidth;
    if (uiState_.showFileInfo()) width += FileBrowserPanes::kInfoWidth;
    return width;
}

int TerminalWindowRootView::narrowestFileBrowserWidth() {
    return PaneDivider::kStripWidth + FileBrowserPanes::kNarrowestBrowserWidth;
}

int TerminalWindowRootView::narrowestFileInfoWidth() {
    constexpr int kSeparatorWidth = 1;
    return kSeparatorWidth + FileBrowserPanes::kNarrowestInfoWidth;
}

bool TerminalWindowRootView::fileBrowserFits(int width) {
    return width >= neededTerminalWidth() + narrowestFileBrowserWidth();
}

bool TerminalWindowRootView::fileInfoFits(int width) {
    return width >= neededTerminalWidth() + narrowestFileInfoWidth();
}

void TerminalWindowRootView::fitPanes(int width) {
    const bool infoFolded = uiState_.showFileInfo() && !fileInfoFits(width);
    const bool info = uiState_.showFileInfo() && !infoFolded;
    // Beside File Info the browser counts it at its usual width, not squeezed.
    const bool browserFolded = uiState_.showFileBrowser() &&
                               !fileBrowserFits(width - (info ? FileBrowserPanes::kInfoWidth : 0));
    if (browserFolded == browserFolded_ && infoFolded == fileInfoFolded_) return;
    browserFolded_ = browserFolded;
    fileInfoFolded_ = infoFolded;
    applyFlags();
}

FileBrowserView* TerminalWindowRootView::fileBrowserView() { return fileBrowserPanes_->browser(); }

void TerminalWindowRootView::insertSnippet(const std::string& text) {
    LineInsert::insert(session_, text);
    focusTerminal();
}

void TerminalWindowRootView::focusTerminal() {
    if (auto* view = dynamic_cast<QuorvelTerminalView*>(&session_.terminalView());
        view && view->widget().get_root())
        view->widget().grab_focus();
}

}  // namespace quorvel
