#include "core/assistant/agent/SecretReaders.h"

#include <algorithm>
#include <cctype>

#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel::secretreaders {

namespace {

using options::isOneOf;
namespace paths = credentialpaths;

// How a program's options take values, so that its file operands can be told apart.
struct Syntax {
    std::string_view valueLetters{};
    std::vector<std::string_view> valueLongs{};
    // The first operand is a pattern or script, not a file, unless an option gives that.
    bool scriptFirst = false;
    std::string_view scriptLetters{};
    std::vector<std::string_view> scriptLongs{};
};

bool isGrep(std::string_view name) {
    return isOneOf(
        name, {"grep", "egrep", "fgrep", "zgrep", "zegrep", "zfgrep", "xzgrep", "bzgrep", "rgrep"});
}

// Programs that print, compare or copy what files hold, with their option syntax.
const Syntax* readerSyntax(std::string_view name) {
    static const Syntax grep{
        "efmABCdD",
        {"--regexp", "--file", "--max-count", "--after-context", "--before-context", "--context",
         "--directories", "--devices", "--include", "--exclude", "--exclude-dir", "--exclude-from",
         "--label", "--binary-files", "--group-separator"},
        true,
        "ef",
        {"--regexp", "--file"}};
    static const Syntax sed{
        "efl", {"--expression", "--file", "--line-length"}, true, "ef", {"--expression", "--file"}};
    static const Syntax awk{
        "fvF", {"--file", "--assign", "--field-separator"}, true, "f", {"--file"}};
    struct Entry {
        std::vector<std::string_view> names;
        Syntax syntax;
    };
    static const std::vector<Entry> table = {
        {{"cat", "tac", "rev", "less", "more", "zcat", "bzcat", "xzcat", "zstdcat", "zless",
          "zmore", "wc", "comm", "unexpand", "expand"},
         {}},
        {{"head"}, {"nc", {"--lines", "--bytes"}}},
        {{"tail"}, {"ncs", {"--lines", "--bytes", "--sleep-interval", "--pid"}}},
        {{"base64", "base32", "basenc"}, {"w", {"--wrap"}}},
        {{"nl"}, {"bdfhilnsvw", {}}},
        {{"fold", "fmt"}, {"pw", {"--width", "--prefix"}}},
        {{"paste"}, {"d", {"--delimiters"}}},
        {{"join"}, {"12eijot", {}}},
        {{"cmp"}, {"in", {"--ignore-initial", "--bytes"}}},
        {{"diff"},
         {"CDFILSUWxX",
          {"--label", "--exclude", "--exclude-from", "--ignore-matching-lines", "--starting-file",
           "--width", "--tabsize", "--show-function-line"}}},
        {{"column"}, {"csoNRHW", {}}},
        {{"cut"},
         {"bcdf", {"--bytes", "--characters", "--delimiter", "--fields", "--output-delimiter"}}},
        {{"sort"},
         {"kotST",
          {"--key", "--output", "--field-separator", "--buffer-size", "--temporary-directory",
           "--parallel", "--batch-size"}}},
        {{"uniq"}, {"fsw", {"--skip-fields", "--skip-chars", "--check-chars"}}},
        {{"od"}, {"AjNStw", {}}},
        {{"xxd"}, {"cglos", {}}},
        {{"hexdump", "hd"}, {"efns", {}}},
        {{"strings"}, {"nte", {}}},
        {{"cp"}, {"tS", {"--target-directory", "--suffix"}}},
        {{"scp"}, {"cFiJloPS", {}}},
        {{"rsync"}, {"eBfTM", {}}},
        {{"tar", "bsdtar"}, {"bfgKLNVX", {"--file", "--exclude", "--blocking-factor"}}},
        {{"zip"}, {"bntxi", {}, true, "", {}}},
    };
    if (isGrep(name)) return &grep;
    if (name == "sed") return &sed;
    if (isOneOf(name, {"awk", "gawk", "mawk", "nawk"})) return &awk;
    for (const auto& entry : table)
        if (isAmong(name, entry.names)) return &entry.syntax;
    return nullptr;
}

// tar's first word may be its options without a hyphen ("tar czf out.tgz dir").
std::vector<Word> argumentsAsOptions(const ProgramRun& run) {
    auto arguments = run.arguments;
    if (isOneOf(run.name, {"tar", "bsdtar"}) && !arguments.empty()) {
        auto& first = arguments.front().plain;
        if (!first.empty() && std::all_of(first.begin(), first.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) != 0;
            }))
            first = std::string("-").append(first);
    }
    return arguments;
}

