#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Lifeline.h"
#include "core/assistant/AssistantContext.h"
#include "core/assistant/CommandSuggestion.h"

namespace quorvel {

class CommandAssistant;

// The one-command assistant's state: the request text and the outcome of the last request
// (idle, loading, suggested or failed). It lives as long as the panel shows it; a request
// still running when it goes runs to its end and its outcome is dropped. Main thread only.
class SuggestionPanelModel {
  public:
    using MakeContext = std::function<AssistantContext()>;
    using MakeAssistant = std::function<std::shared_ptr<const CommandAssistant>()>;

    SuggestionPanelModel(MakeContext makeContext, MakeAssistant makeAssistant);
    ~SuggestionPanelModel();
    SuggestionPanelModel(const SuggestionPanelModel&) = delete;
    SuggestionPanelModel& operator=(const SuggestionPanelModel&) = delete;

    const std::string& request() const { return request_; }
    void setRequest(std::string text);
    bool isLoading() const { return isLoading_; }
    const std::optional<CommandSuggestion>& suggestion() const { return suggestion_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // Something to ask, and nothing asked yet.
    bool canSubmit() const { return !isLoading_ && !query(request_).empty(); }

    // Asks the backend the settings choose now, with the tab's context taken now. The
    // request text stays, so it can be edited and asked again.
    void submit();

    // The suggestion's command with its own caution shown only when it says something.
    static bool showsCaution(const CommandSuggestion& suggestion) {
        return suggestion.caution && !suggestion.caution->empty();
    }
    // What Insert hands to the terminal: the command without the line breaks at its end, so
    // that inserting never runs it.
    static std::string insertable(const std::string& command);
    // The request without the blanks at either end: spaces, tabs and the other Unicode
    // space separators, but not line breaks.
    static std::string query(const std::string& request);

    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    MakeContext makeContext_;
    MakeAssistant makeAssistant_;
    std::string request_;
    bool isLoading_ = false;
    std::optional<CommandSuggestion> suggestion_;
    std::optional<std::string> errorMessage_;
    sigc::signal<void()> changed_;
    // A request that ends after the model went finds it gone.
    Lifeline lifeline_;
};

}  // namespace quorvel
