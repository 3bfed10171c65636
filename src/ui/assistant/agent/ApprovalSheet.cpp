#include "ui/assistant/agent/ApprovalSheet.h"

#include <glibmm/main.h>
#include <gtkmm/shortcutcontroller.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/util/TextRules.h"
#include "core/util/VisibleCommandText.h"
#include "ui/assistant/agent/AgentStyle.h"
#include "ui/common/AccessibleName.h"

namespace quorvel {

namespace {

constexpr const char* kWriteFile = "write_file";
constexpr const char* kReadFile = "read_file";
constexpr const char* kRunInTerminal = "run_in_terminal";
constexpr int kEditorHeightPoints = 72;
// The editor grows with the command up to this (some sixteen lines), then scrolls.
constexpr int kEditorMostHeightPoints = 320;
constexpr int kEditorPaddingPoints = 6;
constexpr int kPreviewHeightPoints = 180;

// The entries as the button names them: a program by its name, one use of it in quotes.
std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        if (!text.empty()) text += ", ";
        text += isExactUseEntry(entry) ? "\u201c" + entry + "\u201d" : entry;
    }
    return text;
}

}  // namespace

ApprovalSheet::ApprovalSheet(Gtk::Window& parent, std::shared_ptr<ApprovalRequest> request)
    : request_(std::move(request)), tool_(request_->run()->tool()) {
    prepareAgentSheet(*this, parent, kWidthPoints);

    content_.set_margin(20);
    buildHeader();
    if (!request_->run()->explanation().empty()) {
        plainLabel(explanation_, request_->run()->explanation());
        explanation_.add_css_class("dim-label");
        content_.append(explanation_);
    }
    showsPreview_ = tool_ == kWriteFile && request_->run()->fileContents().has_value();
    // A read is the file it names, which the answer cannot change.
    showsTarget_ = showsPreview_ || tool_ == kReadFile;
    if (showsTarget_) buildTarget();
    if (showsPreview_)
        buildPreview();
    else if (!showsTarget_)
        buildEditor();
    buildReason();
    buildButtons();
    set_child(content_);
    // A catastrophic command starts with the keyboard on Deny, so a stray Return refuses it.
    if (request_->isCatastrophic())
        set_focus(deny_);
    else if (!showsTarget_)
        set_focus(editor_);
    else
        set_focus(approve_);

    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            answer(ApprovalDecision::deny());
            return true;
        })));
    add_controller(shortcuts);
    signal_close_request().connect(
        [this] {
            answer(ApprovalDecision::deny());
            return true;
        },
        false);
}

// Why it waits: a catastrophic command and a secret read as a warning, any other reason as a
// plain line under the command.
void ApprovalSheet::buildReason() {
    const std::string why = request_->reason().text();
    if (request_->isCatastrophic()) {
        buildWarning(why, "error");
        warningText_.add_css_class("callout");
        return;
    }
    if (request_->mayReadSecret()) {
        buildWarning(why, "warning");
        plainLabel(reason_, _("Approved, it runs this once and is not remembered; what it prints "
                              "is still checked for secrets before it is sent."));
        reason_.add_css_class("caption");
        reason_.add_css_class("dim-label");
        content_.append(reason_);
        return;
    }
    plainLabel(reason_, why);
    reason_.add_css_class("dim-label");
    content_.append(reason_);
}

void ApprovalSheet::buildWarning(const std::string& text, const char* tone) {
    setSymbol(warningSymbol_, "exclamationmark.triangle.fill");
    plainLabel(warningText_, text);
    warningRow_.add_css_class(tone);
    warningRow_.append(warningSymbol_);
    warningRow_.append(warningText_);
    content_.append(warningRow_);
}

void ApprovalSheet::buildHeader() {
    const bool catastrophic = request_->isCatastrophic();
    symbolName_ = catastrophic              ? "exclamationmark.triangle.fill"
                  : tool_ == kWriteFile     ? "square.and.pencil"
                  : tool_ == kReadFile      ? "eye"
                  : tool_ == kRunInTerminal ? "keyboard"
                                            : "terminal";
    const std::string title = tool_ == kWriteFile       ? _("Write a file")
                              : tool_ == kReadFile      ? _("Read a file")
                              : tool_ == kRunInTerminal ? _("Run in your terminal session")
                                                        : _("Run a command");
    set_title(title);
    header_.show(symbolName_, catastrophic ? "error" : "accent", title,
                 request_->hostDescription());
    content_.append(header_);
}

