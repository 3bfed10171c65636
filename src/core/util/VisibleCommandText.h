#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The shortest run of blanks that a command shows as one stand-in.
inline constexpr std::size_t kBlankRunStandIn = 16;

// A command as the approval sheet shows it: control characters, and the invisible characters
// that can make a command read differently from what runs (bidirectional overrides, zero-width
// characters, the narrow no-break space), become visible stand-ins. Line feeds stay as they are; a
// tab is a stand-in too, since typed into a shell it completes rather than inserts. A run of
// kBlankRunStandIn blanks or more shows as one stand-in that counts them, ⟨U+0020 ×400⟩, so that
// blanks can neither push the rest of a command out of sight nor pass for a line break. Text that
// is not valid UTF-8 shows its bytes as stand-ins too. The characters the stand-ins are made of
// become stand-ins themselves when the command holds them, so that no part of the command's
// own text reads as a stand-in.
struct VisiblePiece {
    std::string shown;
    bool standIn = false;  // shown stands for a character or byte; otherwise it is the text
};
std::vector<VisiblePiece> visibleCommandPieces(std::string_view command);

// The pieces joined, for text that is only read.
std::string visibleCommandText(std::string_view command);

// Text to be written to a file as the sheet previews it: the stand-ins of a command, but blanks
// as they are, so that indentation reads as indentation.
std::string visibleContentsText(std::string_view contents);

// One line of outside text as a label shows it (a file name, a path, a field a host reported):
// the stand-ins of visibleCommandText, and line breaks and tabs as their Control Pictures, so
// a name never spreads over two lines and "\u202Eexe.txt" never reads as "txt.exe". For display
// only: actions keep the text's own bytes.
std::string visibleLineText(std::string_view text);

// A name from outside as a sentence quotes it (a host in a question): visibleLineText, set
// apart with U+2068…U+2069 so that the direction of its letters never reorders the sentence.
std::string isolatedLineText(std::string_view text);

// A file name or path as it keeps its bytes, shown as the file table shows it: undecodable
// bytes as U+FFFD, then the stand-ins of visibleLineText.
std::string visibleNameText(std::string_view bytes);

// The characters that make text read otherwise than it is, or that draw nothing: C1 controls,
// every format character (zero-width marks, bidirectional controls, tags, the byte order mark,
// the soft hyphen), variation selectors, fillers and the line and paragraph separators.
bool isInvisibleFormatCharacter(char32_t c);
// How the sheet shows one of them: ⟨U+202E⟩.
std::string invisibleFormatStandIn(char32_t c);

// What a run of stand-ins the sheet made stands for. Only whole stand-ins are turned back;
// the rest of an edited run is kept as it reads.
std::string commandFromStandIns(std::string_view standIns);

}  // namespace quorvel
