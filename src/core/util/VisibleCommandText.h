#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// A command as the approval sheet shows it: control characters, and the invisible characters
// that can make a command read differently from what runs (bidirectional overrides, zero-width
// characters), become visible stand-ins. Line feeds and tabs stay as they are. Text that is not
// valid UTF-8 shows its bytes as stand-ins too.
std::string visibleCommandText(std::string_view command);

// One line of outside text as a label shows it (a file name, a path, a field a host reported):
// the stand-ins of visibleCommandText, and line breaks and tabs as their Control Pictures, so
// a name never spreads over two lines and "\u202Eexe.txt" never reads as "txt.exe". For display
// only: actions keep the text's own bytes.
std::string visibleLineText(std::string_view text);

// The formatting characters that make text read otherwise than it is: C1 controls, zero-width
// characters and marks, bidirectional embeddings, overrides and isolates, the byte order mark.
bool isInvisibleFormatCharacter(char32_t c);
// How the sheet shows one of them: ⟨U+202E⟩.
std::string invisibleFormatStandIn(char32_t c);

// The command an edited text stands for: every stand-in turned back into its character, so an
// unedited text gives the command exactly.
std::string commandFromVisibleText(std::string_view text);

}  // namespace quorvel
