#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// How much outside text the transcript lays out at once. A label lays its whole text out at
// once, so a run's command, explanation and output are shown shortened. A message is shown
// whole in a text view, which lays out one paragraph at a time, a screenful per frame; but one
// paragraph costs the text layout time that grows faster than its length, so a very long one
// is shown over several lines at breaks that are not part of the text.
namespace TranscriptLimits {

// The longest paragraph laid out in one go, and the longest word: a word wider than the row
// is broken between characters, which costs more than breaking between words.
inline constexpr std::size_t kParagraphBytes = 2048;
inline constexpr std::size_t kWordBytes = 1024;

// A tool run's command and explanation in its header, and its output in the output area.
inline constexpr std::size_t kCommandBytes = 4096;
inline constexpr std::size_t kExplanationBytes = 1024;
inline constexpr std::size_t kOutputBytes = 8192;

// Where text is shown on a new line without a line feed of its own: offsets, in order, such
// that no run between line feeds and these breaks is longer than longest bytes, and no run
// without a blank longer than word bytes. A break comes after the last blank of a run when
// that blank lies in its second half, else between two characters.
std::vector<std::size_t> layoutBreaks(std::string_view text, std::size_t longest = kParagraphBytes,
                                      std::size_t word = kWordBytes);

// The start of text in at most limit bytes, cut at a character boundary.
std::string_view head(std::string_view text, std::size_t limit);
// The start of text in at most limit bytes, cut at a character boundary and ended with
// "…" when anything was left out.
std::string shortened(std::string_view text, std::size_t limit);

}  // namespace TranscriptLimits

}  // namespace quorvel
