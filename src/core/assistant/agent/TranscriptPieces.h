#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/AgentEvent.h"

namespace quorvel {

// How the transcript lays out outside text so that no row ever holds more than a small,
// fixed amount of it: a long message becomes several rows of at most kPieceBytes each, cut
// where the text breaks anyway (a line break, else a blank), and a tool run's texts are shown
// shortened. The list lays out only the rows near the view (the toolkit keeps at most 200), so
// a reply of any size costs the main loop a bounded amount of layout.
namespace TranscriptPieces {

inline constexpr std::size_t kPieceBytes = 512;
// A run without a break costs the text layout time that grows with the square of its length,
// so a longer one is cut into pieces of this size.
inline constexpr std::size_t kWordBytes = 64;
// A tool run's command and explanation in its header, and its output in the output area.
inline constexpr std::size_t kCommandBytes = 4096;
inline constexpr std::size_t kExplanationBytes = 1024;
inline constexpr std::size_t kOutputBytes = 8192;

// One row of the transcript: a piece of the text of event `event` (the whole event for a
// tool run). The first piece of an event carries its speaker.
struct Piece {
    std::size_t event = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    bool first = true;
    bool operator==(const Piece&) const = default;
};

// The byte ranges of text, each at most limit bytes and holding no run of more than word
// bytes without a line feed or blank (but never cutting a UTF-8 sequence), in order. The break a
// piece ends at (one line feed or one blank) belongs to neither piece: the row break stands for it.
// Empty text gives one empty piece.
std::vector<Piece> split(std::string_view text, std::size_t limit = kPieceBytes,
                         std::size_t word = kWordBytes);

// The rows of the event at index.
std::vector<Piece> of(std::size_t index, const AgentEvent& event);

// The start of text in at most limit bytes, cut at a character boundary.
std::string_view head(std::string_view text, std::size_t limit);
// The start of text in at most limit bytes, cut at a character boundary and ended with
// "…" when anything was left out.
std::string shortened(std::string_view text, std::size_t limit);

}  // namespace TranscriptPieces

}  // namespace quorvel
