#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "ui/assistant/agent/SheetHeader.h"

namespace quorvel {

class OutputRelease;
enum class OutputReleaseChoice;

// The modal sheet on the frame in which the user decides what the AI service gets of a tool
// result that holds secret material: the command or file it came from, the kinds of secret
// found, and the result as it would go with them replaced. Return sends it so (no secret that
// was found leaves, and the agent keeps the rest to work with), Escape or closing the sheet
// sends nothing of it, and "Send As Is" takes a deliberate press. The sheet never closes
// itself: the panel closes it when the question is answered.
class OutputReleaseSheet : public Gtk::Window {
  public:
    static constexpr int kWidthPoints = 520;

    OutputReleaseSheet(Gtk::Window& parent, std::shared_ptr<OutputRelease> release);

    const std::shared_ptr<OutputRelease>& release() const { return release_; }

    Gtk::Button& sendNothingButton() { return sendNothing_; }
    Gtk::Button& sendAsIsButton() { return sendAsIs_; }
    Gtk::Button& sendRedactedButton() { return sendRedacted_; }
    const Gtk::Label& title() const { return header_.title(); }
    const Gtk::Label& source() const { return source_; }
    // One label per kind of secret found.
    const std::vector<Gtk::Label*>& kindLabels() const { return kinds_; }
    const Gtk::Label& preview() const { return preview_; }

  private:
    void buildHeader();
    void buildFindings();
    void buildPreview();
    void buildButtons();
    void answer(OutputReleaseChoice choice);

    std::shared_ptr<OutputRelease> release_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
    SheetHeader header_;
    Gtk::Label source_;
    Gtk::Label explanation_;
    Gtk::Box kindList_{Gtk::Orientation::VERTICAL, 2};
    std::vector<Gtk::Label*> kinds_;
    Gtk::ScrolledWindow previewArea_;
    Gtk::Label preview_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button sendNothing_{_("Send Nothing")};
    Gtk::Button sendAsIs_{_("Send As Is")};
    Gtk::Button sendRedacted_{_("Send Redacted")};
};

}  // namespace quorvel
