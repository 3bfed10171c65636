#include "core/assistant/agent/CredentialFiles.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>
#include <vector>

#include "core/assistant/agent/CredentialPaths.h"
#include "core/assistant/agent/EnvironmentReads.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/SecretPolicy.h"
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

// Whether a word holds a glob or brace list outside quotes, which the shell turns into names.
bool expandsToNames(std::string_view raw) {
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote) {
            if (c == quote) quote = 0;
            if (c == '\\' && quote == '"') ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\') {
            ++i;
        } else if (std::string_view("*?[{").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The variables a word may expand that the look-up knows as the command has them: the shell
// that runs both has the same values, unless the command sets them itself.
constexpr std::string_view kKnownVariables[] = {"HOME", "PWD", "OLDPWD"};

// The known variable that a "$" at the start of rest expands ("$HOME", "${PWD}"), if any.
std::optional<std::string_view> knownVariableAt(std::string_view rest) {
    const bool braced = rest.starts_with("${");
    const std::string_view name = rest.substr(braced ? 2 : 1);
    for (std::string_view known : kKnownVariables) {
        if (!name.starts_with(known)) continue;
        const std::string_view after = name.substr(known.size());
        if (braced ? after.starts_with("}")
                   : after.empty() ||
                         (!std::isalnum(static_cast<unsigned char>(after[0])) && after[0] != '_'))
            return known;
    }
    return std::nullopt;
}

// Whether the shell does nothing to the word but remove quotes, expand "~", $HOME, $PWD,
// $OLDPWD, globs and brace lists: it may then be handed to a shell as it is, and names only
// files.
bool isInertShellWord(std::string_view raw) {
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (c == '`') {
            return false;
        } else if (c == '\\') {
            ++i;
        } else if (c == '$') {
            if (!knownVariableAt(raw.substr(i))) return false;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (std::string_view(" \t;&|<>()^#").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return quote == 0;
}

// Whether the shell changes the word by more than removing quotes: a glob or brace list, a
// leading "~", a variable or a command substitution.
bool expandsInTheShell(std::string_view raw) {
    if (expandsToNames(raw) || raw.starts_with("~")) return true;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (c == '\\') {
            ++i;
        } else if (c == '$' || c == '`') {
            return true;
        } else if (c == '"') {
            quote = quote ? 0 : c;
        } else if (c == '\'' && !quote) {
            quote = c;
        }
    }
    return false;
}

// Whether the command itself may give the variable another value before a word reads it:
// it names it other than to expand it (HOME=…, read PWD, export OLDPWD=…).
bool setsVariable(std::string_view text, std::string_view name) {
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const char before = at > 0 ? text[at - 1] : ' ';
        const std::size_t end = at + name.size();
        const char after = end < text.size() ? text[end] : ' ';
        auto isNameChar = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        };
        if (isNameChar(before) || isNameChar(after)) continue;
        if (before == '$' || (before == '{' && at > 1 && text[at - 2] == '$')) continue;
        return true;
    }
    return false;
}

// Options that hand a program a list of names in a file: what it reads from those is known
// only when it runs.
bool readsNamesFromAFile(std::string_view word) {
    return word.starts_with("--files0-from") || word.starts_with("--files-from") ||
           word.starts_with("--from-file");
}

// Programs that open no file their words could name (date -f, journalctl --file, ip -batch
// and hostname -F do).
bool readsNoFiles(std::string_view program) {
    return isOneOf(program, {"echo",  "printf", "true",     "false",  ":",       "kill", "pkill",
                             "pgrep", "sleep",  "uname",    "uptime", "whoami",  "id",   "groups",
                             "ps",    "free",   "which",    "type",   "command", "seq",  "expr",
                             "nproc", "tty",    "printenv", "locale", "getconf"});
}

// Reads a command line segment by segment, following the folder that "cd" moves to. Given a
// list, it also notes the names that the command reads, for judging where they lead once the
// command runs.
class CommandReading {
  public:
    // runStart is the folder the whole run starts in, where the look-up runs: a nested
    // command line's names are looked up from there.
    CommandReading(const ParsedCommand& command, paths::WorkingFolder folder,
                   ReadNames* names = nullptr,
                   std::optional<paths::WorkingFolder> runStart = std::nullopt)
        : command_(command),
          folder_(std::move(folder)),
          start_(folder_),
          runStart_(runStart.value_or(folder_)),
          names_(names) {
        // $_ repeats a word of the command before, so a name given to ls may be read next.
        const std::string& text = command.text();
        repeatsWords_ =
            text.find("$_") != std::string::npos || text.find("${_") != std::string::npos;
    }

