#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

using Kind = WaitReason::Kind;

// Every word as the shell passes it, the program's name too, must be one that only reads.
bool segmentOnlyReads(const CommandSegment& segment) {
    if (!segment.command || !segmentAssignmentsAreHarmless(segment)) return false;
    return knownEffect(segment.command->name, segment.command->arguments) ==
           ProgramReading::Effect::reads;
}

bool hasWord(const shelltext::SegmentCommand& command,
             std::initializer_list<std::string_view> words) {
    return std::any_of(command.arguments.begin(), command.arguments.end(), [&](const auto& word) {
        return std::find(words.begin(), words.end(), word.text) != words.end();
    });
}

// A program that unpacks what it reads and shows it: the look-up before a run judges files
// only as they are stored.
bool unpacks(const shelltext::SegmentCommand& command) {
    const std::string& name = command.name;
    for (std::string_view unpacker :
         {"zcat", "bzcat", "xzcat", "zstdcat", "lzcat", "zless", "zmore", "gunzip", "bunzip2",
          "unxz", "unzstd", "unlzma", "uncompress", "unzip", "funzip"})
        if (name == unpacker) return true;
    for (std::string_view packer : {"gzip", "bzip2", "xz", "zstd", "lzma", "pigz"})
        if (name == packer) return hasWord(command, {"-d", "-dc", "-cd", "--decompress", "-c"});
    if (name != "tar" && name != "bsdtar") return false;
    // tar -x, --extract, --get, or the letters "xOf" without a hyphen as its first word.
    const auto& words = command.arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view text = words[i].text;
        if (text == "--extract" || text == "--get") return true;
        const bool letters = text.starts_with("-") ? !text.starts_with("--") : i == 0;
        if (letters && text.find('x') != std::string_view::npos &&
            text.find_first_not_of("-ABcdfhiJjklmOoPpRrStuvWwxZz") == std::string_view::npos)
            return true;
    }
    return false;
}

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

}  // namespace

std::optional<WaitReason> whyNotReadOnly(const ParsedCommand& command) {
    const std::string& text = command.trimmed();
    if (text.empty()) return WaitReason::of(Kind::notReadOnly, command.text());
    if (command.hasHiddenText())
        return WaitReason::of(std::any_of(text.begin(), text.end(), isControl)
                                  ? Kind::controlCharacters
                                  : Kind::hiddenText);
    if (command.mentionsEvalOrExec()) return WaitReason::of(Kind::evalOrExec);
    if (command.hasUnsafeRedirection()) return WaitReason::of(Kind::writesOutput);
    const auto& segments = command.segments();
    const auto failing = std::find_if_not(segments.begin(), segments.end(), segmentOnlyReads);
    if (!command.startsBackgroundJob() && failing == segments.end()) return std::nullopt;
    // The rules split at an operator even inside quotes (sed 's/a/&b/'): what they read then
    // is no command of its own.
    if (shelltext::hasQuotedOperator(text)) return WaitReason::of(Kind::quotedOperator);
    if (command.startsBackgroundJob()) return WaitReason::of(Kind::background);
    if (failing->command && unpacks(*failing->command))
        return WaitReason::of(Kind::unpacks, failing->command->name);
    return WaitReason::of(Kind::notReadOnly, failing->text);
}

bool isReadOnlyCommand(const ParsedCommand& command) { return !whyNotReadOnly(command); }

bool isReadOnlyCommand(std::string_view command) {
    return isReadOnlyCommand(ParsedCommand(command));
}

}  // namespace quorvel
