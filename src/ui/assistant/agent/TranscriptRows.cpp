#include "ui/assistant/agent/TranscriptRows.h"

#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <gtkmm/object.h>

#include <algorithm>
#include <typeinfo>

#include "base/Translation.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/assistant/agent/TranscriptLimits.h"
#include "core/util/VisibleCommandText.h"
#include "ui/assistant/agent/AgentStyle.h"
#include "ui/common/AccessibleName.h"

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

// What a screen reader says for the state symbol.
std::string stateName(const ToolRun::State& state) {
    using Kind = ToolRun::State::Kind;
    switch (state.kind()) {
        case Kind::finished:
            return state.status() == 0
                       ? std::string(_("Succeeded"))
                       : compose(_("Failed with exit status %1"), {std::to_string(state.status())});
        case Kind::failed:
            return _("Could not run");
        case Kind::awaitingApproval:
            return _("Waiting for approval");
        case Kind::denied:
            return _("Denied");
        case Kind::typedIntoTerminal:
            return _("Typed into the terminal");
        case Kind::running:
            break;
    }
    return _("Running");
}

// A transcript text: read-only, without a caret, wrapped between words and inside a word only
// where it is wider than the row. Its height follows the text laid out so far.
void readOnlyText(Gtk::TextView& view) {
    view.set_editable(false);
    view.set_cursor_visible(false);
    view.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view.set_accepts_tab(false);
    view.set_hexpand(true);
    view.add_css_class("agent-text");
}

Glib::RefPtr<Gtk::TextTag> layoutBreakTag(Gtk::TextView& view) {
    auto tags = view.get_buffer()->get_tag_table();
    auto tag = tags->lookup("layout-break");
    if (!tag) {
        tag = Gtk::TextTag::create("layout-break");
        tag->property_invisible() = true;
        tags->add(tag);
    }
    return tag;
}

// A wrapped label measures its smallest width by laying its text out one word per line; a
// floor of this many characters keeps that cheap for long texts.
constexpr int kLeastLabelChars = 20;

// Outside text as a label shows it: escaped, and never more than limit bytes of it.
std::string boundedVisible(std::string_view text, std::size_t limit) {
    const std::string_view head = TranscriptLimits::head(text, limit);
    std::string shown = visibleCommandText(head);
    if (shown.size() > limit) return TranscriptLimits::shortened(shown, limit);
    if (head.size() < text.size()) shown += "\u2026";
    return shown;
}

}  // namespace

TranscriptText::TranscriptText() {
    readOnlyText(*this);
    layoutBreak_ = layoutBreakTag(*this);
}

TranscriptText::~TranscriptText() { stopFeeding(); }

// A text view reports the height its text had at the width it was laid out at before, so a
// row given a narrower width would cut off the lines its text wraps onto: it asks for the
// height its text takes now, and for a new layout once a new width has wrapped it anew.
int TranscriptText::laidOutHeight() const {
    auto* self = const_cast<TranscriptText*>(this);
    int y = 0;
    int height = 0;
    self->get_line_yrange(self->get_buffer()->end(), y, height);
    return y + height + get_top_margin() + get_bottom_margin();
}

void TranscriptText::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                   int& natural, int& minimumBaseline, int& naturalBaseline) const {
    Gtk::TextView::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline,
                                 naturalBaseline);
    if (orientation != Gtk::Orientation::VERTICAL || get_width() <= 0) return;
    natural = std::max(natural, laidOutHeight());
    minimum = std::max(minimum, natural);
}

void TranscriptText::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::TextView::size_allocate_vfunc(width, height, baseline);
    // Asked for once this layout is done: a resize asked for within it would be lost.
    if (heightCheck_.connected()) return;
    heightCheck_ = Glib::signal_idle().connect([this] {
        if (laidOutHeight() != get_height()) queue_resize();
        return false;
    });
}

