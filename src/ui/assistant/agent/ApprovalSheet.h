#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "ui/assistant/agent/SheetHeader.h"

namespace quorvel {

class ApprovalRequest;
struct ApprovalDecision;

// The modal sheet on the frame in which the user answers one pending approval: what is about to
// run or be written and where, the command to edit, why it waits (a warning for a catastrophic
// command or a secret read), and Deny, Always Allow and Approve. Escape denies; Return approves,
// except that a catastrophic command starts with the keyboard on Deny. Closing the sheet denies
// too, so no request is left waiting. The sheet never closes itself: the panel closes it when the
// request is answered.
class ApprovalSheet : public Gtk::Window {
  public:
    static constexpr int kWidthPoints = 520;

    ApprovalSheet(Gtk::Window& parent, std::shared_ptr<ApprovalRequest> request);

    const std::shared_ptr<ApprovalRequest>& request() const { return request_; }

    Gtk::Button& denyButton() { return deny_; }
    Gtk::Button& alwaysAllowButton() { return alwaysAllow_; }
    Gtk::Button& approveButton() { return approve_; }
    Gtk::TextView& editor() { return editor_; }
    const Gtk::Image& symbol() const { return header_.symbol(); }
    const std::string& symbolName() const { return symbolName_; }
    const Gtk::Label& title() const { return header_.title(); }
    const Gtk::Label& warning() const { return warningText_; }
    const Gtk::Box& warningRow() const { return warningRow_; }
    // Why it waits where that is no warning; under a warning, what approving it does.
    const Gtk::Label& reason() const { return reason_; }
    const Gtk::Label& caption() const { return caption_; }
    const Gtk::Label& characterCount() const { return count_; }
    const Gtk::Label& preview() const { return contents_; }
    const Gtk::Label& explanation() const { return explanation_; }
    // Says how much of the command lies out of view until its end has been seen; Approve and
    // Always Allow wait for that. A sheet without an editor shows all there is at once.
    const Gtk::Label& unseenNote() const { return unseen_; }
    bool commandSeen() const { return seen_; }
    Gtk::ScrolledWindow& editorArea() { return editorArea_; }
    bool showsPreview() const { return showsPreview_; }
    // The command or file line shown as it stands, without an editor.
    bool showsTarget() const { return showsTarget_; }
    const Gtk::Label& target() const { return command_; }
    // The command as the editor holds it, the stand-ins the sheet put in turned back.
    std::string editedCommand() const;

  private:
    void buildReason();
    // The row under the command that says why it needs care; tone is its style class.
    void buildWarning(const std::string& text, const char* tone);
    void buildHeader();
    void buildTarget();
    void buildPreview();
    void buildEditor();
    void buildButtons();
    void updateAlwaysAllow();
    void updateSeen();
    void checkSeen();
    void answer(const ApprovalDecision& decision);

    std::shared_ptr<ApprovalRequest> request_;
    std::string tool_;
    bool showsPreview_ = false;
    bool showsTarget_ = false;
    std::string symbolName_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
    SheetHeader header_;
    Gtk::Label explanation_;
    Gtk::Label command_;
    Gtk::Label count_;
    Gtk::ScrolledWindow contentsArea_;
    Gtk::Label contents_;
    Gtk::ScrolledWindow editorArea_;
    Gtk::TextView editor_;
    Glib::RefPtr<Gtk::TextTag> standIn_;
    Gtk::Label unseen_;
    bool seen_ = false;
    bool checkPending_ = false;
    ScopedConnection seenCheck_;
    Gtk::Label caption_;
    Gtk::Box warningRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image warningSymbol_;
    Gtk::Label warningText_;
    Gtk::Label reason_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box answers_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button deny_{_("Deny")};
    Gtk::Button alwaysAllow_;
    Gtk::Button approve_;
};

}  // namespace quorvel
