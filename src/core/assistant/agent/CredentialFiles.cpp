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
using Kind = WaitReason::Kind;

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

// The variables a word may expand that the look-up knows as the command has them: the shell
// that runs both has the same values, unless the command sets them itself.
bool isKnownVariable(std::string_view name) { return isOneOf(name, {"HOME", "PWD", "OLDPWD"}); }

// Whether the shell does nothing to the word but remove quotes, expand "~", $HOME, $PWD,
// $OLDPWD, globs and brace lists: it may then be handed to a shell as it is, and names only
// files.
bool isInertShellWord(const Word& word) {
    if (word.substituted || word.oddCharacters) return false;
    for (char c : word.raw)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return std::all_of(word.variables.begin(), word.variables.end(),
                       [](const std::string& name) { return isKnownVariable(name); });
}

// Whether the shell changes the word by more than removing quotes: a glob or brace list, a
// leading "~", a variable or a substitution.
bool expandsInTheShell(const Word& word) {
    return word.globs || word.braces || word.tilde || !word.variables.empty() || word.substituted;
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
    return word.starts_with("--files0-from") || word.starts_with("-files0-from") ||
           word.starts_with("--files-from") || word.starts_with("--from-file");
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

    // Why the command reads a secret; none when nothing shows that it does.
    std::optional<WaitReason> readsSecret() {
        if (secretreaders::expandsEnvironment(command_.text()))
            return WaitReason::of(Kind::environment);
        // The command lines that substitutions run, from where the command starts; a command
        // that moves elsewhere may have moved before one of them.
        const std::string& text = command_.text();
        const bool moves = text.find("cd") != std::string::npos ||
                           text.find("pushd") != std::string::npos ||
                           text.find("popd") != std::string::npos;
        const paths::WorkingFolder inner =
            moves ? paths::WorkingFolder{std::nullopt, true} : folder_;
        for (const auto& substituted : secretreaders::substitutedCommands(text))
            if (auto reason = CommandReading(ParsedCommand(substituted), inner, names_, runStart_)
                                  .readsSecret())
                return reason;
        // The segments as the rules split them, quotes aside (as sent: white space stuck to a
        // word keeps it from naming a program), then as the shell splits them, so that a
        // quoted command line handed to sh -c stays whole.
        std::vector<std::string> segments;
        for (const auto& segment : command_.segmentsAsSent()) segments.push_back(segment.text);
        if (auto reason = anyReads(segments)) return reason;
        folder_ = start_;
        moved_ = false;
        return anyReads(shelltext::shellSegments(command_.text()));
    }

  private:
    std::optional<WaitReason> anyReads(const std::vector<std::string>& segments) {
        for (const auto& text : segments) {
            const auto segment = shelltext::readSegment(text);
            // A segment that the rules' split cut out of a quoted text: its quotes do not pair
            // up.
            fragment_ = segment.openQuote;
            if (auto reason = segmentReads(segment, true)) return reason;
            // A line break ends a command too; each line is also read as one.
            if (text.find_first_of("\n\r") == std::string::npos) continue;
            std::size_t start = 0;
            while (start <= text.size()) {
                auto end = std::min(text.find_first_of("\n\r", start), text.size());
                const auto line = std::string_view(text).substr(start, end - start);
                if (auto reason = segmentReads(shelltext::readSegment(line), false)) return reason;
                start = end + 1;
            }
        }
        return std::nullopt;
    }

    std::optional<WaitReason> segmentReads(const shelltext::SegmentWords& segment,
                                           bool followsFolder) {
        const auto& words = segment.words;
        const auto program = std::find_if_not(words.begin(), words.end(),
                                              [](const Word& w) { return w.assignment; });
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
        for (const auto& redirection : segment.redirections) {
            if (!redirection.readsFile()) continue;
            const Word& target = redirection.target;
            if (auto rule = secretpolicy::ruleNaming(target.text, folder.path))
                return WaitReason::secretName(target.text, *rule);
            if (readsNothing) continue;
            if (auto reason = secretreaders::computedName(target, folder, command_.text()))
                return reason;
        }
        // sh -c, su -c, eval and ssh run a command line of their own; on another host, or in
        // another user's login, in a folder of its own.
        if (auto nested = secretreaders::nestedCommand(run)) {
            const bool elsewhere = secretreaders::runsElsewhere(run);
            ReadNames nestedNames;
            const auto nestedFolder = elsewhere ? paths::WorkingFolder{std::nullopt, true} : folder;
            if (auto reason = CommandReading(ParsedCommand(*nested), nestedFolder,
                                             names_ ? (elsewhere ? &nestedNames : names_) : nullptr,
                                             elsewhere ? nestedFolder : runStart_)
                                  .readsSecret())
                return reason;
            // Names read there were judged as written; what a glob makes there cannot be
            // looked up from here.
            if (names_ && !names_->unresolvable) {
                if (nestedNames.unresolvable)
                    names_->unresolvable = nestedNames.unresolvable;
                else if (std::any_of(nestedNames.names.begin(), nestedNames.names.end(),
                                     [](const ReadName& name) { return name.expands; }))
                    names_->unresolvable = WaitReason::of(Kind::computedName, *nested);
            }
        }
        if (secretreaders::printsStoredSecret(run))
            return WaitReason::of(Kind::storedSecret, run.name);
        if (secretreaders::printsEnvironment(run))
            return WaitReason::of(Kind::environment, run.name);
        if (auto reason = secretreaders::readsTreeOfSecrets(run, folder, command_.text()))
            return reason;
        if (auto reason = secretreaders::readsComputedPath(run, folder, command_.text()))
            return reason;
        // The files its options name, whatever else it reads (du -X, grep -f, date -f).
        const auto named = secretreaders::namedFiles(run);
        if (named)
            for (const auto& file : named->files) {
                Word value = run.arguments[file.word];
                value.text = file.name;
                if (auto rule = secretpolicy::ruleNaming(value.text, folder.path))
                    return WaitReason::secretName(value.text, *rule);
                if (auto reason = secretreaders::computedName(value, folder, command_.text()))
                    return reason;
            }
        if (names_ && !fragment_) {
            // What an input redirection reads is looked up for every program: the shell opens
            // it.
            for (const auto& redirection : segment.redirections)
                if (redirection.readsFile())
                    noteName(redirection.target, folder, false, lookedUpWhereRead);
            if (named) {
                for (const auto& file : named->files)
                    noteName(run.arguments[file.word], folder, false, lookedUpWhereRead);
                if (named->listedBy)
                    cannotLookUp(
                        WaitReason::of(Kind::namesFromInput, run.name + " " + *named->listedBy));
            }
        }
        if (!repeatsWords_ && readsNothing) return std::nullopt;

        for (auto word = words.begin(); word != words.end(); ++word) {
            // The program's own name is no path it reads, but may be a key all the same.
            const auto& directory = word == program ? std::nullopt : folder.path;
            if (auto rule = secretpolicy::ruleNaming(word->text, directory))
                return WaitReason::secretName(word->text, *rule);
            for (const auto& piece : pathPieces(word->text))
                if (auto rule = secretpolicy::ruleNaming(piece, directory))
                    return WaitReason::secretName(piece, *rule);
        }
        // Every word of a program that may open a file could name one (an operand, an
        // option's value), whatever the program then does with what it holds.
        if (names_ && !fragment_ && !readsNothing && !readsNoFiles(run.name)) {
            const bool wholeTree = secretreaders::readsTrees(run);
            if (program != words.end())
                for (auto word = std::next(program); word != words.end(); ++word) {
                    // Where the table cannot tell, a word that may hand it such a list.
                    if (!named && readsNamesFromAFile(word->text))
                        cannotLookUp(WaitReason::of(Kind::namesFromInput, run.name));
                    noteName(*word, folder, wholeTree, lookedUpWhereRead);
                }
            if (secretreaders::readsTreeOfItsFolder(run)) {
                noteName(Word::literal("."), folder, true, lookedUpWhereRead);
                const bool showsHistory =
                    run.name == "git" &&
                    std::none_of(run.arguments.begin(), run.arguments.end(),
                                 [](const Word& w) { return w.text == "grep"; });
                if (showsHistory) names_->names.back().judgeContents = false;
            }
        }
        return std::nullopt;
    }

    void cannotLookUp(WaitReason reason) {
        if (!names_->unresolvable) names_->unresolvable = std::move(reason);
    }

    // Notes the names a word may stand for, to be looked up where the command runs. One whose
    // value only the running command knows (a substitution, another variable, one the command
    // sets itself, a relative name in a folder the look-up cannot go to) cannot be looked up.
    void noteName(const Word& word, const paths::WorkingFolder& folder, bool wholeTree,
                  bool lookedUpWhereRead) {
        std::optional<std::string> in;
        if (folder.path != runStart_.path) in = folder.path;
        if (expandsInTheShell(word)) {
            if (!isInertShellWord(word) || !variablesKnown(word) ||
                (!lookedUpWhereRead && !isAbsoluteWord(word)))
                cannotLookUp(WaitReason::of(Kind::computedName, word.raw));
            else
                addName({word.raw, in, true, wholeTree});
            return;
        }
        std::vector<std::string> pieces{word.text};
        for (auto& piece : pathPieces(word.text))
            if (piece != word.text) pieces.push_back(std::move(piece));
        for (const auto& piece : pieces) {
            // An option word is looked up by its value (-fFILE, --file=FILE).
            if (piece.empty()) continue;
            if (!lookedUpWhereRead && isRelative(piece)) {
                cannotLookUp(WaitReason::of(Kind::computedName, piece));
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
    bool variablesKnown(const Word& word) const {
        const std::string& text = command_.text();
        auto expands = [&](std::string_view name) {
            return std::find(word.variables.begin(), word.variables.end(), name) !=
                   word.variables.end();
        };
        if ((word.tilde || expands("HOME")) && setsVariable(text, "HOME")) return false;
        for (std::string_view name : {"PWD", "OLDPWD"})
            if (expands(name) && setsVariable(text, name)) return false;
        return true;
    }

    // A word that names a place from the root or a home, wherever the command is.
    static bool isAbsoluteWord(const Word& word) {
        return word.text.starts_with("/") || word.tilde || word.text.starts_with("${HOME}");
    }

    void changeFolder(const ProgramRun& run) {
        const auto target = std::find_if(run.arguments.begin(), run.arguments.end(),
                                         [](const Word& w) { return !w.text.starts_with("-"); });
        if (target == run.arguments.end())
            folder_ = paths::changedFolder(std::nullopt, folder_);
        else if (paths::isComputed(*target, command_.text()))
            folder_ = {std::nullopt, true};
        else
            folder_ = paths::changedFolder(target->text, folder_);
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

// A run in a folder that no one reported works where the shell starts: no rule can tell what
// a relative name there reads.
paths::WorkingFolder runFolder(const std::optional<std::string>& directory) {
    return {directory, !directory.has_value()};
}

}  // namespace

std::optional<WaitReason> credentialRead(const ParsedCommand& command,
                                         const std::optional<std::string>& directory) {
    return CommandReading(command, runFolder(directory)).readsSecret();
}

bool commandReadsCredentialFile(const ParsedCommand& command,
                                const std::optional<std::string>& directory) {
    return credentialRead(command, directory).has_value();
}

bool commandReadsCredentialFile(std::string_view command,
                                const std::optional<std::string>& directory) {
    return commandReadsCredentialFile(ParsedCommand(command), directory);
}

std::optional<ReadNames> namesReadWhenRun(const ParsedCommand& command,
                                          const std::optional<std::string>& directory) {
    ReadNames names;
    if (CommandReading(command, runFolder(directory), &names).readsSecret()) return std::nullopt;
    return names;
}

}  // namespace quorvel