// The words that a program takes as operands: not options, not their values, not the
// pattern or script that comes first.
std::vector<Word> operands(const std::vector<Word>& arguments, const Syntax& syntax) {
    std::vector<Word> result;
    bool scriptGiven = false;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view word = arguments[i].plain;
        if (optionsEnd || word.size() < 2 || word.front() != '-') {
            result.push_back(arguments[i]);
            continue;
        }
        if (word == "--") {
            optionsEnd = true;
            continue;
        }
        if (word.starts_with("--")) {
            if (abbreviatesAny(word, syntax.scriptLongs)) scriptGiven = true;
            if (word.find('=') == std::string_view::npos && abbreviatesAny(word, syntax.valueLongs))
                ++i;
            continue;
        }
        if (options::clusterSets(word, syntax.scriptLetters, syntax.valueLetters))
            scriptGiven = true;
        for (std::size_t j = 1; j < word.size(); ++j)
            if (syntax.valueLetters.find(word[j]) != std::string_view::npos) {
                if (j + 1 == word.size()) ++i;
                break;
            }
    }
    if (syntax.scriptFirst && !scriptGiven && !result.empty()) result.erase(result.begin());
    return result;
}

bool isRelative(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$';
}

// The folders tar moves to (-C dir, --directory=dir) before it reads what follows.
std::vector<Word> tarFolders(const std::vector<Word>& arguments) {
    std::vector<Word> folders;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i].plain;
        const Word* next = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
        if (options::abbreviates(word, {"--directory"})) {
            auto equals = word.find('=');
            if (equals != std::string::npos)
                folders.push_back({arguments[i].raw, word.substr(equals + 1)});
            else if (next)
                folders.push_back(*next);
        } else if (options::isShortCluster(word) && !word.starts_with("--")) {
            auto at = word.find('C');
            if (at == std::string::npos) continue;
            if (at + 1 < word.size())
                folders.push_back({arguments[i].raw, word.substr(at + 1)});
            else if (next)
                folders.push_back(*next);
        }
    }
    return folders;
}

// The operands that name files the program reads; for tar also the folders it moves to,
// and what it reads there.
std::vector<Word> fileOperands(const ProgramRun& run, const Syntax& syntax) {
    const auto arguments = argumentsAsOptions(run);
    auto result = operands(arguments, syntax);
    if (!isOneOf(run.name, {"tar", "bsdtar"})) return result;
    const auto named = result;
    for (const auto& folder : tarFolders(arguments)) {
        result.push_back(folder);
        for (const auto& operand : named)
            if (isRelative(operand.plain))
                result.push_back({operand.raw, folder.plain + "/" + operand.plain});
    }
    return result;
}

// A file operand whose name is known only when the command runs.
bool isComputedOperand(const Word& word, const paths::WorkingFolder& folder,
                       std::string_view commandText) {
    return paths::isComputed(word.raw, commandText) || (folder.computed && isRelative(word.plain));
}

bool hasWord(const ProgramRun& run, std::initializer_list<std::string_view> words) {
    return std::any_of(run.arguments.begin(), run.arguments.end(),
                       [&](const Word& w) { return isOneOf(w.plain, words); });
}

// A boolean flag set as "--raw" or "--raw=true" (any value Go's flag parser reads as true).
bool setsFlag(const ProgramRun& run, std::string_view flag) {
    return std::any_of(run.arguments.begin(), run.arguments.end(), [&](const Word& w) {
        std::string_view word = w.plain;
        if (word == flag) return true;
        if (!word.starts_with(flag) || word.size() == flag.size() || word[flag.size()] != '=')
            return false;
        return !isOneOf(word.substr(flag.size() + 1), {"false", "False", "FALSE", "f", "F", "0"});
    });
}

// grep -r, -R, -d recurse, --directories=recurse and the like.
bool grepRecurses(const std::vector<Word>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view word = arguments[i].plain;
        std::string_view next;
        if (i + 1 < arguments.size()) next = arguments[i + 1].plain;
        if (word == "--") break;
        if (word.starts_with("--")) {
            if (options::abbreviates(word, {"--recursive", "--dereference-recursive"})) return true;
            if (options::abbreviates(word, {"--directories"})) {
                auto equals = word.find('=');
                auto value = equals == std::string_view::npos ? next : word.substr(equals + 1);
                if (value == "recurse") return true;
            }
            continue;
        }
        if (!options::isShortCluster(word)) continue;
        for (std::size_t j = 1; j < word.size(); ++j) {
            const char c = word[j];
            if (c == 'r' || c == 'R') return true;
            if (c == 'd') {
                auto value = j + 1 < word.size() ? word.substr(j + 1) : next;
                if (value == "recurse") return true;
            }
            if (std::string_view("efmABCdD").find(c) != std::string_view::npos) break;
        }
    }
    return false;
}

