#include "core/assistant/agent/CredentialFiles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/assistant/agent/CredentialPaths.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/SecretReaders.h"

namespace quorvel {

namespace {

using options::isOneOf;
namespace paths = credentialpaths;
using secretreaders::ProgramRun;
using secretreaders::Word;

// A word as written and as the program gets it (quotes and escapes gone; a subshell's
// parentheses around it dropped).
Word wordOf(std::string_view raw) {
    std::string plain;
    for (char c : raw)
        if (c != '\'' && c != '"' && c != '\\') plain.push_back(c);
    while (plain.starts_with("(")) plain.erase(0, 1);
    while (plain.ends_with(")")) plain.pop_back();
    if (auto brace = plain.find("${HOME}"); brace != std::string::npos)
        plain.replace(brace, 7, "$HOME");
    return {std::string(raw), std::move(plain)};
}

// The words of a command split at blanks and tabs outside quotes.
std::vector<Word> splitWords(std::string_view text) {
    std::vector<Word> words;
    std::string current;
    bool any = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            if (c == '\\' && quote == '"' && i + 1 < text.size()) current.push_back(text[i++]);
            current.push_back(c);
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (any) words.push_back(wordOf(current));
            current.clear();
            any = false;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '\\' && i + 1 < text.size()) current.push_back(text[i++]);
        current.push_back(c);
        any = true;
    }
    if (any) words.push_back(wordOf(current));
    return words;
}

// The files a command's input is redirected from ("< file", "0<file", "<> file"); here-docs,
// here-strings, process substitutions and descriptor copies are no file.
std::vector<Word> inputRedirections(std::string_view text) {
    std::vector<Word> targets;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '\\') ++i;
        if (c != '<') continue;
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '<' || text[j] == '(' || text[j] == '&')) {
            while (j < text.size() && text[j] == '<') ++j;
            i = j - 1;
            continue;
        }
        if (j < text.size() && text[j] == '>') ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        std::size_t end = j;
        char targetQuote = 0;
        for (; end < text.size(); ++end) {
            const char d = text[end];
            if (targetQuote) {
                if (d == targetQuote) targetQuote = 0;
            } else if (d == '\'' || d == '"') {
                targetQuote = d;
            } else if (std::string_view(" \t;|&<>()").find(d) != std::string_view::npos) {
                break;
            }
        }
        if (end > j) targets.push_back(wordOf(text.substr(j, end - j)));
        i = end - 1;
    }
    return targets;
}

// The pieces of a word that may be paths: split where the shell or an option would split
// ("--key=~/.ssh/x", "<~/.ssh/x", "host:path", "a,b").
std::vector<std::string> pathPieces(std::string_view word) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : word) {
        if (std::string_view("<>(){}=,:`;&| \t\n\r").find(c) != std::string_view::npos) {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

// The commands of a line split where the shell splits them: at ";", "&", "|" and line
// breaks outside quotes.
std::vector<std::string> shellSegments(std::string_view text) {
    std::vector<std::string> segments(1);
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quote && std::string_view(";&|\n").find(c) != std::string_view::npos) {
            if (!segments.back().empty()) segments.emplace_back();
            continue;
        }
        segments.back().push_back(c);
        if (c == '\\' && quote != '\'' && i + 1 < text.size())
            segments.back().push_back(text[++i]);
        else if (quote ? c == quote : (c == '\'' || c == '"'))
            quote = quote ? 0 : c;
    }
    return segments;
}

// Reads a command line segment by segment, following the folder that "cd" moves to.
class CommandReading {
  public:
    CommandReading(const ParsedCommand& command, paths::WorkingFolder folder)
        : command_(command), folder_(std::move(folder)) {
        // $_ repeats a word of the command before, so a name given to ls may be read next.
        const std::string& text = command.text();
        repeatsWords_ =
            text.find("$_") != std::string::npos || text.find("${_") != std::string::npos;
    }

