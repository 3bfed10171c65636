/*
 * Finds break offsets for long transcript text, and cuts text at a byte limit without splitting a
 * UTF-8 sequence. layoutBreaks walks the text once, keeping the start of the current line, the
 * start of the current word and the offset just after the latest blank; a line feed resets all
 * three, and each recorded cut starts a new line there.
 */
#include "core/assistant/agent/TranscriptLimits.h"

#include <algorithm>

namespace quorvel::TranscriptLimits {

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

std::vector<std::size_t> layoutBreaks(std::string_view text, std::size_t longest,
                                      std::size_t word) {
    constexpr auto none = std::string_view::npos;
    std::vector<std::size_t> breaks;
    std::size_t line = 0;
    std::size_t wordStart = 0;
    std::size_t afterBlank = none;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            line = wordStart = i + 1;
            afterBlank = none;
            continue;
        }
        if (isContinuation(c)) continue;
        const bool blank = c == ' ' || c == '\t';
        std::size_t end = i + 1;
        while (end < text.size() && isContinuation(text[end])) ++end;
        std::size_t cut = none;
        // end includes the character's continuation bytes, so a line never runs past longest in
        // the middle of a character; with longest 2048, a blank ending 1500 bytes into the line is
        // used as the break, but one ending 600 bytes in is not.
        if (end - line > longest)
            cut = afterBlank != none && afterBlank - line >= longest / 2 ? afterBlank : i;
        else if (!blank && end - wordStart > word)
            cut = i;
        if (cut != none) {
            breaks.push_back(cut);
            line = cut;
            wordStart = std::max(wordStart, cut);
            afterBlank = none;
        }
        if (blank) afterBlank = wordStart = i + 1;
    }
    return breaks;
}

std::string_view head(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Here text is longer than limit, so the byte at text[limit] that characterBoundary reads
    // exists.
    return text.substr(0, characterBoundary(text, limit));
}

std::string shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(head(text, limit)) + "\u2026";
}

}  // namespace quorvel::TranscriptLimits