bool recurses(const ProgramRun& run) {
    const auto& args = run.arguments;
    auto any = [&](auto test) { return std::any_of(args.begin(), args.end(), test); };
    if (run.name == "rgrep") return true;
    if (isGrep(run.name)) return grepRecurses(args);
    if (run.name == "diff")
        return any([](const Word& w) {
            return options::clusterSets(w.plain, "r", "CDFILSUWxX") ||
                   options::abbreviates(w.plain, {"--recursive"});
        });
    if (isOneOf(run.name, {"cp", "scp"}))
        return any([](const Word& w) {
            return options::clusterSets(w.plain, "rRa", "tScFiJloP") ||
                   options::abbreviates(w.plain, {"--recursive", "--archive"});
        });
    if (run.name == "zip")
        return any([](const Word& w) {
            return options::clusterSets(w.plain, "rR", "bntxi") ||
                   options::abbreviates(w.plain, {"--recurse-paths", "--recurse-patterns"});
        });
    if (isOneOf(run.name, {"gzip", "pigz", "zstd"}))
        return any([](const Word& w) {
            return options::clusterSets(w.plain, "r", "bSp") ||
                   options::abbreviates(w.plain, {"--recursive"});
        });
    // A link or a mount shows the tree under another name that no rule knows.
    return isOneOf(run.name,
                   {"rg", "ag", "ack", "ack-grep", "ugrep", "ug", "tar", "bsdtar", "rsync", "cpio",
                    "pax", "7z", "7za", "7zr", "ln", "link", "mount", "bindfs"});
}

bool treeOperandReachesSecrets(const Word& word, const paths::WorkingFolder& folder,
                               std::string_view commandText) {
    return paths::namesSecret(word.plain, folder.path) ||
           paths::holdsSecrets(word.plain, folder.path) ||
           isComputedOperand(word, folder, commandText);
}

// git's options before its command that take a value as the next word.
bool gitOptionTakesValue(std::string_view word) {
    return isOneOf(word, {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--config-env",
                          "--super-prefix", "--attr-source", "--list-cmds"});
}

// git log's options that show what the commits changed in the files, not just their names.
bool logShowsChanges(std::string_view word) {
    if (word.starts_with("--"))
        return options::abbreviates(
            word, {"--patch", "--patch-with-stat", "--patch-with-raw", "--unified", "--word-diff",
                   "--word-diff-regex", "--color-words", "--cc", "--text", "--binary",
                   "--function-context"});
    return options::clusterSets(word, "puLcW", "UGSOL") || options::clusterHasAny(word, "U");
}

// The git command that reads what files hold, past git's own options (-C moves the folder it
// works in); none for any other.
struct GitReading {
    paths::WorkingFolder folder;
    std::size_t command = 0;  // index of the command word
    std::vector<Word> trees;  // --git-dir and --work-tree values
};
std::optional<GitReading> gitReading(const ProgramRun& run, const paths::WorkingFolder& from,
                                     std::string_view commandText) {
    if (run.name != "git") return std::nullopt;
    GitReading reading{from, 0, {}};
    const auto& args = run.arguments;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i].plain;
        const Word* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (word == "-C" && value) {
            reading.folder = paths::isComputed(value->raw, commandText)
                                 ? paths::WorkingFolder{std::nullopt, true}
                                 : paths::changedFolder(value->plain, reading.folder);
            ++i;
            continue;
        }
        for (std::string_view tree : {"--git-dir", "--work-tree"}) {
            if (word == tree && value) reading.trees.push_back(*value);
            if (word.starts_with(std::string(tree) + "="))
                reading.trees.push_back({args[i].raw, word.substr(tree.size() + 1)});
        }
        if (gitOptionTakesValue(word)) {
            ++i;
            continue;
        }
        if (!word.starts_with("-")) break;
    }
    if (i >= args.size()) return std::nullopt;
    const std::string& command = args[i].plain;
    const bool showsChanges =
        isOneOf(command, {"log", "whatchanged"}) &&
        std::any_of(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end(),
                    [](const Word& w) { return logShowsChanges(w.plain); });
    if (!showsChanges && !isOneOf(command, {"grep", "diff", "show", "archive", "cat-file",
                                            "format-patch", "bundle"}))
        return std::nullopt;
    reading.command = i;
    return reading;
}

