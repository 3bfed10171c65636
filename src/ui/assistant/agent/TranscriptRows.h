#pragma once

#include <glibmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/assistant/agent/AgentEvent.h"
#include "core/assistant/agent/TranscriptPieces.h"

namespace quorvel {

class ToolRun;

// One message of the conversation, or one piece of a long one: the speaker's symbol, then
// the speaker's name over the text, which is shown exactly as stored and can be selected. A
// piece after the first shows only its text, under the text before it.
class MessageRow : public Gtk::Box {
  public:
    MessageRow();
    MessageRow(const std::string& role, const std::string& symbol, std::string_view text,
               const char* tintClass, bool first = true);

    void show(const std::string& role, const std::string& symbol, std::string_view text,
              const char* tintClass, bool first = true);

    const Gtk::Label& text() const { return text_; }
    const Gtk::Label& role() const { return role_; }

  private:
    Gtk::Image symbol_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label role_;
    Gtk::Label text_;
    const char* tint_ = nullptr;
};

// A notice (secondary, not selectable) or a failure (red, selectable) of the session, or one
// piece of a long one.
class EventLine : public Gtk::Box {
  public:
    EventLine();
    EventLine(std::string_view text, bool failure, bool first = true);

    void show(std::string_view text, bool failure, bool first = true);

    const Gtk::Label& text() const { return text_; }

  private:
    Gtk::Image symbol_;
    Gtk::Label text_;
};

// One tool call, following its run while bound to it: the state symbol, the host prefix and
// command, the explanation, and the output behind a disclosure button. The output is laid out
// only while disclosed, so a collapsed row holds no copy of it.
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
    const Gtk::ScrolledWindow& outputArea() const { return outputArea_; }
    const Gtk::Label& output() const { return output_; }
    const Gtk::Label& explanation() const { return explanation_; }
    // The symbol name the state shows, empty while the spinner runs.
    const std::string& stateSymbolName() const { return symbolName_; }

  private:
    void showState();
    void showCommand();
    void showOutput();

    std::shared_ptr<ToolRun> run_;
    bool expanded_ = false;
    std::string symbolName_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image symbol_;
    Gtk::Spinner spinner_;
    Gtk::Label command_;
    Gtk::Button disclosure_;
    Gtk::Label explanation_;
    Gtk::ScrolledWindow outputArea_;
    Gtk::Label output_;
    std::vector<ScopedConnection> connections_;
};

// One row of the transcript list: a piece of an event, and for a tool run whether its output
// is disclosed, which outlives the widget that shows it.
class TranscriptItem : public Glib::Object {
  public:
    static Glib::RefPtr<TranscriptItem> create(const TranscriptPieces::Piece& piece,
                                               std::shared_ptr<ToolRun> run);

    const TranscriptPieces::Piece piece;
    const std::shared_ptr<ToolRun> run;
    bool expanded = false;

  protected:
    TranscriptItem(const TranscriptPieces::Piece& piece, std::shared_ptr<ToolRun> run);
};

// The recycled widget of a transcript list row: it shows whichever item it is bound to, with
// the row kind that item needs, and makes each kind only once.
class TranscriptCell : public Gtk::Box {
  public:
    TranscriptCell();

    // The item's piece of events[item.piece.event]; nothing when the event is gone.
    void bind(TranscriptItem& item, const std::vector<AgentEvent>& events);
    // Keeps what the user changed in the item and lets go of its run.
    void unbind(TranscriptItem& item);

    // The row on show, or null.
    Gtk::Widget* row() const;

  private:
    template <class Row>
    Row& only(Row*& row);

    MessageRow* message_ = nullptr;
    EventLine* line_ = nullptr;
    ToolRunRow* tool_ = nullptr;
};

}  // namespace quorvel
