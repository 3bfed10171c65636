/*
 * Shows the single-command assistant panel and keeps it in step with a SuggestionPanelModel, which
 * holds the request, the loading flag, any error and the suggestion. Each change in the model
 * calls show(), which writes that state into the widgets. Typing in the field goes back to the
 * model, except while show() itself writes the text. Insert, Copy and Save as Snippet… act on the
 * suggested command, and Ctrl+Shift+Return inserts it from anywhere in the window, provided the
 * panel is on screen.
 */
#include "ui/assistant/SuggestionPanelView.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/window.h>

#include "base/Translation.h"
#include "ui/common/AcceleratorLabel.h"
#include "ui/common/ReleaseWhenIdle.h"
#include "ui/common/SnippetEditorView.h"
#include "ui/common/SymbolIcons.h"

namespace quorvel {

namespace {

// Shared by the Insert tooltip and the shortcut trigger, so that the two always name the same
// keys.
constexpr const char* kInsertAccelerator = "<Shift><Control>Return";

// Makes a label left-aligned, wrapping and selectable with the mouse, but out of the keyboard's
// way. It returns the label so that it can be appended in the same expression.
Gtk::Label& textLabel(Gtk::Label& label, const char* style) {
    label.set_xalign(0);
    label.set_wrap(true);
    // Breaks at words, and falls back to breaking inside a word longer than a line, such as a long
    // path.
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_selectable(true);
    label.set_focusable(false);
    if (style) label.add_css_class(style);
    return label;
}

}  // namespace

SuggestionPanelView::SuggestionPanelView(SuggestionPanelModel::MakeContext makeContext,
                                         SuggestionPanelModel::MakeAssistant makeAssistant,
                                         std::function<void(const std::string&)> insert,
                                         ModelContext& snippets)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      model_(std::move(makeContext), std::move(makeAssistant)),
      insertText_(std::move(insert)),
      snippets_(snippets) {
    set_margin(12);
    add_css_class("suggestion-panel");
    buildRequestRow();
    append(textLabel(error_, "error"));
    buildSuggestionBlock();
    note_.set_text(_(
        "Set the backend to Claude API in Preferences to let the assistant run commands for you."));
    note_.set_xalign(0);
    note_.set_wrap(true);
    note_.add_css_class("caption");
    note_.add_css_class("dim-label");
    append(note_);
    // Held in a ScopedConnection member, so that the handler ends with the panel.
    modelChanged_ = model_.signal_changed().connect([this] { show(); });
    // The request field takes the keyboard when the panel comes on screen.
    signal_map().connect([this] { requestField_.grab_focus(); });
    // Brings the widgets in line with whatever state the model already has before any change
    // arrives.
    show();
}

SuggestionPanelView::~SuggestionPanelView() = default;

void SuggestionPanelView::buildRequestRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(SymbolIcons::iconName(SymbolIcons::kSparkles));
    symbol->add_css_class("accent");
    row->append(*symbol);
    requestField_.set_placeholder_text(_("What do you want to do?"));
    requestField_.set_hexpand(true);
    requestField_.set_has_frame(false);
    row->append(requestField_);
    row->append(spinner_);
    row->append(suggest_);
    append(*row);
    requestField_.signal_changed().connect([this] {
        // Skipped while show() writes the model's request into the field, so that this write is
        // not fed back as an edit.
        if (!showing_) model_.setRequest(requestField_.get_text());
    });
    // Enter in the field submits, just as the Suggest button does.
    requestField_.signal_activate().connect([this] { model_.submit(); });
    // Escape in the field hands the keyboard back to the terminal.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            // A "win." action is resolved on the enclosing window.
            activate_action("win.focus-terminal");
            return true;
        },
        false);
    requestField_.add_controller(keys);
    suggest_.signal_clicked().connect([this] { model_.submit(); });
}

void SuggestionPanelView::buildSuggestionBlock() {
    textLabel(command_, "monospace");
    command_.set_margin(6);
    auto* commandBox = Gtk::make_managed<Gtk::Box>();
    commandBox->add_css_class("card");
    commandBox->append(command_);
    // The card box is what show() hides, through command_.get_parent(), when a suggestion has no
    // command.
    command_.set_hexpand(true);
    suggestionBlock_.append(*commandBox);
    suggestionBlock_.append(textLabel(explanation_, "dim-label"));
    auto* warning = Gtk::make_managed<Gtk::Image>();
    warning->set_from_icon_name(SymbolIcons::iconName(SymbolIcons::kExclamationTriangle));
    cautionRow_.append(*warning);
    cautionRow_.append(textLabel(caution_, nullptr));
    cautionRow_.add_css_class("warning");
    suggestionBlock_.append(cautionRow_);
    insert_.set_tooltip_text(compose(_("Insert (%1)"), {acceleratorLabel(kInsertAccelerator)}));
    for (auto* button : {&insert_, &copy_, &saveSnippet_}) buttons_.append(*button);
    suggestionBlock_.append(buttons_);
    append(suggestionBlock_);
    insert_.signal_clicked().connect([this] { insertCommand(); });
    copy_.signal_clicked().connect([this] { copyCommand(); });
    saveSnippet_.signal_clicked().connect([this] { saveAsSnippet(); });

    auto shortcuts = Gtk::ShortcutController::create();
    // MANAGED scope hands the shortcut to the window, so it fires whatever has the keyboard there.
    // This is why each panel checks that its own buttons are drawable.
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string(kInsertAccelerator),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            // Only the panel on screen answers: a tab in the background keeps its own.
            if (!buttons_.is_drawable()) return false;
            insertCommand();
            return true;
        })));
    add_controller(shortcuts);
}

