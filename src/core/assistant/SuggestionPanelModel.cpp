/*
 * Holds the assistant panel's request and the outcome of its last submission. Submit trims the
 * request, clears the old outcome and runs the suggestion in the background. The result or error
 * comes back through callbacks guarded by lifeline_, so they are dropped once the model is
 * destroyed. Every change of state emits changed_.
 */
#include "core/assistant/SuggestionPanelModel.h"

#include <glib.h>

#include "core/assistant/CommandAssistant.h"
#include "core/util/ErrorDescription.h"

namespace quorvel {

namespace {

// Tabs and Unicode space separators count as blanks; line breaks and other controls do not.
bool isBlank(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

}  // namespace

SuggestionPanelModel::SuggestionPanelModel(MakeContext makeContext, MakeAssistant makeAssistant)
    : makeContext_(std::move(makeContext)), makeAssistant_(std::move(makeAssistant)) {}

SuggestionPanelModel::~SuggestionPanelModel() = default;

void SuggestionPanelModel::setRequest(std::string text) {
    if (text == request_) return;
    request_ = std::move(text);
    changed_.emit();
}

std::string SuggestionPanelModel::query(const std::string& request) {
    // Invalid UTF-8 is returned untouched, because stepping by characters needs valid text.
    if (!g_utf8_validate(request.data(), static_cast<gssize>(request.size()), nullptr))
        return request;
    const char* begin = request.data();
    const char* end = begin + request.size();
    while (begin < end && isBlank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    while (end > begin) {
        // Walks back one character at a time; for example, "ls" followed by a no-break space and a
        // tab trims to "ls".
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !isBlank(g_utf8_get_char(last))) break;
        end = last;
    }
    return {begin, end};
}

std::string SuggestionPanelModel::insertable(const std::string& command) {
    // Only trailing breaks are cut: "echo hi\r\n" gives "echo hi", and a command of only breaks
    // gives "".
    auto end = command.find_last_not_of("\r\n");
    return end == std::string::npos ? std::string() : command.substr(0, end + 1);
}

void SuggestionPanelModel::submit() {
    auto text = query(request_);
    // A blank request, or one sent while another is still loading, does nothing; request_ itself
    // keeps its blanks.
    if (text.empty() || isLoading_) return;
    isLoading_ = true;
    errorMessage_.reset();
    suggestion_.reset();
    changed_.emit();
    // The assistant and the context are both made at submit time, so they follow the settings and
    // tab as they are now.
    suggestInBackground(makeAssistant_(), std::move(text), makeContext_(),
                        lifeline_.guard([this](CommandSuggestion suggestion) {
                            suggestion_ = std::move(suggestion);
                            isLoading_ = false;
                            changed_.emit();
                        }),
                        lifeline_.guard([this](std::exception_ptr error) {
                            errorMessage_ = errorDescription(error);
                            isLoading_ = false;
                            changed_.emit();
                        }))
        .release();
}

}  // namespace quorvel