void ApprovalSheet::buildTarget() {
    plainLabel(command_, visibleCommandText(request_->run()->command()));
    command_.add_css_class("monospace");
    command_.set_selectable(true);
    content_.append(command_);
}

void ApprovalSheet::buildPreview() {
    const std::string& contents = *request_->run()->fileContents();
    const auto characters = static_cast<unsigned long>(TextRules::graphemeClusterCount(contents));
    plainLabel(count_, compose(ngettext("%1 character", "%1 characters", characters),
                               {std::to_string(characters)}));
    count_.add_css_class("caption");
    count_.add_css_class("dim-label");
    showTextPreview(contentsArea_, contents_, visibleContentsText(contents), kPreviewHeightPoints);
    content_.append(count_);
    content_.append(contentsArea_);
}

void ApprovalSheet::buildEditor() {
    editor_.set_monospace(true);
    editor_.set_accepts_tab(false);  // Tab moves on to the buttons
    editor_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    editor_.add_css_class("agent-input");
    auto buffer = editor_.get_buffer();
    standIn_ = buffer->create_tag();
    standIn_->property_background_rgba() = Gdk::RGBA(0.5, 0.5, 0.5, 0.3);
    for (const auto& piece : visibleCommandPieces(request_->run()->command())) {
        if (piece.standIn)
            buffer->insert_with_tag(buffer->end(), piece.shown, standIn_);
        else
            buffer->insert(buffer->end(), piece.shown);
    }
    // Only what the sheet itself put in stands for something else: typed or pasted text is
    // taken as it reads, even where it looks like a stand-in.
    buffer->signal_insert().connect(
        [this](const Gtk::TextBuffer::iterator& end, const Glib::ustring& text, int) {
            auto start = end;
            start.backward_chars(static_cast<int>(text.size()));
            editor_.get_buffer()->remove_tag(standIn_, start, end);
        },
        true);
    for (auto margin : {&Gtk::TextView::set_top_margin, &Gtk::TextView::set_bottom_margin,
                        &Gtk::TextView::set_left_margin, &Gtk::TextView::set_right_margin})
        (editor_.*margin)(kEditorPaddingPoints);
    editorArea_.set_child(editor_);
    editorArea_.set_focusable(false);
    editorArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Every line of what will run is in view, or a scrollbar always drawn says there is more.
    editorArea_.set_propagate_natural_height(true);
    editorArea_.set_min_content_height(kEditorHeightPoints);
    editorArea_.set_max_content_height(kEditorMostHeightPoints);
    editorArea_.set_overlay_scrolling(false);
    editorArea_.add_css_class("agent-quaternary");
    plainLabel(caption_, tool_ == kRunInTerminal
                             ? _("This is typed into your terminal session and run there — you "
                                 "will see its output.")
                             : _("Edit the command if you want it run differently."));
    caption_.add_css_class("caption");
    caption_.add_css_class("dim-label");
    setAccessibleName(editor_, _("Command"));
    setAccessibleDescription(editor_, caption_.get_text());
    content_.append(editorArea_);
    plainLabel(unseen_, "");
    unseen_.set_visible(false);
    unseen_.add_css_class("caption");
    unseen_.add_css_class("warning");
    content_.append(unseen_);
    content_.append(caption_);
    auto adjustment = editorArea_.get_vadjustment();
    adjustment->signal_changed().connect([this] { updateSeen(); });
    adjustment->signal_value_changed().connect([this] { updateSeen(); });

    // Return answers as Approve, except for a catastrophic command.
    onReturn(editor_, [this] {
        if (request_->isCatastrophic()) return false;
        approve_.activate();
        return true;
    });
    editor_.get_buffer()->signal_changed().connect([this] { updateAlwaysAllow(); });
}

