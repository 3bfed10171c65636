#include "core/assistant/agent/TranscriptPieces.h"

#include <algorithm>

namespace quorvel::TranscriptPieces {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The largest cut at or below limit that does not split a UTF-8 sequence; at least one byte,
// so that broken text still moves on.
std::size_t characterBoundary(std::string_view text, std::size_t limit) {
    std::size_t cut = limit;
    while (cut > 0 && isContinuation(text[cut])) --cut;
    return cut == 0 ? limit : cut;
}

}  // namespace

std::vector<Piece> split(std::string_view text, std::size_t limit, std::size_t word) {
    std::vector<Piece> pieces;
    std::size_t start = 0;
    while (start < text.size() || pieces.empty()) {
        // The piece runs to the limit, or to where a run without a break grows too long.
        std::size_t end = std::min(text.size(), start + limit);
        std::size_t lastBreak = std::string_view::npos;
        std::size_t lastLineBreak = std::string_view::npos;
        std::size_t runStart = start;
        for (std::size_t i = start; i < end; ++i) {
            if (text[i] == '\n' || text[i] == ' ') {
                lastBreak = i;
                if (text[i] == '\n') lastLineBreak = i;
                runStart = i + 1;
            } else if (i - runStart >= word) {
                end = i;
                break;
            }
        }
        if (end == text.size()) {
            pieces.push_back({0, start, end - start, start == 0});
            break;
        }
        // Cut at a line feed, else a blank, in the last three quarters of the piece; the
        // break itself is left out. Else cut where the piece ends, between characters.
        const std::size_t least = start + std::min(limit, word) / 4;
        std::size_t cut = lastLineBreak != std::string_view::npos && lastLineBreak >= least
                              ? lastLineBreak
                              : lastBreak;
        if (cut != std::string_view::npos && cut >= least) {
            pieces.push_back({0, start, cut - start, start == 0});
            start = cut + 1;
            continue;
        }
        const std::size_t length = characterBoundary(text.substr(start), end - start);
        pieces.push_back({0, start, length, start == 0});
        start += length;
    }
    return pieces;
}

std::vector<Piece> of(std::size_t index, const AgentEvent& event) {
    std::vector<Piece> pieces =
        event.kind == AgentEvent::Kind::tool ? std::vector<Piece>{Piece{}} : split(event.text);
    for (auto& piece : pieces) piece.event = index;
    return pieces;
}

std::string_view head(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    return text.substr(0, characterBoundary(text, limit));
}

std::string shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(head(text, limit)) + "\u2026";
}

}  // namespace quorvel::TranscriptPieces