// git grep, diff, show, log … read what the repository's files hold, and with --no-index
// the folders they are given, with everything under them.
bool gitReadsTree(const ProgramRun& run, const paths::WorkingFolder& from,
                  std::string_view commandText) {
    auto reading = gitReading(run, from, commandText);
    if (!reading) return false;
    const auto& args = run.arguments;
    std::vector<Word> trees = std::move(reading->trees);
    trees.push_back({".", "."});
    const bool noIndex =
        std::any_of(args.begin() + static_cast<std::ptrdiff_t>(reading->command), args.end(),
                    [](const Word& w) { return w.plain == "--no-index"; });
    if (noIndex)
        for (std::size_t i = reading->command + 1; i < args.size(); ++i)
            if (!args[i].plain.starts_with("-")) trees.push_back(args[i]);
    return std::any_of(trees.begin(), trees.end(), [&](const Word& word) {
        return treeOperandReachesSecrets(word, reading->folder, commandText);
    });
}

// find with -exec and the like reads the files under its starting points.
bool findReadsTree(const ProgramRun& run, const paths::WorkingFolder& folder,
                   std::string_view commandText) {
    if (!hasWord(run, {"-exec", "-execdir", "-ok", "-okdir"})) return false;
    const auto& args = run.arguments;
    std::size_t i = 0;
    while (i < args.size() &&
           (isOneOf(args[i].plain, {"-H", "-L", "-P", "-D"}) || args[i].plain.starts_with("-O")))
        i += args[i].plain == "-D" ? 2 : 1;
    bool anyStart = false;
    for (; i < args.size(); ++i) {
        std::string_view word = args[i].plain;
        if (word.empty() || word.front() == '-' || word.front() == '!' || word.front() == ',')
            break;
        anyStart = true;
        if (treeOperandReachesSecrets(args[i], folder, commandText)) return true;
    }
    return !anyStart && treeOperandReachesSecrets({".", "."}, folder, commandText);
}

// jq's env builtin and $ENV, which hold the whole environment; ".env" is a field.
bool jqReadsEnvironment(std::string_view filter) {
    if (filter.find("$ENV") != std::string_view::npos) return true;
    auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    for (auto at = filter.find("env"); at != std::string_view::npos;
         at = filter.find("env", at + 1)) {
        const char before = at > 0 ? filter[at - 1] : ' ';
        const char after = at + 3 < filter.size() ? filter[at + 3] : ' ';
        if (!isNameChar(before) && before != '.' && before != '$' && before != '"' &&
            !isNameChar(after) && after != '"' && after != ':')
            return true;
    }
    return false;
}

// ps shows the environment with BSD "e" (ps e, ps auxe), macOS -E, or a format that asks.
bool psShowsEnvironment(const std::vector<Word>& arguments) {
    bool value = false;
    bool formatValue = false;
    for (const auto& argument : arguments) {
        std::string_view word = argument.plain;
        const bool mentionsEnvironment = word.find("env") != std::string_view::npos;
        if (value) {
            value = false;
            if (formatValue && mentionsEnvironment) return true;
            continue;
        }
        if (word.starts_with("--")) {
            const bool format = options::abbreviates(word, {"--format"});
            if (word.find('=') != std::string_view::npos) {
                if (format && mentionsEnvironment) return true;
            } else if (options::abbreviates(
                           word, {"--format", "--pid", "--ppid", "--user", "--User", "--group",
                                  "--Group", "--sid", "--tty", "--cols", "--columns", "--width",
                                  "--rows", "--lines", "--sort", "--quick-pid"})) {
                value = true;
                formatValue = format;
            }
            continue;
        }
        const bool bsd = !word.starts_with("-");
        std::string_view letters = bsd ? word : word.substr(1);
        std::string_view takesValue = bsd ? "OoptUk" : "oOpqstuUgGCk";
        for (std::size_t j = 0; j < letters.size(); ++j) {
            const char c = letters[j];
            if ((bsd && c == 'e') || (!bsd && c == 'E')) return true;
            if (takesValue.find(c) == std::string_view::npos) continue;
            const bool format = c == 'o' || c == 'O';
            if (j + 1 == letters.size()) {
                value = true;
                formatValue = format;
            } else if (format && mentionsEnvironment) {
                return true;
            }
            break;
        }
    }
    return false;
}

}  // namespace