void ApprovalSheet::buildButtons() {
    bool offered = !showsTarget_ && tool_ != kWriteFile && tool_ != kRunInTerminal &&
                   !request_->isCatastrophic() && !request_->mayReadSecret() &&
                   mayOfferAlwaysAllow(request_->run()->command(), request_->run()->directory());
    approve_.set_label(tool_ == kRunInTerminal ? _("Run in Terminal") : _("Approve"));
    approve_.add_css_class(request_->isCatastrophic() ? "destructive-action" : "suggested-action");
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons_.append(deny_);
    buttons_.append(*spacer);
    if (offered) answers_.append(alwaysAllow_);
    answers_.append(approve_);
    buttons_.append(answers_);
    content_.append(buttons_);
    // A command is approved only once all of it has been in view.
    seen_ = showsTarget_;
    answers_.set_sensitive(seen_);
    set_default_widget(approve_);
    updateAlwaysAllow();

    deny_.signal_clicked().connect([this] { answer(ApprovalDecision::deny()); });
    approve_.signal_clicked().connect([this] {
        answer(ApprovalDecision::approve(
            showsTarget_ || tool_ == kWriteFile ? request_->run()->command() : editedCommand()));
    });
    alwaysAllow_.signal_clicked().connect([this] {
        if (alwaysAllow_.get_sensitive()) answer(ApprovalDecision::alwaysAllow(editedCommand()));
    });
}

// The button names exactly what the answer adds to the allow-list, for the command as it now
// stands in the editor: programs, or the very use of one that controls services.
void ApprovalSheet::updateAlwaysAllow() {
    auto entries = joined(allowListEntries(editedCommand(), request_->run()->directory()));
    alwaysAllow_.set_label(compose(_("Always Allow %1"), {entries}));
    alwaysAllow_.set_tooltip_text(
        compose(_("Run %1 without asking for the rest of this conversation"), {entries}));
    alwaysAllow_.set_sensitive(!entries.empty());
}

// Whether the end of the command has been in view, and while it has not, how many lines lie
// below what the editor shows. The editor lays its text out in idle time, and until it is done
// the scroll range can be short of the text: the check waits until that work is done.
void ApprovalSheet::updateSeen() {
    if (seen_ || checkPending_) return;
    checkPending_ = true;
    seenCheck_ = Glib::signal_idle().connect(
        [this] {
            checkPending_ = false;
            checkSeen();
            return false;
        },
        Glib::PRIORITY_LOW);
}

void ApprovalSheet::checkSeen() {
    Gdk::Rectangle shown;
    editor_.get_visible_rect(shown);
    if (seen_ || shown.get_height() <= 0) return;  // not laid out yet
    // A window keeps its size as its content grows: the editor asks for room for all of the
    // command, up to its largest size, and is laid out and checked again.
    const int wanted =
        std::clamp(static_cast<int>(std::ceil(editorArea_.get_vadjustment()->get_upper())),
                   kEditorHeightPoints, kEditorMostHeightPoints);
    if (wanted > editorArea_.get_min_content_height()) {
        editorArea_.set_min_content_height(wanted);
        // The new size may leave the scroll range as it was, so no signal would bring the
        // check back: it is asked for again.
        updateSeen();
        return;
    }
    auto buffer = editor_.get_buffer();
    int lastTop = 0;
    int lastHeight = 0;
    editor_.get_line_yrange(buffer->end(), lastTop, lastHeight);
    seen_ = lastTop + lastHeight <= shown.get_y() + shown.get_height() + 1;
    answers_.set_sensitive(seen_);
    unseen_.set_visible(!seen_);
    if (seen_) return;
    Gtk::TextIter bottom;
    int top = 0;
    editor_.get_line_at_y(bottom, shown.get_y() + shown.get_height(), top);
    const int below = std::max(1, buffer->get_line_count() - 1 - bottom.get_line());
    unseen_.set_text(compose(ngettext("%1 more line below. Scroll to the end to approve.",
                                      "%1 more lines below. Scroll to the end to approve.", below),
                             {std::to_string(below)}));
}

std::string ApprovalSheet::editedCommand() const {
    auto buffer = editor_.get_buffer();
    if (!standIn_) return buffer->get_text(true).raw();
    std::string command;
    for (auto at = buffer->begin(); !at.is_end();) {
        auto next = at;
        next.forward_to_tag_toggle(standIn_);
        const std::string text = buffer->get_text(at, next, true).raw();
        command += at.has_tag(standIn_) ? commandFromStandIns(text) : text;
        at = next;
    }
    return command;
}

void ApprovalSheet::answer(const ApprovalDecision& decision) {
    // Nothing runs that was not all in view, however the answer came.
    if (decision.kind != ApprovalDecision::Kind::deny && !seen_) return;
    request_->resolve(decision);
}

}  // namespace quorvel
