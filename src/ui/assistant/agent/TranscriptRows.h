#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assistant/agent/AgentEvent.h"

namespace quorvel {

class ToolRun;

// One message of the conversation: the speaker's symbol, then the speaker's name over the text,
// which is shown exactly as stored and can be selected.
class MessageRow : public Gtk::Box {
  public:
    MessageRow(const std::string& role, const std::string& symbol, const std::string& text,
               const char* tintClass);

    const Gtk::Label& text() const { return text_; }

  private:
    Gtk::Image symbol_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label role_;
    Gtk::Label text_;
};

// A notice (secondary, not selectable) or a failure (red, selectable) of the session.
class EventLine : public Gtk::Box {
  public:
    EventLine(const std::string& text, bool failure);

    const Gtk::Label& text() const { return text_; }

  private:
    Gtk::Image symbol_;
    Gtk::Label text_;
};

// One tool call, following its run: the state symbol, the host prefix and command, the
// explanation, and the output behind a disclosure button.
class ToolRunRow : public Gtk::Box {
  public:
    static constexpr int kOutputHeightPoints = 220;

    explicit ToolRunRow(std::shared_ptr<ToolRun> run);
    ~ToolRunRow() override;

    bool expanded() const { return expanded_; }
    Gtk::Button& disclosure() { return disclosure_; }
    const Gtk::Label& command() const { return command_; }
    const Gtk::Image& stateSymbol() const { return symbol_; }
    const Gtk::Spinner& spinner() const { return spinner_; }
    const Gtk::ScrolledWindow& outputArea() const { return outputArea_; }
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
    std::vector<sigc::connection> connections_;
};

// The row for one transcript event, by its kind.
Gtk::Widget* makeEventRow(const AgentEvent& event);

}  // namespace quorvel
