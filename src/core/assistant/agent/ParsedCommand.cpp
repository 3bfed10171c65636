#include "core/assistant/agent/ParsedCommand.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

bool isWhiteSpace(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

}  // namespace

std::string normalizedCommandText(std::string_view text) {
    std::string result;
    bool pendingBlank = false;
    for (char c : text) {
        if (isWhiteSpace(c)) {
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank) result.push_back(' ');
        pendingBlank = false;
        result.push_back(c);
    }
    return result;
}

namespace {

bool containsEvalOrExec(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("eval ") != std::string::npos || lower.find("exec ") != std::string::npos;
}

std::vector<CommandSegment> readSegments(std::string_view text) {
    std::vector<CommandSegment> segments;
    for (auto& piece : shelltext::commandSegments(text)) {
        CommandSegment segment;
        segment.blankWords = shelltext::blankWords(piece);
        segment.command = shelltext::segmentCommand(piece);
        segment.text = std::move(piece);
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace

ParsedCommand::ParsedCommand(std::string_view text) : text_(text) {
    auto first = text.find_first_not_of(kWhiteSpace);
    if (first != std::string_view::npos) {
        trimmedFrom_ = first;
        trimmedLength_ = text.find_last_not_of(kWhiteSpace) - first + 1;
    }
    const auto inner = trimmed();
    normalized_ = normalizedCommandText(text);
    hiddenText_ = shelltext::hasHiddenCommandText(inner);
    unsafeRedirection_ = shelltext::hasUnsafeRedirection(inner);
    evalOrExec_ = containsEvalOrExec(inner);
    segments_ = readSegments(inner);
    // Blanks and tabs are trimmed off each segment anyway; other white space is not.
    const auto outer = text.find_first_not_of(" \t");
    const bool sameAsSent =
        outer == std::string_view::npos
            ? inner.empty()
            : text.substr(outer, text.find_last_not_of(" \t") - outer + 1) == inner;
    if (!sameAsSent) segmentsAsSent_ = readSegments(text);
}

std::string_view ParsedCommand::trimmed() const {
    return std::string_view(text_).substr(trimmedFrom_, trimmedLength_);
}

const std::vector<CommandSegment>& ParsedCommand::segmentsAsSent() const {
    return segmentsAsSent_ ? *segmentsAsSent_ : segments_;
}

bool ParsedCommand::isReadable() const {
    return trimmedLength_ > 0 && !hiddenText_ &&
           std::all_of(segments_.begin(), segments_.end(),
                       [](const CommandSegment& segment) { return segment.command.has_value(); });
}

}  // namespace quorvel
