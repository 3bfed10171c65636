#pragma once

#include <glibmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/texttag.h>
#include <gtkmm/textview.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/assistant/agent/AgentEvent.h"
#include "ui/common/DrawnSpinner.h"

namespace quorvel {

class ToolRun;

// Outside text shown whole in a read-only text view: wrapped between words, and inside a word
// only where it is wider than the row, so a selection or a copy gives the text back as it is.
// What the view is given is laid out in the next frame, so a long text comes in over several
// frames, a few KB each; a very long paragraph or word is shown over several lines at
// invisible breaks that no selection includes.
class TranscriptText : public Gtk::TextView {
  public:
    static constexpr std::size_t kFrameBytes = 4096;

    TranscriptText();
    ~TranscriptText() override;

    void show(std::string_view text);
    // The whole text, and what of it the view holds so far.
    const std::string& text() const { return text_; }
    std::string shownText() const;

  protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    void feed();
    void stopFeeding();
    // The height of the text as laid out at the view's width, margins included.
    int laidOutHeight() const;

    std::string text_;
    ScopedConnection heightCheck_;
    std::vector<std::size_t> breaks_;
    std::size_t nextBreak_ = 0;
    std::size_t shown_ = 0;
    guint tick_ = 0;
    Glib::RefPtr<Gtk::TextTag> layoutBreak_;
};

// One message of the conversation: the speaker's symbol, then the speaker's name and a Copy
// button over the text, which is shown exactly as stored. Copy copies all of it.
class MessageRow : public Gtk::Box {
  public:
    MessageRow();
    MessageRow(const std::string& role, const std::string& symbol, std::string_view text,
               const char* tintClass);

    void show(const std::string& role, const std::string& symbol, std::string_view text,
              const char* tintClass);

    // Lets go of the text.
    void clear() { text_.show({}); }

    TranscriptText& text() { return text_; }
    const TranscriptText& text() const { return text_; }
    const Gtk::Label& role() const { return role_; }
    Gtk::Button& copyButton() { return copy_; }
    // The text the view holds, without the breaks of its layout.
    std::string shownText() const;

  private:
    Gtk::Image symbol_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Box heading_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label role_;
    Gtk::Button copy_;
    TranscriptText text_;
    const char* tint_ = nullptr;
};

// A notice (secondary, not selectable) or a failure (red, selectable) of the session.
class EventLine : public Gtk::Box {
  public:
    EventLine();
    EventLine(std::string_view text, bool failure);

    void show(std::string_view text, bool failure);
    // Lets go of the text.
    void clear() { text_.show({}); }

    const TranscriptText& text() const { return text_; }
    std::string shownText() const;
    bool selectable() const { return text_.get_can_target(); }

  private:
    Gtk::Image symbol_;
    TranscriptText text_;
};

// A run's output as disclosed: scrolled within a bounded height.
class ToolOutputArea : public Gtk::ScrolledWindow {
  public:
    ToolOutputArea();

    const Gtk::Label& text() const { return text_; }
    void show(const std::string& text) { text_.set_text(text); }

  private:
    Gtk::Label text_;
};

// One tool call, following its run while bound to it: the state symbol, the host prefix and
// command, the explanation, and the output behind a disclosure button. The output's area exists
// only while disclosed, so a collapsed row holds neither a copy of the output nor its widgets;
// so does the count of a command's lines left out.
class ToolRunRow : public Gtk::Box {
  public:
    static constexpr int kOutputHeightPoints = 220;

    ToolRunRow();
    explicit ToolRunRow(std::shared_ptr<ToolRun> run, bool expanded = false);
    ~ToolRunRow() override;

    // Follows run from now on, with the output disclosed or not.
    void bind(std::shared_ptr<ToolRun> run, bool expanded);
    // Lets go of the run; the row shows nothing until bound again.
    void unbind();

