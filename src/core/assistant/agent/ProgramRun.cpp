/*
 * Finds the program a command segment really runs by stepping past the wrapper programs in front
 * of it (sudo, env, timeout, xargs and others) with their options, and pulls out the command text
 * that a shell, su, ssh or eval is handed. programRun walks the words left to right. For each
 * wrapper, its syntax entry says which of its options take a value, so that value is skipped and
 * not taken for the program, and how many operands come before the program. Wrappers may chain
 * (sudo env nice ls), and the xargs and folder flags carry across every link. nestedCommand then
 * picks an extractor by the run's program name.
 */
#include "core/assistant/agent/ProgramRun.h"

#include <algorithm>

#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ShellCommandText.h"

namespace quorvel::secretreaders {

namespace {

using options::isOneOf;

// How a wrapper program's options take values, and how many operands come before the
// program it runs.
struct WrapperSyntax {
    // Letters whose option takes a value. When one is the last letter of a cluster, the next word
    // is its value; otherwise the rest of the cluster is.
    std::string_view valueLetters;
    // Long options that take a value. A word that abbreviates one of them and has no "=" uses up
    // the next word.
    std::vector<std::string_view> valueLongs;
    // Operands skipped after the options and before the program word, such as timeout's duration.
    std::size_t operands = 0;
};

// Linear search over a static table, so the returned pointer lives as long as the program. Null
// means the name is not a wrapper, and programRun takes it as the program itself.
const WrapperSyntax* wrapperSyntax(std::string_view name) {
    struct Entry {
        std::vector<std::string_view> names;
        WrapperSyntax syntax;
    };
    // The nohup, command, builtin, setsid and busybox entry has no value letters, no value longs
    // and no operands, so only its option words are passed over.
    static const std::vector<Entry> table = {
        {{"sudo"},
         {"ugCDprtTUR",
          {"--user", "--group", "--close-from", "--chdir", "--prompt", "--role", "--type",
           "--command-timeout", "--other-user", "--host", "--chroot"}}},
        {{"doas"}, {"uC", {}}},
        {{"nice"}, {"n", {"--adjustment"}}},
        {{"ionice"}, {"cnp", {"--class", "--classdata", "--pid"}}},
        {{"timeout"}, {"sk", {"--signal", "--kill-after"}, 1}},
        {{"stdbuf"}, {"ioe", {"--input", "--output", "--error"}}},
        {{"time"}, {"fo", {"--format", "--output"}}},
        {{"exec"}, {"a", {}}},
        {{"nohup", "command", "builtin", "setsid", "busybox"}, {}},
        {{"env"}, {"uC", {"--unset", "--chdir"}}},
        {{"xargs"},
         {"adEILnPs",
          {"--arg-file", "--delimiter", "--eof", "--replace", "--max-lines", "--max-args",
           "--max-procs", "--max-chars", "--process-slot-var"}}},
    };
    for (const auto& entry : table)
        if (isAmong(name, entry.names)) return &entry.syntax;
    return nullptr;
}

// The words joined again, each as the shell passes it.
std::string joined(std::vector<Word>::const_iterator from, std::vector<Word>::const_iterator to) {
    // Joins with single spaces; an empty range gives an empty string.
    std::string text;
    for (auto word = from; word != to; ++word) {
        if (!text.empty()) text += ' ';
        text += word->text;
    }
    return text;
}

// sh -c TEXT: the first operand after the options is the command.
std::optional<std::string> shellCommand(const std::vector<Word>& args) {
    // Records whether any option cluster held c. The first word that is not an option is the
    // command text when it did; without -c that word is a script file, so there is none. Example:
    // bash -o pipefail -ec 'ls' skips "pipefail" as -o's value, sets the flag on -ec and returns
    // "ls".
    bool command = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i].text;
        if (word.size() > 1 && (word.front() == '-' || word.front() == '+')) {
            // The c must come after the leading sign, and the word must not start with "--", so
            // "--rcfile" does not count.
            if (word.substr(1).find('c') != std::string_view::npos && word[1] != '-')
                command = true;
            // A cluster ending in o or O takes the next word as the name of a shell option, and
            // that word is skipped too.
            if (word.ends_with('o') || word.ends_with('O')) ++i;  // -o pipefail
            continue;
        }
        if (!command) return std::nullopt;
        return args[i].text;
    }
    return std::nullopt;
}

// su -c TEXT, su --command=TEXT, runuser the same.
std::optional<std::string> suCommand(const std::vector<Word>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i].text;
        // A word that abbreviates --command or --session-command carries the text after its "=",
        // or in the next word when it has none.
        if (options::abbreviates(word, {"--command", "--session-command"})) {
            auto equals = args[i].text.find('=');
            if (equals != std::string::npos) return args[i].text.substr(equals + 1);
            if (i + 1 < args.size()) return args[i + 1].text;
        }
        // Any word in which options::clusterHasAny finds c gives the next word as the text,
        // wherever the c stands in the cluster.
        if (options::clusterHasAny(word, "c") && i + 1 < args.size()) return args[i + 1].text;
    }
    return std::nullopt;
}

