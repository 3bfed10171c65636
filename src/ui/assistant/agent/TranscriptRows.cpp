#include "ui/assistant/agent/TranscriptRows.h"

#include <gtkmm/object.h>

#include "core/assistant/agent/ToolRun.h"
#include "ui/assistant/agent/AgentStyle.h"
#include "ui/assistant/agent/VisibleCommandText.h"

namespace quorvel {

namespace {

constexpr int kIndentPoints = 24;
constexpr const char* kStyleClasses[] = {"success", "error", "warning", "accent", "dim-label"};

struct StateLook {
    const char* symbol;
    const char* styleClass;
};

StateLook lookOf(const ToolRun::State& state) {
    using Kind = ToolRun::State::Kind;
    switch (state.kind()) {
        case Kind::finished:
            return state.status() == 0 ? StateLook{"checkmark.circle.fill", "success"}
                                       : StateLook{"xmark.circle.fill", "error"};
        case Kind::failed:
            return {"exclamationmark.triangle.fill", "error"};
        case Kind::awaitingApproval:
            return {"hand.raised.fill", "warning"};
        case Kind::denied:
            return {"nosign", "dim-label"};
        case Kind::typedIntoTerminal:
            return {"keyboard", "accent"};
        case Kind::running:
            break;
    }
    return {"", nullptr};
}

}  // namespace

MessageRow::MessageRow(const std::string& role, const std::string& symbol, const std::string& text,
                       const char* tintClass)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    setSymbol(symbol_, symbol);
    symbol_.add_css_class(tintClass);
    symbol_.set_size_request(16, -1);
    symbol_.set_valign(Gtk::Align::START);
    append(symbol_);
    plainLabel(role_, role);
    role_.add_css_class("caption");
    role_.add_css_class("dim-label");
    plainLabel(text_, text);
    text_.set_selectable(true);
    text_.set_hexpand(true);
    column_.append(role_);
    column_.append(text_);
    append(column_);
}

EventLine::EventLine(const std::string& text, bool failure)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    setSymbol(symbol_, failure ? "exclamationmark.triangle" : "info.circle");
    symbol_.set_valign(Gtk::Align::START);
    plainLabel(text_, text);
    text_.set_hexpand(true);
    text_.set_selectable(failure);
    for (auto* widget : std::initializer_list<Gtk::Widget*>{&symbol_, &text_})
        widget->add_css_class(failure ? "error" : "dim-label");
    text_.add_css_class("callout");
    append(symbol_);
    append(text_);
}

ToolRunRow::ToolRunRow(std::shared_ptr<ToolRun> run)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), run_(std::move(run)) {
    add_css_class("agent-quinary");
    header_.set_valign(Gtk::Align::START);
    symbol_.set_valign(Gtk::Align::START);
    spinner_.set_size_request(16, 16);
    spinner_.set_valign(Gtk::Align::START);
    spinner_.set_halign(Gtk::Align::CENTER);
    plainLabel(command_, "");
    command_.add_css_class("monospace");
    command_.set_selectable(true);
    command_.set_hexpand(true);
    command_.set_ellipsize(Pango::EllipsizeMode::END);
    disclosure_.add_css_class("link");
    disclosure_.add_css_class("caption");
    disclosure_.set_valign(Gtk::Align::START);
    header_.append(symbol_);
    header_.append(spinner_);
    header_.append(command_);
    header_.append(disclosure_);
    append(header_);

    plainLabel(explanation_, run_->explanation());
    explanation_.add_css_class("caption");
    explanation_.add_css_class("dim-label");
    explanation_.set_margin_start(kIndentPoints);
    explanation_.set_visible(!run_->explanation().empty());
    append(explanation_);

    plainLabel(output_, "");
    output_.add_css_class("monospace");
    output_.add_css_class("caption");
    output_.set_selectable(true);
    output_.set_valign(Gtk::Align::START);
    output_.set_margin(8);
    outputArea_.set_child(output_);
    outputArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    outputArea_.set_propagate_natural_height(true);
    outputArea_.set_max_content_height(kOutputHeightPoints);
    outputArea_.add_css_class("agent-quaternary");
    outputArea_.set_margin_start(kIndentPoints);
    append(outputArea_);

    // The row's own padding sits inside the fill.
    for (auto* part : std::initializer_list<Gtk::Widget*>{&header_, &explanation_, &outputArea_}) {
        part->set_margin_end(8);
        if (part == &header_) part->set_margin_start(8);
    }
    explanation_.set_margin_start(8 + kIndentPoints);
    outputArea_.set_margin_start(8 + kIndentPoints);
    header_.set_margin_top(8);

    disclosure_.signal_clicked().connect([this] {
        expanded_ = !expanded_;
        showCommand();
        showOutput();
    });
    connections_.push_back(run_->signal_state_changed().connect([this] { showState(); }));
    connections_.push_back(run_->signal_command_changed().connect([this] { showCommand(); }));
    connections_.push_back(run_->signal_host_prefix_changed().connect([this] { showCommand(); }));
    connections_.push_back(run_->signal_output_changed().connect([this] { showOutput(); }));
    showState();
    showCommand();
    showOutput();
}