    bool expanded() const { return expanded_; }
    Gtk::Button& disclosure() { return disclosure_; }
    const Gtk::Label& command() const { return command_; }
    const Gtk::Image& stateSymbol() const { return symbol_; }
    const Gtk::Spinner& spinner() const { return spinner_; }
    // The disclosed output, or null.
    const ToolOutputArea* outputArea() const { return outputArea_.get(); }
    const Gtk::Label& explanation() const { return explanation_; }
    // How many lines of the command the collapsed row leaves out, or null when none.
    const Gtk::Label* moreLines() const { return more_.get(); }
    // The symbol name the state shows, empty while the spinner runs.
    const std::string& stateSymbolName() const { return symbolName_; }

  private:
    void showState();
    void showCommand();
    void nameRow();
    void showOutput();
    void dropOutputArea();
    void showPadding();

    std::shared_ptr<ToolRun> run_;
    bool expanded_ = false;
    std::string symbolName_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image symbol_;
    DrawnSpinner spinner_;
    Gtk::Label command_;
    Gtk::Button disclosure_;
    std::unique_ptr<Gtk::Label> more_;
    Gtk::Label explanation_;
    std::unique_ptr<ToolOutputArea> outputArea_;
    std::vector<ScopedConnection> connections_;
};

// One row of the transcript list: the index of its event, and for a tool run whether its
// output is disclosed, which outlives the widget that shows it.
class TranscriptItem : public Glib::Object {
  public:
    static Glib::RefPtr<TranscriptItem> create(std::size_t event, std::shared_ptr<ToolRun> run);

    const std::size_t event;
    const std::shared_ptr<ToolRun> run;
    bool expanded = false;

  protected:
    TranscriptItem(std::size_t event, std::shared_ptr<ToolRun> run);
};

// Rows that cells away from the view gave up, for the cells that come into view to take: at the
// end of a long conversation a step then makes no new rows. Each kind keeps as many as a usual
// step adds.
class TranscriptRowPool {
  public:
    static constexpr std::size_t kPerKind = 3;

    // A spare row, or a new one.
    template <class Row>
    std::unique_ptr<Row> take();
    // Keeps row, which shows nothing and follows no run, unless there are enough of its kind.
    void giveBack(std::unique_ptr<Gtk::Widget> row);

  private:
    std::vector<std::unique_ptr<Gtk::Widget>> spares_;
};

// The recycled widget of a transcript list row: it shows whichever item it is bound to, with
// the row kind that item needs. It holds that row only, and only near the view: the list keeps
// cells for a couple of hundred items around the view, and a row in each would weigh on every
// step. A cell out of sight is parked: it gives its row back to the pool and keeps its height.
class TranscriptCell : public Gtk::Box {
  public:
    // What a text's focus ring takes beyond its edge.
    static constexpr int kFocusRingRoom = 4;

    explicit TranscriptCell(
        std::shared_ptr<TranscriptRowPool> pool = std::make_shared<TranscriptRowPool>());

    // The item's event of events; nothing when the event is gone. Both outlive the binding.
    void bind(TranscriptItem& item, const std::vector<AgentEvent>& events);
    // Keeps what the user changed in the item and lets go of its run.
    void unbind(TranscriptItem& item);

    // Drops the row, keeping the cell's height at the list's width, until the cell is in view
    // again.
    void park(int width);
    // Makes the row of the bound item again in the given frame; the cell keeps its height until
    // a later frame has laid out the row's text.
    void unpark(gint64 frame);
    bool parked() const { return parked_; }

    // The row on show, or null.
    Gtk::Widget* row() const;

  private:
    // The row on show as a Row; one of another kind goes back to the pool for it.
    template <class Row>
    Row& shown();
    void show(TranscriptItem& item, const std::vector<AgentEvent>& events);
    void dropRow();

    std::shared_ptr<TranscriptRowPool> pool_;
    std::unique_ptr<Gtk::Widget> row_;
    TranscriptItem* item_ = nullptr;
    const std::vector<AgentEvent>* events_ = nullptr;
    bool parked_ = false;
    // The frame the row was made again in, while the cell still keeps its parked height.
    std::optional<gint64> unparkedIn_;
};

}  // namespace quorvel