void TranscriptText::show(std::string_view text) {
    stopFeeding();
    text_ = std::string(text);
    breaks_ = TranscriptLimits::layoutBreaks(text_);
    nextBreak_ = 0;
    shown_ = 0;
    // A fresh buffer: emptying one that holds a long text costs far more than letting it go.
    set_buffer(Gtk::TextBuffer::create(get_buffer()->get_tag_table()));
    // A new row has no width until the list lays it out, and text laid out at no width breaks
    // after every character: it waits for the row's first frame.
    if (get_width() > 0 || !get_root()) feed();
    if (shown_ < text_.size())
        tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (get_width() > 0) {
                feed();
                // Text fed here is laid out after this frame measured the view empty; unasked,
                // the list would keep the row at no height until another row came.
                queue_resize();
            }
            if (shown_ < text_.size()) return true;
            tick_ = 0;
            return false;
        });
}

void TranscriptText::stopFeeding() {
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
}

void TranscriptText::feed() {
    auto buffer = get_buffer();
    const std::size_t end =
        shown_ + TranscriptLimits::head(std::string_view(text_).substr(shown_), kFrameBytes).size();
    while (shown_ < end) {
        const bool atBreak = nextBreak_ < breaks_.size() && breaks_[nextBreak_] <= end;
        const std::size_t to = atBreak ? breaks_[nextBreak_] : end;
        buffer->insert(buffer->end(), text_.data() + shown_, text_.data() + to);
        if (atBreak) {
            buffer->insert_with_tag(buffer->end(), "\n", layoutBreak_);
            ++nextBreak_;
        }
        shown_ = to;
    }
}

std::string TranscriptText::shownText() const {
    return const_cast<TranscriptText*>(this)->get_buffer()->get_text(false).raw();
}

MessageRow::MessageRow() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    symbol_.set_size_request(16, -1);
    symbol_.set_valign(Gtk::Align::START);
    // The speaker's name says it.
    hideFromScreenReaders(symbol_);
    append(symbol_);
    plainLabel(role_, "");
    role_.add_css_class("caption");
    role_.add_css_class("dim-label");
    auto* copyImage = Gtk::make_managed<Gtk::Image>();
    setSymbol(*copyImage, "doc.on.doc");
    hideFromScreenReaders(*copyImage);
    copy_.set_child(*copyImage);
    copy_.set_has_frame(false);
    copy_.add_css_class("agent-copy");
    copy_.set_focus_on_click(false);
    copy_.set_tooltip_text(_("Copy"));
    setAccessibleName(copy_, _("Copy message"));
    copy_.set_valign(Gtk::Align::CENTER);
    copy_.signal_clicked().connect([this] { get_clipboard()->set_text(text_.text()); });
    heading_.append(role_);
    heading_.append(copy_);
    column_.append(heading_);
    column_.append(text_);
    column_.set_hexpand(true);
    append(column_);
}

MessageRow::MessageRow(const std::string& role, const std::string& symbol, std::string_view text,
                       const char* tintClass)
    : MessageRow() {
    show(role, symbol, text, tintClass);
}

void MessageRow::show(const std::string& role, const std::string& symbol, std::string_view text,
                      const char* tintClass) {
    if (tint_) symbol_.remove_css_class(tint_);
    tint_ = tintClass;
    symbol_.add_css_class(tint_);
    setSymbol(symbol_, symbol);
    role_.set_text(role);
    text_.show(text);
    setAccessibleName(text_, role);
    nameListRow(*this, role);
}

std::string MessageRow::shownText() const { return text_.shownText(); }

EventLine::EventLine() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
    symbol_.set_valign(Gtk::Align::START);
    text_.add_css_class("callout");
    append(symbol_);
    append(text_);
}

EventLine::EventLine(std::string_view text, bool failure) : EventLine() { show(text, failure); }

