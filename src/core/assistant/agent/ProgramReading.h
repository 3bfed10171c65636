#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ProgramRules.h"

// Reads one program's words by a reading of the table, the way the program's own parser reads
// them: getopt's clusters and joined values, "--" ending the options, options after operands
// for programs that permute. A word it does not know ends the reading with none.
namespace quorvel::reading {

// Which options a reading takes: those the table vouches for (judging a use of the program),
// or every one it knows (telling its operands apart).
enum class OptionsRead { vouchedOnly, all };

// The words from `from` on, read by the reading; none when a word is not known. A value given
// as its own word that begins with "-" is not read either: a program whose option takes no
// value after all would read it as an option.
std::optional<ReadArguments> readArguments(const ProgramReading& reading,
                                           const ArgumentWords& words, std::size_t from,
                                           OptionsRead which = OptionsRead::vouchedOnly);

// The index of the first word after the known leading options (before any operand); none when
// one of them is not known.
std::optional<std::size_t> skipLeadingOptions(const std::vector<OptionRule>& options,
                                              const ArgumentWords& words,
                                              OptionsRead which = OptionsRead::vouchedOnly);

}  // namespace quorvel::reading
