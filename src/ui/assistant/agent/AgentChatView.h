#pragma once

#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/textview.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "ui/assistant/agent/UsageFooter.h"
#include "ui/common/DrawnSpinner.h"

namespace quorvel {

class AgentSession;
class ApprovalSheet;
class OutputReleaseSheet;
class MessageRow;
class TranscriptItem;

// The agent panel of one tab, under its drag handle: a header with the host, the permission
// mode and Clear; the transcript (or an introduction with suggested requests); the input with
// Send or Stop; and the usage footer. It shows the approval sheet on its frame while the
// session waits for an answer. Every action is a call on the session; the view keeps only the
// text being typed. The transcript is a recycling list with one row per entry: only the rows
// in view have widgets, and a message's text view lays out a long text a screenful at a time,
// so a step costs the same however long the conversation and however large a reply.
class AgentChatView : public Gtk::Box {
  public:
    static constexpr int kInputMaxLines = 5;

    AgentChatView(std::shared_ptr<AgentSession> agent, std::string hostDescription);
    ~AgentChatView() override;

    const std::shared_ptr<AgentSession>& agent() const { return agent_; }

    Gtk::MenuButton& modeMenu() { return modeMenu_; }
    const Gtk::Label& modeTitle() const { return modeTitle_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::TextView& input() { return input_; }
    Gtk::Button& sendButton() { return send_; }
    Gtk::Button& stopButton() { return stop_; }
    const Gtk::Label& hostLabel() const { return host_; }
    const Gtk::Label& placeholder() const { return placeholder_; }
    const Gtk::Box& emptyState() const { return emptyState_; }
    std::vector<Gtk::Button*> suggestionButtons() const;
    // The transcript's rows (one per event) and the list that shows them.
    const Glib::RefPtr<Gio::ListStore<TranscriptItem>>& transcriptItems() const { return items_; }
    Gtk::ListView& transcriptList() { return list_; }
    const Gtk::Box& runningRow() const { return running_; }
    const UsageFooter& footer() const { return footer_; }
    bool footerShown() const { return footer_.get_visible(); }
    Gtk::ScrolledWindow& transcriptArea() { return scroller_; }
    // The approval sheet on screen, or null.
    ApprovalSheet* sheet() const { return sheet_.get(); }
    // The sheet that asks what the service gets of output holding secrets, or null.
    OutputReleaseSheet* releaseSheet() const { return releaseSheet_.get(); }

  private:
    void buildHeader();
    void buildTranscript();
    void buildInput();
    void observe();
    void buildList();
    void addRow(std::size_t index);
    void clearRows();
    void showSuggestions();
    void showRunning();
    void showMode();
    void showFooter();
    void showSendState();
    void syncSheet();
    void syncReleaseSheet();
    template <class Sheet>
    void closeSheet(std::unique_ptr<Sheet>& sheet);
    void submit();
    void send(const std::string& text);
    void keepBottomInView();
    void parkRowsOutOfSight();
    bool onTranscriptKey(guint key, Gdk::ModifierType state);
    MessageRow* focusedMessage() const;
    void focusTranscript();

    std::shared_ptr<AgentSession> agent_;
    std::string hostDescription_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image agentSymbol_;
    Gtk::Label agentTitle_{_("Agent")};
    Gtk::Label host_;
    Gtk::MenuButton modeMenu_;
    Gtk::Box modeLabel_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image modeSymbol_;
    Gtk::Label modeTitle_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> modeAction_;
    Gtk::Button clear_;

    Gtk::ScrolledWindow emptyArea_;
    Gtk::Box emptyState_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Box suggestions_{Gtk::Orientation::VERTICAL, 5};
    Gtk::ScrolledWindow scroller_;
    Glib::RefPtr<Gio::ListStore<TranscriptItem>> items_;
    Gtk::ListView list_;
    Gtk::Box running_{Gtk::Orientation::HORIZONTAL, 6};
    DrawnSpinner spinner_;
    bool stickToBottom_ = true;
    bool bottomPending_ = false;
    ScopedConnection afterLayout_;

    Gtk::Box inputRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Overlay inputOverlay_;
    Gtk::ScrolledWindow inputArea_;
    Gtk::TextView input_;
    Gtk::Label placeholder_;
    Gtk::Button send_;
    Gtk::Button stop_;

    Gtk::Separator footerSeparator_;
    UsageFooter footer_;

    std::unique_ptr<ApprovalSheet> sheet_;
    std::unique_ptr<OutputReleaseSheet> releaseSheet_;
    std::vector<ScopedConnection> connections_;
    Lifeline lifeline_;
};

}  // namespace quorvel