void EventLine::show(std::string_view text, bool failure) {
    setSymbol(symbol_, failure ? "exclamationmark.triangle" : "info.circle");
    const Glib::ustring kind = failure ? _("Error") : _("Notice");
    setAccessibleName(symbol_, kind);
    setAccessibleName(text_, kind);
    nameListRow(*this, kind);
    text_.show(text);
    // A notice is the program's own word; a failure may carry the service's text to copy.
    text_.set_can_target(failure);
    text_.set_focusable(failure);
    for (auto* widget : std::initializer_list<Gtk::Widget*>{&symbol_, &text_}) {
        widget->remove_css_class(failure ? "dim-label" : "error");
        widget->add_css_class(failure ? "error" : "dim-label");
    }
}

std::string EventLine::shownText() const { return text_.shownText(); }

ToolRunRow::ToolRunRow(std::shared_ptr<ToolRun> run, bool expanded) : ToolRunRow() {
    bind(std::move(run), expanded);
}

ToolRunRow::ToolRunRow() : Gtk::Box(Gtk::Orientation::VERTICAL, 4) {
    add_css_class("agent-quinary");
    header_.set_valign(Gtk::Align::START);
    symbol_.set_valign(Gtk::Align::START);
    spinner_.set_size_request(16, 16);
    spinner_.set_valign(Gtk::Align::START);
    spinner_.set_halign(Gtk::Align::CENTER);
    setAccessibleName(spinner_, _("Running"));
    plainLabel(command_, "");
    // Commands and output break anywhere, as a terminal does: a long word costs no more.
    command_.set_wrap_mode(Pango::WrapMode::CHAR);
    command_.set_width_chars(kLeastLabelChars);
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

    plainLabel(explanation_, "");
    explanation_.set_width_chars(kLeastLabelChars);
    explanation_.add_css_class("caption");
    explanation_.add_css_class("dim-label");
    explanation_.set_visible(false);
    explanation_.set_margin_start(8 + kIndentPoints);
    explanation_.set_margin_end(8);
    append(explanation_);

    // The row's own padding sits inside the fill.
    header_.set_margin_start(8);
    header_.set_margin_end(8);
    header_.set_margin_top(8);

    disclosure_.signal_clicked().connect([this] {
        expanded_ = !expanded_;
        showCommand();
        showOutput();
    });
}

ToolRunRow::~ToolRunRow() { unbind(); }

void ToolRunRow::bind(std::shared_ptr<ToolRun> run, bool expanded) {
    unbind();
    run_ = std::move(run);
    expanded_ = expanded;
    explanation_.set_text(boundedVisible(run_->explanation(), TranscriptLimits::kExplanationBytes));
    explanation_.set_visible(!run_->explanation().empty());
    connections_.push_back(run_->signal_state_changed().connect([this] { showState(); }));
    connections_.push_back(run_->signal_command_changed().connect([this] { showCommand(); }));
    connections_.push_back(run_->signal_host_prefix_changed().connect([this] { showCommand(); }));
    connections_.push_back(run_->signal_output_changed().connect([this] { showOutput(); }));
    showState();
    showCommand();
    showOutput();
}

void ToolRunRow::unbind() {
    connections_.clear();
    run_.reset();
    spinner_.set_spinning(false);
    dropOutputArea();
}

void ToolRunRow::showState() {
    if (!run_) return;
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
        setAccessibleName(symbol_, stateName(run_->state()));
    }
    nameRow();
}

// The transcript's row reads as the command, then how it went.
void ToolRunRow::nameRow() { nameListRow(*this, command_.get_text(), stateName(run_->state())); }