bool readsNoContents(const ProgramRun& run) {
    const auto& args = run.arguments;
    if (run.name == "find")
        return std::none_of(args.begin(), args.end(), [](const Word& w) {
            return readonly::isFindAction(w.plain) || w.plain.starts_with("-files0");
        });
    if (run.name == "du")
        return std::none_of(args.begin(), args.end(),
                            [](const Word& w) { return w.plain.starts_with("--files0"); });
    return isOneOf(run.name, {"ls",      "stat",  "test",     "[",        "chmod",    "chown",
                              "chgrp",   "mkdir", "touch",    "realpath", "readlink", "basename",
                              "dirname", "namei", "lsattr",   "getfacl",  "lsblk",    "blkid",
                              "findmnt", "df",    "smartctl", "udevadm"});
}

// kubectl get of a secret in any output but the table (-o yaml, -o json, -o jsonpath=…),
// which holds its data.
bool kubectlPrintsSecret(const ProgramRun& run) {
    const auto& args = run.arguments;
    auto isSecret = [](std::string_view word) {
        std::string lower(word);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (std::size_t from = 0; from <= lower.size();) {
            auto end = std::min(lower.find(',', from), lower.size());
            std::string_view resource = std::string_view(lower).substr(from, end - from);
            resource = resource.substr(0, resource.find_first_of("/."));
            if (resource == "secret" || resource == "secrets") return true;
            from = end + 1;
        }
        return false;
    };
    bool get = false;
    bool secret = false;
    bool shown = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i].plain;
        std::optional<std::string_view> output;
        if (word == "-o" || word == "--output") {
            if (i + 1 < args.size()) output = args[++i].plain;
        } else if (word.starts_with("-o") && !word.starts_with("--")) {
            output = word.substr(word[2] == '=' ? 3 : 2);
        } else if (word.starts_with("--output=")) {
            output = word.substr(9);
        } else if (word.starts_with("--template") || word.starts_with("--go-template")) {
            shown = true;
        } else if (word == "get") {
            get = true;
        } else if (!word.starts_with("-") && isSecret(word)) {
            secret = true;
        }
        if (output && !isOneOf(*output, {"wide", "name"})) shown = true;
    }
    return get && secret && shown;
}

bool printsStoredSecret(const ProgramRun& run) {
    if (run.name == "kubectl")
        return (hasWord(run, {"view"}) && (setsFlag(run, "--raw") || setsFlag(run, "--flatten"))) ||
               kubectlPrintsSecret(run);
    if (run.name == "secret-tool") return hasWord(run, {"lookup", "search"});
    if (run.name == "gpg" || run.name == "gpg2")
        return std::any_of(run.arguments.begin(), run.arguments.end(), [](const Word& w) {
            return options::abbreviates(w.plain,
                                        {"--export-secret-keys", "--export-secret-subkeys"}) &&
                   options::longName(w.plain).size() > std::string_view("--export").size();
        });
    if (run.name == "git")
        return hasWord(run, {"credential", "credential-store", "credential-cache"});
    if (run.name == "gh") return hasWord(run, {"token"});
    if (run.name == "gcloud")
        return hasWord(run, {"print-access-token", "print-identity-token", "print-refresh-token"});
    if (run.name == "aws") return hasWord(run, {"export-credentials"}) || hasWord(run, {"get"});
    if (run.name == "az") return hasWord(run, {"get-access-token"});
    return run.name.starts_with("docker-credential-") || run.name == "pass";
}