void SuggestionPanelView::show() {
    showing_ = true;
    // Written only when the text differs from the model's request, so that an edit the field has
    // just passed on is not written back over itself.
    if (requestField_.get_text().raw() != model_.request())
        requestField_.set_text(model_.request());
    showing_ = false;
    const bool loading = model_.isLoading();
    // Run before the field is disabled, so that showLoading can still see the keyboard in the
    // field.
    showLoading(loading);
    spinner_.set_visible(loading);
    spinner_.setActive(loading);
    suggest_.set_visible(!loading);
    // The model alone decides whether the request can be sent.
    suggest_.set_sensitive(model_.canSubmit());
    error_.set_visible(model_.errorMessage().has_value());
    error_.set_text(model_.errorMessage().value_or(""));
    const auto& suggestion = model_.suggestion();
    suggestionBlock_.set_visible(suggestion.has_value());
    // With no suggestion the inner widgets keep their old contents, hidden inside the block.
    if (!suggestion) return;
    // An empty command means an answer that is only an explanation: the command card and the
    // action buttons are hidden, and the explanation shows.
    const bool hasCommand = !suggestion->command.empty();
    command_.get_parent()->set_visible(hasCommand);
    command_.set_text(suggestion->command);
    explanation_.set_text(suggestion->explanation);
    // The model's showsCaution decides whether the row shows, not just whether a caution text is
    // present.
    cautionRow_.set_visible(SuggestionPanelModel::showsCaution(*suggestion));
    caution_.set_text(suggestion->caution.value_or(""));
    buttons_.set_visible(hasCommand);
}

// A disabled field loses the keyboard, and a window whose keyboard is nowhere hands it to the
// terminal. The panel holds it meanwhile and gives it back to the field with the answer,
// unless the user took it elsewhere.
void SuggestionPanelView::showLoading(bool loading) {
    // Null when the panel is not in a window; then the keyboard is not moved, and only the field's
    // sensitivity changes.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (loading && !loadingShown_ && window) {
        auto* focus = window->get_focus();
        // is_ancestor also catches the text widget inside the entry, which is what actually holds
        // the keyboard.
        if (focus && (focus == &requestField_ || focus->is_ancestor(requestField_))) {
            set_focusable(true);
            grab_focus();
        }
    }
    requestField_.set_sensitive(!loading);
    if (!loading && loadingShown_) {
        // The field gets the keyboard back only if the panel still holds it, that is, if the user
        // did not move it while the request was loading.
        if (window && window->get_focus() == this) requestField_.grab_focus_without_selecting();
        set_focusable(false);
    }
    loadingShown_ = loading;
}

// Empty when there is no suggestion, so Insert, Copy and Save act on an empty string in that case.
std::string SuggestionPanelView::command() const {
    return model_.suggestion() ? model_.suggestion()->command : std::string();
}

void SuggestionPanelView::insertCommand() {
    // The model's insertable turns the command into the text to type before insertText_ passes it
    // to the terminal.
    insertText_(SuggestionPanelModel::insertable(command()));
}

void SuggestionPanelView::copyCommand() { get_clipboard()->set_text(command()); }

void SuggestionPanelView::saveAsSnippet() {
    auto* parent = dynamic_cast<Gtk::Window*>(get_root());
    // Only one snippet editor at a time, and only when the panel sits in a window that can parent
    // it.
    if (snippetEditor_ || !parent) return;
    snippetEditor_ = SnippetEditorView::create(*parent, snippets_, nullptr, command());
    // Runs when the sheet closes, to let go of it.
    snippetEditor_->setOnClosed([this] { snippetEditorClosed(); });
    snippetEditor_->present();
}

void SuggestionPanelView::snippetEditorClosed() {
    // The sheet is inside its own signal handler here.
    releaseWhenIdle(std::move(snippetEditor_));
}

}  // namespace quorvel