void ToolRunRow::showCommand() {
    if (!run_) return;
    const std::string shown =
        boundedVisible(run_->hostPrefix() + run_->command(), TranscriptLimits::kCommandBytes);
    // Two lines while collapsed, each cut short when it runs on; all of it while the output is
    // disclosed. A label limits each line it shows, not how many, so the rest is left out and
    // counted: a command cannot end out of sight.
    const auto first = shown.find('\n');
    const auto second = first == std::string::npos ? first : shown.find('\n', first + 1);
    const bool cut = !expanded_ && second != std::string::npos;
    command_.set_text(cut ? shown.substr(0, second) : shown);
    command_.set_lines(expanded_ ? -1 : 2);
    nameRow();
    command_.set_ellipsize(expanded_ ? Pango::EllipsizeMode::NONE : Pango::EllipsizeMode::END);
    if (!cut) {
        if (more_) remove(*more_);
        more_.reset();
    } else {
        if (!more_) {
            more_ = std::make_unique<Gtk::Label>();
            plainLabel(*more_, "");
            more_->add_css_class("caption");
            more_->add_css_class("warning");
            more_->set_margin_start(8 + kIndentPoints);
            more_->set_margin_end(8);
            insert_child_after(*more_, header_);
        }
        const auto hidden = static_cast<unsigned long>(
            std::count(shown.begin() + static_cast<std::ptrdiff_t>(second), shown.end(), '\n'));
        more_->set_text(
            compose(ngettext("%1 more line", "%1 more lines", hidden), {std::to_string(hidden)}));
    }
    showPadding();
}

void ToolRunRow::showOutput() {
    if (!run_) return;
    bool hasOutput = !run_->output().empty();
    disclosure_.set_visible(hasOutput);
    disclosure_.set_label(expanded_ ? _("Hide") : _("Output"));
    if (!expanded_ || !hasOutput) {
        dropOutputArea();
        return;
    }
    if (!outputArea_) {
        outputArea_ = std::make_unique<ToolOutputArea>();
        append(*outputArea_);
    }
    // The run keeps the one whole copy.
    outputArea_->show(TranscriptLimits::shortened(run_->output(), TranscriptLimits::kOutputBytes));
    showPadding();
}

void ToolRunRow::dropOutputArea() {
    if (!outputArea_) return;
    remove(*outputArea_);
    outputArea_.reset();
    showPadding();
}

// The bottom padding belongs to the last visible part.
void ToolRunRow::showPadding() {
    const std::initializer_list<Gtk::Widget*> parts{&header_, more_.get(), &explanation_,
                                                    outputArea_.get()};
    Gtk::Widget* last = &header_;
    for (auto* part : parts)
        if (part && part->get_visible()) last = part;
    for (auto* part : parts)
        if (part) part->set_margin_bottom(part == last ? 8 : 0);
}

ToolOutputArea::ToolOutputArea() {
    plainLabel(text_, "");
    text_.set_wrap_mode(Pango::WrapMode::CHAR);
    text_.set_width_chars(kLeastLabelChars);
    text_.add_css_class("monospace");
    text_.add_css_class("caption");
    text_.set_selectable(true);
    text_.set_valign(Gtk::Align::START);
    text_.set_margin(8);
    set_child(text_);
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_propagate_natural_height(true);
    set_max_content_height(ToolRunRow::kOutputHeightPoints);
    add_css_class("agent-quaternary");
    set_margin_start(8 + kIndentPoints);
    set_margin_end(8);
}

Glib::RefPtr<TranscriptItem> TranscriptItem::create(std::size_t event,
                                                    std::shared_ptr<ToolRun> run) {
    return Glib::make_refptr_for_instance(new TranscriptItem(event, std::move(run)));
}

TranscriptItem::TranscriptItem(std::size_t event, std::shared_ptr<ToolRun> run)
    : Glib::ObjectBase(typeid(TranscriptItem)), event(event), run(std::move(run)) {}

template <class Row>
std::unique_ptr<Row> TranscriptRowPool::take() {
    for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
        if (auto* row = dynamic_cast<Row*>(spare->get())) {
            spare->release();
            spares_.erase(spare);
            return std::unique_ptr<Row>(row);
        }
    }
    return std::make_unique<Row>();
}

void TranscriptRowPool::giveBack(std::unique_ptr<Gtk::Widget> row) {
    const auto& kind = typeid(*row);
    const auto sameKind = std::count_if(spares_.begin(), spares_.end(),
                                        [&](const auto& spare) { return typeid(*spare) == kind; });
    if (static_cast<std::size_t>(sameKind) < kPerKind) spares_.push_back(std::move(row));
}