// ssh [options] destination command…
std::optional<std::string> sshCommand(const std::vector<Word>& args) {
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        std::string_view word = args[i].text;
        if (word == "--") {
            ++i;
            break;
        }
        // The first word that is not an option is the destination; every word after it is the
        // remote command.
        if (word.size() < 2 || word.front() != '-') break;
        for (std::size_t j = 1; j < word.size(); ++j)
            if (std::string_view("BbcDEeFIiJLlmOopQRSWw").find(word[j]) != std::string_view::npos) {
                if (j + 1 == word.size()) ++i;
                break;
            }
    }
    // No words after the destination means no command; the rest are joined with spaces, as ssh
    // sends them to the remote side as one line.
    if (i + 1 >= args.size()) return std::nullopt;
    return joined(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
}

}  // namespace

// Exact match only, letter case included.
bool isAmong(std::string_view name, const std::vector<std::string_view>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool abbreviatesAny(std::string_view word, const std::vector<std::string_view>& longs) {
    if (!word.starts_with("--")) return false;
    auto name = options::longName(word);
    // The name must be a prefix of at least one listed long and be three characters or more, so a
    // bare "--" matches nothing while "--us" matches "--user".
    return name.size() >= 3 && std::any_of(longs.begin(), longs.end(),
                                           [&](std::string_view o) { return o.starts_with(name); });
}

namespace {

// sudo -i (a login shell in the target's home), sudo -D DIR and env -C DIR.
bool optionMovesFolder(std::string_view wrapper, std::string_view option) {
    // For sudo, either an i or D in a cluster whose value letters are ugCDprtTUR, or an
    // abbreviation of --login or --chdir.
    if (wrapper == "sudo")
        return options::clusterSets(option, "iD", "ugCDprtTUR") ||
               options::abbreviates(option, {"--login", "--chdir"});
    if (wrapper == "env")
        return options::clusterSets(option, "C", "uC") || options::abbreviates(option, {"--chdir"});
    return false;
}

}  // namespace

ProgramRun programRun(const std::vector<Word>& words) {
    // Both flags stay set once any wrapper in a chain sets them.
    bool fromInput = false;
    bool movesFolder = false;
    std::size_t i = 0;
    while (i < words.size()) {
        std::string_view word = words[i].text;
        // Empty words and shell reserved words in front are passed over, so "if sudo ls" and "!
        // env ls" still reach ls.
        if (word.empty() ||
            isOneOf(word, {"!", "{", "do", "then", "else", "elif", "if", "while", "until"})) {
            ++i;
            continue;
        }
        // The last path component is compared, so /usr/bin/sudo counts as sudo.
        const std::string name = shelltext::lastPathComponent(word);
        const WrapperSyntax* wrapper = wrapperSyntax(name);
        // Not a wrapper: this word is the program, and every word after it is one of its
        // arguments.
        if (!wrapper)
            return {
                name,
                std::vector<Word>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()),
                fromInput, movesFolder};
        fromInput = fromInput || name == "xargs";
        for (++i; i < words.size(); ++i) {
            std::string_view option = words[i].text;
            // "--" ends the wrapper's options and is skipped itself.
            if (option == "--") {
                ++i;
                break;
            }
            // env's lone "-" (start with an empty environment) is passed over like an option.
            if (name == "env" && option == "-") continue;
            // A word shorter than two characters or not starting with "-" ends the options: it is
            // the next program or operand.
            if (option.size() < 2 || option.front() != '-') break;
            movesFolder = movesFolder || optionMovesFolder(name, option);
            // env -S splits a text into a command: read it as env printing, which asks.
            if (name == "env" && (options::clusterSets(option, "S", "uC") ||
                                  options::abbreviates(option, {"--split-string"})))
                return {"env", {}, fromInput, movesFolder};
            if (option.starts_with("--")) {
                // A value-taking long with no "=" uses up the next word, so "sudo --user root ls"
                // skips "root".
                if (option.find('=') == std::string_view::npos &&
                    abbreviatesAny(option, wrapper->valueLongs))
                    ++i;
                continue;
            }
            // Only the first value letter in a cluster counts; "-un root" skips "root", while in
            // "-uroot" the value is joined.
            for (std::size_t j = 1; j < option.size(); ++j)
                if (wrapper->valueLetters.find(option[j]) != std::string_view::npos) {
                    if (j + 1 == option.size()) ++i;
                    break;
                }
        }
        // env's NAME=VALUE words come before its program. With none left, env prints the
        // environment and is the program itself.
        if (name == "env") {
            while (i < words.size() && shelltext::looksLikeAssignment(words[i].text)) ++i;
            if (i >= words.size()) return {"env", {}, fromInput, movesFolder};
        }
        // This may move i past the end; the loop condition then stops.
        i += wrapper->operands;
    }
    // The words ran out inside wrappers (a bare "sudo", or "timeout 5"): the run has an empty name
    // and no arguments.
    return {};
}

std::optional<std::string> nestedCommand(const ProgramRun& run) {
    // Shells are matched exactly on the name programRun took from the last path component.
    if (isOneOf(run.name, {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "fish"}))
        return shellCommand(run.arguments);
    if (isOneOf(run.name, {"su", "runuser"})) return suCommand(run.arguments);
    if (run.name == "ssh") return sshCommand(run.arguments);
    // eval runs its arguments joined by spaces as one command line.
    if (run.name == "eval") return joined(run.arguments.begin(), run.arguments.end());
    return std::nullopt;
}

}  // namespace quorvel::secretreaders