    bool readsSecret() {
        if (secretreaders::expandsEnvironment(command_.text())) return true;
        // The command lines that substitutions run, from where the command starts; a command
        // that moves elsewhere may have moved before one of them.
        const std::string& text = command_.text();
        const bool moves = text.find("cd") != std::string::npos ||
                           text.find("pushd") != std::string::npos ||
                           text.find("popd") != std::string::npos;
        const paths::WorkingFolder inner =
            moves ? paths::WorkingFolder{std::nullopt, true} : folder_;
        for (const auto& substituted : secretreaders::substitutedCommands(text))
            if (CommandReading(ParsedCommand(substituted), inner, names_, runStart_).readsSecret())
                return true;
        // The segments as the rules split them, quotes aside (as sent: white space stuck to a
        // word keeps it from naming a program), then as the shell splits them, so that a
        // quoted command line handed to sh -c stays whole.
        std::vector<std::string> segments;
        for (const auto& segment : command_.segmentsAsSent()) segments.push_back(segment.text);
        if (anyReads(segments)) return true;
        folder_ = start_;
        moved_ = false;
        return anyReads(shellSegments(command_.text()));
    }

  private:
    bool anyReads(const std::vector<std::string>& segments) {
        for (const auto& text : segments) {
            fragment_ = isFragment(text);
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
        // sudo -i and env -C run the program in a folder of their own. A piece of a quoted
        // argument is no command in the run's folder (sh -c "cd /srv && grep -r x ."): the
        // command it belongs to is read whole as well.
        paths::WorkingFolder folder =
            run.movesFolder ? paths::WorkingFolder{std::nullopt, true} : folder_;
        if (fragment_ && !folder.path) folder.computed = false;
        if (followsFolder && isOneOf(run.name, {"cd", "pushd"})) changeFolder(run);
        // popd goes back to a folder that an earlier command may have pushed.
        if (followsFolder && run.name == "popd") folder_ = {std::nullopt, true};
        if (followsFolder && isOneOf(run.name, {"cd", "pushd", "popd"})) moved_ = true;
        // The look-up runs where the run starts, and goes to a folder the command names.
        const bool lookedUpWhereRead = folder.path.has_value() || (!moved_ && !run.movesFolder);

        const bool readsNothing = secretreaders::readsNoContents(run);
        for (const auto& target : inputRedirections(text)) {
            if (secretpolicy::namesSecret(target.plain, folder.path)) return true;
            if (!readsNothing && (paths::isComputed(target.raw, command_.text()) ||
                                  (folder.computed && isRelative(target.plain))))
                return true;
        }
        // sh -c, su -c, eval and ssh run a command line of their own; on another host, or in
        // another user's login, in a folder of its own.
        if (auto nested = secretreaders::nestedCommand(run)) {
            const bool elsewhere = secretreaders::runsElsewhere(run);
            ReadNames nestedNames;
            const auto nestedFolder = elsewhere ? paths::WorkingFolder{std::nullopt, true} : folder;
            if (CommandReading(ParsedCommand(*nested), nestedFolder,
                               names_ ? (elsewhere ? &nestedNames : names_) : nullptr,
                               elsewhere ? nestedFolder : runStart_)
                    .readsSecret())
                return true;
            // Names read there were judged as written; what a glob makes there cannot be
            // looked up from here.
            if (names_ && (nestedNames.unresolvable ||
                           std::any_of(nestedNames.names.begin(), nestedNames.names.end(),
                                       [](const ReadName& name) { return name.expands; })))
                names_->unresolvable = true;
        }
        if (secretreaders::printsStoredSecret(run) || secretreaders::printsEnvironment(run) ||
            secretreaders::readsTreeOfSecrets(run, folder, command_.text()) ||
            secretreaders::readsComputedPath(run, folder, command_.text()))
            return true;
        // What an input redirection reads is looked up for every program: the shell opens it.
        if (names_ && !fragment_)
            for (const auto& target : inputRedirections(text))
                noteName(target, folder, false, lookedUpWhereRead);
        if (!repeatsWords_ && readsNothing) return false;

        for (auto word = words.begin(); word != words.end(); ++word) {
            // The program's own name is no path it reads, but may be a key all the same.
            const auto& directory = word == program ? std::nullopt : folder.path;
            if (secretpolicy::namesSecret(word->plain, directory)) return true;
            for (const auto& piece : pathPieces(word->plain))
                if (secretpolicy::namesSecret(piece, directory)) return true;
        }
        // Every word of a program that may open a file could name one (an operand, an
        // option's value), whatever the program then does with what it holds.
        if (names_ && !fragment_ && !readsNothing && !readsNoFiles(run.name)) {
            const bool wholeTree = secretreaders::readsTrees(run);
            if (program != words.end())
                for (auto word = std::next(program); word != words.end(); ++word) {
                    if (readsNamesFromAFile(word->plain)) names_->unresolvable = true;
                    noteName(*word, folder, wholeTree, lookedUpWhereRead);
                }
            if (secretreaders::readsTreeOfItsFolder(run)) {
                noteName({".", "."}, folder, true, lookedUpWhereRead);
                const bool showsHistory =
                    run.name == "git" &&
                    std::none_of(run.arguments.begin(), run.arguments.end(),
                                 [](const Word& w) { return w.plain == "grep"; });
                if (showsHistory) names_->names.back().judgeContents = false;
            }
        }
        return false;
    }

    // Notes the names a word may stand for, to be looked up where the command runs. One whose
    // value only the running command knows (a substitution, another variable, one the command
    // sets itself, a relative name in a folder the look-up cannot go to) cannot be looked up.
    void noteName(const Word& word, const paths::WorkingFolder& folder, bool wholeTree,
                  bool lookedUpWhereRead) {
        std::optional<std::string> in;
        if (folder.path != runStart_.path) in = folder.path;
        if (expandsInTheShell(word.raw)) {
            if (!isInertShellWord(word.raw) || !variablesKnown(word.raw) ||
                (!lookedUpWhereRead && !isAbsoluteWord(word.raw)))
                names_->unresolvable = true;
            else
                addName({word.raw, in, true, wholeTree});
            return;
        }
        std::vector<std::string> pieces{word.plain};
        for (auto& piece : pathPieces(word.plain))
            if (piece != word.plain) pieces.push_back(std::move(piece));
        for (const auto& piece : pieces) {
            // An option word is looked up by its value (-fFILE, --file=FILE).
            if (piece.empty()) continue;
            if (!lookedUpWhereRead && isRelative(piece)) {
                names_->unresolvable = true;
                continue;
            }
            addName({piece, in, false, wholeTree});
        }
    }

    void addName(ReadName name) {
        auto& names = names_->names;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }

    // Whether the values of "~", $HOME, $PWD and $OLDPWD in the word are those the run
    // starts with: the command sets none of them itself, and its folder is not one that only
    // it knows.
    bool variablesKnown(std::string_view raw) const {
        const std::string& text = command_.text();
        if ((raw.starts_with("~") || raw.find("HOME") != std::string_view::npos) &&
            setsVariable(text, "HOME"))
            return false;
        for (std::string_view name : {"PWD", "OLDPWD"})
            if (raw.find(name) != std::string_view::npos && setsVariable(text, name)) return false;
        return true;
    }

    // A word that names a place from the root or a home, wherever the command is.
    static bool isAbsoluteWord(std::string_view raw) {
        return raw.starts_with("/") || raw.starts_with("~") || raw.starts_with("$HOME") ||
               raw.starts_with("${HOME}") || raw.starts_with("\"$HOME");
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

    // A segment that the rules' split cut out of a quoted text: its quotes do not pair up.
    static bool isFragment(std::string_view text) {
        char quote = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\\' && quote != '\'') {
                ++i;
            } else if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            }
        }
        return quote != 0;
    }

    static bool isRelative(std::string_view path) {
        return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$';
    }

    const ParsedCommand& command_;
    paths::WorkingFolder folder_;
    paths::WorkingFolder start_;
    paths::WorkingFolder runStart_;
    ReadNames* names_ = nullptr;
    bool repeatsWords_ = false;
    bool fragment_ = false;
    // A cd, pushd or popd came before: the folder is no longer the one the run starts in.
    bool moved_ = false;
};

}  // namespace

bool namesCredentialFile(std::string_view path, const std::optional<std::string>& directory) {
    return secretpolicy::namesSecret(path, directory);
}

// A run in a folder that no one reported works where the shell starts: no rule can tell what
// a relative name there reads.
paths::WorkingFolder runFolder(const std::optional<std::string>& directory) {
    return {directory, !directory.has_value()};
}

bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory) {
    return CommandReading(command, runFolder(directory)).readsSecret();
}

std::optional<ReadNames> namesReadWhenRun(const ParsedCommand& command,
                                          const std::optional<std::string>& directory) {
    ReadNames names;
    if (CommandReading(command, runFolder(directory), &names).readsSecret()) return std::nullopt;
    return names;
}

bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory) {
    return commandReadsCredentialFile(ParsedCommand(command), directory);
}

}  // namespace quorvel