bool printsEnvironment(const ProgramRun& run) {
    const auto& args = run.arguments;
    auto isOption = [](const Word& w) { return w.plain.starts_with("-"); };
    auto clusterHas = [&](std::string_view letters) {
        return std::any_of(args.begin(), args.end(),
                           [&](const Word& w) { return options::clusterHasAny(w.plain, letters); });
    };
    // env reaches here as a program only when it runs nothing else.
    if (isOneOf(run.name, {"env", "printenv"})) return true;
    if (run.name == "set") return args.empty();
    if (isOneOf(run.name, {"declare", "typeset"}))
        return clusterHas("p") ||
               (std::all_of(args.begin(), args.end(), isOption) && !clusterHas("fF"));
    if (isOneOf(run.name, {"export", "readonly"}))
        return std::all_of(args.begin(), args.end(), isOption) && !clusterHas("fn");
    if (run.name == "ps") return psShowsEnvironment(args);
    if (run.name == "envsubst") return true;
    auto anyArgument = [&](auto test) {
        return std::any_of(args.begin(), args.end(), [&](const Word& w) { return test(w.plain); });
    };
    auto mentions = [](std::string_view text, std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return text.find(name) != std::string_view::npos;
        });
    };
    if (isOneOf(run.name, {"awk", "gawk", "mawk", "nawk", "busybox"}))
        return anyArgument([&](std::string_view w) { return mentions(w, {"ENVIRON"}); });
    if (isOneOf(run.name, {"jq", "gojq", "yq", "jaq"}))
        return anyArgument([&](std::string_view w) { return jqReadsEnvironment(w); });
    // Interpreters given a program inline.
    if (isOneOf(run.name, {"perl", "python", "python2", "python3", "ruby", "node", "nodejs", "php",
                           "lua", "tclsh"}))
        return anyArgument([&](std::string_view w) {
            return mentions(w, {"ENV", "environ", "getenv", "env["});
        });
    return false;
}

bool runsElsewhere(const ProgramRun& run) {
    if (run.name == "ssh") return true;
    if (!isOneOf(run.name, {"su", "runuser"})) return false;
    return std::any_of(run.arguments.begin(), run.arguments.end(), [](const Word& w) {
        return w.plain == "-" || options::clusterSets(w.plain, "l", "cgGsw") ||
               options::abbreviates(w.plain, {"--login"});
    });
}

bool readsTrees(const ProgramRun& run) {
    if (run.name == "find") return hasWord(run, {"-exec", "-execdir", "-ok", "-okdir"});
    return recurses(run) || gitReading(run, {}, "").has_value();
}

namespace {

// The folders a recursive reader other than find and git reads; searched without one, the
// searchers read the one they run in.
std::vector<Word> treeOperands(const ProgramRun& run) {
    static const Syntax anyWord{};
    const Syntax* syntax = readerSyntax(run.name);
    auto words = fileOperands(run, syntax ? *syntax : anyWord);
    if (words.empty() &&
        (isGrep(run.name) || isOneOf(run.name, {"rg", "ag", "ack", "ugrep", "ug"})))
        words.push_back({".", "."});
    return words;
}

}  // namespace

bool readsTreeOfSecrets(const ProgramRun& run, const paths::WorkingFolder& folder,
                        std::string_view commandText) {
    if (run.name == "find") return findReadsTree(run, folder, commandText);
    if (run.name == "git") return gitReadsTree(run, folder, commandText);
    if (!recurses(run)) return false;
    const auto words = treeOperands(run);
    return std::any_of(words.begin(), words.end(), [&](const Word& word) {
        return treeOperandReachesSecrets(word, folder, commandText);
    });
}

bool readsTreeOfItsFolder(const ProgramRun& run) {
    if (run.name == "git") return gitReading(run, {}, "").has_value();
    if (run.name == "find") {
        if (!readsTrees(run)) return false;
        const auto& args = run.arguments;
        auto start = std::find_if(args.begin(), args.end(), [](const Word& w) {
            return !isOneOf(w.plain, {"-H", "-L", "-P"}) && !w.plain.starts_with("-O");
        });
        return start == args.end() || start->plain.starts_with("-") ||
               start->plain.starts_with("!") || start->plain.starts_with("(");
    }
    if (!recurses(run)) return false;
    const auto words = treeOperands(run);
    return std::any_of(words.begin(), words.end(), [](const Word& w) { return w.raw == "."; });
}

bool readsComputedPath(const ProgramRun& run, const paths::WorkingFolder& folder,
                       std::string_view commandText) {
    if (run.name == "dd")
        return std::any_of(run.arguments.begin(), run.arguments.end(), [&](const Word& w) {
            return w.plain.starts_with("if=") && isComputedOperand(w, folder, commandText);
        });
    const Syntax* syntax = readerSyntax(run.name);
    if (!syntax) return false;
    if (run.operandsFromInput) return true;
    const auto words = fileOperands(run, *syntax);
    return std::any_of(words.begin(), words.end(), [&](const Word& word) {
        return isComputedOperand(word, folder, commandText);
    });
}

}  // namespace quorvel::secretreaders