ToolRunRow::~ToolRunRow() {
    for (auto& connection : connections_) connection.disconnect();
}

void ToolRunRow::showState() {
    auto look = lookOf(run_->state());
    bool running = run_->state().kind() == ToolRun::State::Kind::running;
    spinner_.set_visible(running);
    spinner_.set_spinning(running);
    symbol_.set_visible(!running);
    symbolName_ = look.symbol;
    for (const char* styleClass : kStyleClasses) symbol_.remove_css_class(styleClass);
    if (!running) {
        setSymbol(symbol_, look.symbol);
        symbol_.add_css_class(look.styleClass);
    }
}

void ToolRunRow::showCommand() {
    command_.set_text(visibleCommandText(run_->hostPrefix() + run_->command()));
    // Two lines while collapsed; all of it while the output is disclosed.
    command_.set_lines(expanded_ ? -1 : 2);
    command_.set_ellipsize(expanded_ ? Pango::EllipsizeMode::NONE : Pango::EllipsizeMode::END);
}

void ToolRunRow::showOutput() {
    bool hasOutput = !run_->output().empty();
    disclosure_.set_visible(hasOutput);
    disclosure_.set_label(expanded_ ? "Hide" : "Output");
    output_.set_text(run_->output());
    outputArea_.set_visible(expanded_ && hasOutput);
    // The bottom padding belongs to the last visible part.
    auto* last = outputArea_.get_visible()    ? static_cast<Gtk::Widget*>(&outputArea_)
                 : explanation_.get_visible() ? static_cast<Gtk::Widget*>(&explanation_)
                                              : static_cast<Gtk::Widget*>(&header_);
    for (auto* part : std::initializer_list<Gtk::Widget*>{&header_, &explanation_, &outputArea_})
        part->set_margin_bottom(part == last ? 8 : 0);
}

Gtk::Widget* makeEventRow(const AgentEvent& event) {
    switch (event.kind) {
        case AgentEvent::Kind::user:
            return Gtk::make_managed<MessageRow>("You", "person.fill", event.text, "dim-label");
        case AgentEvent::Kind::assistant:
            return Gtk::make_managed<MessageRow>("Agent", "sparkles", event.text, "accent");
        case AgentEvent::Kind::tool:
            return Gtk::make_managed<ToolRunRow>(event.run);
        case AgentEvent::Kind::notice:
            return Gtk::make_managed<EventLine>(event.text, false);
        case AgentEvent::Kind::failure:
            return Gtk::make_managed<EventLine>(event.text, true);
    }
    return Gtk::make_managed<EventLine>(event.text, false);
}

}  // namespace quorvel