    bool readsSecret() {
        // The segments as the rules split them, quotes aside (as sent: white space stuck to a
        // word keeps it from naming a program), then as the shell splits them, so that a
        // quoted command line handed to sh -c stays whole.
        const paths::WorkingFolder start = folder_;
        std::vector<std::string> segments;
        for (const auto& segment : command_.segmentsAsSent()) segments.push_back(segment.text);
        if (anyReads(segments)) return true;
        folder_ = start;
        return anyReads(shellSegments(command_.text()));
    }

  private:
    bool anyReads(const std::vector<std::string>& segments) {
        for (const auto& text : segments) {
            if (segmentReads(text, true)) return true;
            // A line break ends a command too; each line is also read as one.
            if (text.find_first_of("\n\r") == std::string::npos) continue;
            std::size_t start = 0;
            while (start <= text.size()) {
                auto end = std::min(text.find_first_of("\n\r", start), text.size());
                if (segmentReads(std::string_view(text).substr(start, end - start), false))
                    return true;
                start = end + 1;
            }
        }
        return false;
    }

    bool segmentReads(std::string_view text, bool followsFolder) {
        const auto words = splitWords(text);
        const auto program = std::find_if_not(words.begin(), words.end(), [](const Word& w) {
            return shelltext::looksLikeAssignment(w.plain);
        });
        const ProgramRun run = secretreaders::programRun(std::vector<Word>(program, words.end()));
        const paths::WorkingFolder folder = folder_;
        if (followsFolder && isOneOf(run.name, {"cd", "pushd"})) changeFolder(run);
        // popd goes back to a folder that an earlier command may have pushed.
        if (followsFolder && run.name == "popd") folder_ = {std::nullopt, true};

        const bool readsNothing = secretreaders::readsNoContents(run);
        for (const auto& target : inputRedirections(text)) {
            if (paths::namesSecret(target.plain, folder.path)) return true;
            if (!readsNothing && (paths::isComputed(target.raw, command_.text()) ||
                                  (folder.computed && isRelative(target.plain))))
                return true;
        }
        // sh -c, su -c, eval and ssh run a command line of their own.
        if (auto nested = secretreaders::nestedCommand(run))
            if (CommandReading(ParsedCommand(*nested), folder).readsSecret()) return true;
        if (secretreaders::printsStoredSecret(run) || secretreaders::printsEnvironment(run) ||
            secretreaders::readsTreeOfSecrets(run, folder, command_.text()) ||
            secretreaders::readsComputedPath(run, folder, command_.text()))
            return true;
        if (!repeatsWords_ && readsNothing) return false;

        for (auto word = words.begin(); word != words.end(); ++word) {
            // The program's own name is no path it reads, but may be a key all the same.
            const auto& directory = word == program ? std::nullopt : folder.path;
            if (paths::namesSecret(word->plain, directory)) return true;
            for (const auto& piece : pathPieces(word->plain))
                if (paths::namesSecret(piece, directory)) return true;
        }
        return false;
    }

    void changeFolder(const ProgramRun& run) {
        const auto target = std::find_if(run.arguments.begin(), run.arguments.end(),
                                         [](const Word& w) { return !w.plain.starts_with("-"); });
        if (target == run.arguments.end())
            folder_ = paths::changedFolder(std::nullopt, folder_);
        else if (paths::isComputed(target->raw, command_.text()))
            folder_ = {std::nullopt, true};
        else
            folder_ = paths::changedFolder(target->plain, folder_);
    }

    static bool isRelative(std::string_view path) {
        return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$';
    }

    const ParsedCommand& command_;
    paths::WorkingFolder folder_;
    bool repeatsWords_ = false;
};

}  // namespace

bool namesCredentialFile(std::string_view path, const std::optional<std::string>& directory) {
    return paths::namesSecret(path, directory);
}

bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory) {
    return CommandReading(command, {directory, false}).readsSecret();
}

bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory) {
    return commandReadsCredentialFile(ParsedCommand(command), directory);
}

}  // namespace quorvel