TranscriptCell::TranscriptCell(std::shared_ptr<TranscriptRowPool> pool)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), pool_(std::move(pool)) {
    set_margin_start(12);
    set_margin_end(12);
}

template <class Row>
Row& TranscriptCell::shown() {
    if (auto* row = dynamic_cast<Row*>(row_.get())) return *row;
    dropRow();
    auto row = pool_->take<Row>();
    Row& made = *row;
    row_ = std::move(row);
    append(made);
    return made;
}

void TranscriptCell::bind(TranscriptItem& item, const std::vector<AgentEvent>& events) {
    item_ = &item;
    events_ = &events;
    parked_ = false;
    unparkedIn_.reset();
    set_size_request(-1, -1);
    show(item, events);
}

void TranscriptCell::show(TranscriptItem& item, const std::vector<AgentEvent>& events) {
    // Entries stand 10 points apart. Part of that lies below each entry: room for its text's
    // focus ring, which the list would cut off below its last entry.
    set_margin_top(item.event > 0 ? 10 - kFocusRingRoom : 0);
    set_margin_bottom(kFocusRingRoom);
    if (item.event >= events.size()) {
        dropRow();
        return;
    }
    const auto& event = events[item.event];
    switch (event.kind) {
        case AgentEvent::Kind::user:
            shown<MessageRow>().show(_("You"), "person.fill", event.text, "dim-label");
            return;
        case AgentEvent::Kind::assistant:
            shown<MessageRow>().show(_("Agent"), "sparkles", event.text, "accent");
            return;
        case AgentEvent::Kind::tool:
            shown<ToolRunRow>().bind(item.run, item.expanded);
            return;
        case AgentEvent::Kind::notice:
        case AgentEvent::Kind::failure:
            shown<EventLine>().show(event.text, event.kind == AgentEvent::Kind::failure);
            return;
    }
}

void TranscriptCell::unbind(TranscriptItem& item) {
    if (auto* tool = dynamic_cast<ToolRunRow*>(row_.get())) {
        item.expanded = tool->expanded();
        tool->unbind();
    }
    item_ = nullptr;
    events_ = nullptr;
    parked_ = false;
    unparkedIn_.reset();
    set_size_request(-1, -1);
}

void TranscriptCell::park(int width) {
    if (parked_ || !item_) return;
    // The height the list gives the row at that width; a cell out of view has no allocation.
    int minimum = 0;
    int natural = 0;
    int minimumBaseline = 0;
    int naturalBaseline = 0;
    measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    const int height = natural - get_margin_top() - get_margin_bottom();
    if (auto* tool = dynamic_cast<ToolRunRow*>(row_.get())) item_->expanded = tool->expanded();
    // The list's row keeps the name the row gave it.
    dropRow();
    if (height > 0) set_size_request(-1, height);
    parked_ = true;
    unparkedIn_.reset();
}

void TranscriptCell::unpark(gint64 frame) {
    if (parked_ && item_ && events_) {
        parked_ = false;
        unparkedIn_ = frame;
        show(*item_, *events_);
    } else if (unparkedIn_ && frame > *unparkedIn_) {
        // A text is laid out the frame after it is given: until then the row would stand
        // shorter, and the rows below it would jump.
        unparkedIn_.reset();
        set_size_request(-1, -1);
    }
}

void TranscriptCell::dropRow() {
    if (!row_) return;
    remove(*row_);
    if (auto* tool = dynamic_cast<ToolRunRow*>(row_.get())) tool->unbind();
    if (auto* message = dynamic_cast<MessageRow*>(row_.get())) message->clear();
    if (auto* line = dynamic_cast<EventLine*>(row_.get())) line->clear();
    pool_->giveBack(std::move(row_));
}

Gtk::Widget* TranscriptCell::row() const { return row_.get(); }

}  // namespace quorvel
