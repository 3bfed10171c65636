/*
 * Judges one program run for what it reads of secrets: which of its words name files it reads,
 * whether it reads whole folder trees, whether it prints a stored secret or the environment, and
 * whether a file it reads is named only when it runs. readWords turns the arguments into file
 * operands through the program table, or takes every word that is no option when the table cannot
 * read them. fileOperands adds tar's -C folders, recurses decides whether a tree is read, and
 * firstReached asks the secret policy about each tree, first by name, then by what lies under it,
 * then for a computed name. find and git take their own paths, since their starting points and
 * leading options are read by hand here. No state is kept between calls.
 */
#include "core/assistant/agent/SecretReaders.h"

#include <algorithm>
#include <cctype>

#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/ReadOnlyArguments.h"
#include "core/assistant/agent/SecretPolicy.h"

namespace quorvel::secretreaders {

namespace {

using options::isOneOf;
namespace paths = credentialpaths;

bool isGrep(std::string_view name) {
    return isOneOf(
        name, {"grep", "egrep", "fgrep", "zgrep", "zegrep", "zfgrep", "xzgrep", "bzgrep", "rgrep"});
}

// Programs that print, compare or copy what files hold.
bool showsContents(std::string_view name) {
    // Only the programs listed here are checked by readsComputedPath (dd aside); a computed
    // operand of any other program makes nothing wait there.
    return isGrep(name) ||
           isOneOf(name, {"sed",   "awk",    "gawk",   "mawk",    "nawk",     "cat",     "tac",
                          "rev",   "less",   "more",   "zcat",    "bzcat",    "xzcat",   "zstdcat",
                          "zless", "zmore",  "wc",     "comm",    "unexpand", "expand",  "head",
                          "tail",  "base64", "base32", "basenc",  "nl",       "fold",    "fmt",
                          "paste", "join",   "cmp",    "diff",    "column",   "cut",     "sort",
                          "uniq",  "od",     "xxd",    "hexdump", "hd",       "strings", "cp",
                          "scp",   "rsync",  "tar",    "bsdtar",  "zip"});
}

// A program's words as the program table reads them, and among them the operands that may
// name files it reads: not its script or pattern, nor zip's archive. When the table does not
// know a word, the words around it cannot be told apart: every word that is no option may be
// such an operand.
struct ReadWords {
    // When set, fileOperands and recurses use it; when empty, recurses counts the program as
    // reading trees, since an unknown word may be the one that makes it recurse.
    std::optional<ReadArguments> read;  // none: the table could not read every word
    std::vector<Word> operands;
};

// The words as the table reads them: as the program gets them.
const ArgumentWords& tableWords(const ProgramRun& run) { return run.arguments; }

ReadWords readWords(const ProgramRun& run) {
    ReadWords result;
    auto table = readByTable(run.name, tableWords(run));
    // Without a table reading, every word after "--", and every word that is not a hyphen followed
    // by at least one more character, is an operand: in "cat - f" both "-" and "f" are.
    if (!table) {
        bool onlyOperands = false;
        for (const auto& word : run.arguments) {
            if (!onlyOperands && word.text == "--") {
                onlyOperands = true;
                continue;
            }
            if (onlyOperands || word.text.size() < 2 || word.text.front() != '-')
                result.operands.push_back(word);
        }
        return result;
    }
    const auto& read = table->read;
    // If the table lists options that give the script and none of them is present, the first
    // operand is the script or pattern and is skipped: "sed s/a/b/ f" yields only "f", while "sed
    // -e s/a/b/ f" yields "f" from operand 0. zip's first operand is the archive it writes, so it
    // is skipped too.
    const auto& script = table->reading->scriptOptions;
    const bool scriptGiven = std::any_of(
        script.begin(), script.end(), [&](const std::string& option) { return read.has(option); });
    std::size_t first = (!script.empty() && !scriptGiven) || run.name == "zip" ? 1 : 0;
    for (std::size_t k = first; k < read.operandWords.size(); ++k)
        result.operands.push_back(run.arguments[read.operandWords[k]]);
    // Moved only after the loop, since `read` refers into the table reading the operands were
    // copied from.
    result.read = std::move(table->read);
    return result;
}

// A word starting with "~" or "$" is not relative, since the shell makes it something else; an
// empty word is not relative either.
bool isRelative(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.front() != '~' && path.front() != '$';
}

// The operands that name files the program reads; for tar also the folders it moves to
// (-C dir), and what it reads there.
std::vector<Word> fileOperands(const ProgramRun& run, const ReadWords& words) {
    auto result = words.operands;
    if (!isOneOf(run.name, {"tar", "bsdtar"}) || !words.read) return result;
    // A copy of the operands before any -C, so that each -C joins only those, never the names an
    // earlier -C produced.
    const auto named = result;
    for (const auto* use : words.read->uses({"--directory"})) {
        // A -C use the table read without a value is skipped.
        if (!use->value) continue;
        // Each -C folder is itself a tree to check, and every relative operand is checked under it
        // as well: "-C /etc" with operand "shadow" adds "/etc" and "/etc/shadow".
        Word folder = run.arguments[use->word];
        folder.text = *use->value;
        result.push_back(folder);
        for (auto operand : named)
            if (isRelative(operand.text)) {
                operand.text = folder.text + "/" + operand.text;
                result.push_back(std::move(operand));
            }
    }
    return result;
}

// A file operand whose name is known only when the command runs.
bool isComputedOperand(const Word& word, const paths::WorkingFolder& folder,
                       std::string_view commandText) {
    // A relative name counts as computed when the working folder itself is known only at run time.
    return paths::isComputed(word, commandText) || (folder.computed && isRelative(word.text));
}

bool hasWord(const ProgramRun& run, std::initializer_list<std::string_view> words) {
    return std::any_of(run.arguments.begin(), run.arguments.end(),
                       [&](const Word& w) { return isOneOf(w.text, words); });
}

// A boolean flag set as "--raw" or "--raw=true" (any value Go's flag parser reads as true).
bool setsFlag(const ProgramRun& run, std::string_view flag) {
    return std::any_of(run.arguments.begin(), run.arguments.end(), [&](const Word& w) {
        std::string_view word = w.text;
        // "--raw" and "--raw=yes" count; "--raw=0", "--raw=False" and "--rawest" do not.
        if (word == flag) return true;
        if (!word.starts_with(flag) || word.size() == flag.size() || word[flag.size()] != '=')
            return false;
        return !isOneOf(word.substr(flag.size() + 1), {"false", "False", "FALSE", "f", "F", "0"});
    });
}

// Whether the program reads whole folder trees; a word the table does not know, or a value the
// command works out when it runs, may be the one that makes it.
bool recurses(const ProgramRun& run, const ReadWords& words, std::string_view commandText = {}) {
    // A link or a mount shows the tree under another name that no rule knows.
    if (isOneOf(run.name,
                {"rgrep", "rg", "ag", "ack", "ack-grep", "ugrep", "ug", "tar", "bsdtar", "rsync",
                 "cpio", "pax", "7z", "7za", "7zr", "ln", "link", "mount", "bindfs"}))
        return true;
    // grep and its variants are judged by their recursion options below; the other programs listed
    // here by -r, -R or --archive; every other program never reads trees.
    const bool grep = isGrep(run.name);
    if (!grep && !isOneOf(run.name, {"diff", "cp", "scp", "zip", "gzip", "pigz", "zstd"}))
        return false;
    if (!words.read) return true;
    const auto& read = *words.read;
    // grep recurses with --recursive, --dereference-recursive, or a --directories value of
    // "recurse" or one computed at run time, since that value may turn out to be "recurse".
    if (grep) {
        const auto actions = read.uses({"--directories"});
        return read.has("--recursive") || read.has("--dereference-recursive") ||
               std::any_of(actions.begin(), actions.end(), [&](const auto* use) {
                   return use->value == "recurse" ||
                          paths::isComputed(run.arguments[use->word], commandText);
               });
    }
    return read.has("-r") || read.has("-R") || read.has("--archive");
}

// Why a file operand whose name is known only when the command runs waits.
WaitReason computedOperand(const Word& word, const paths::WorkingFolder& folder,
                           std::string_view commandText) {
    // A computed word names itself as the reason; otherwise the cause is the folder, reported as
    // an unknown folder only when its path is not known at all.
    if (paths::isComputed(word, commandText))
        return WaitReason::of(WaitReason::Kind::computedName, word.raw);
    return WaitReason::of(
        folder.path ? WaitReason::Kind::computedName : WaitReason::Kind::unknownFolder, word.raw);
}

std::optional<WaitReason> treeOperandReachesSecrets(const Word& word,
                                                    const paths::WorkingFolder& folder,
                                                    std::string_view commandText) {
    // The order matters: a tree that is or lies in a secret place is reported with that rule first
    // ("/home/u/.ssh"), then a tree holding one below it ("/home"), and only then a name the shell
    // works out ("$DIR"), which no rule can judge.
    if (auto rule = secretpolicy::ruleNaming(word.text, folder.path))
        return WaitReason::secretName(word.raw, *rule);
    if (auto rule = secretpolicy::ruleBelow(word.text, folder.path))
        return WaitReason::secretTree(word.raw, *rule);
    if (isComputedOperand(word, folder, commandText))
        return computedOperand(word, folder, commandText);
    return std::nullopt;
}

std::optional<WaitReason> firstReached(const std::vector<Word>& trees,
                                       const paths::WorkingFolder& folder,
                                       std::string_view commandText) {
    // Trees are asked in order; the first one with a reason decides.
    for (const auto& tree : trees)
        if (auto reason = treeOperandReachesSecrets(tree, folder, commandText)) return reason;
    return std::nullopt;
}

// Whether a git command that shows history shows what the commits changed in the files, not
// just their names; a word the table does not know may be the one that makes it.
bool showsChanges(const std::optional<TableReading>& table) {
    // No table reading means an unknown word may ask for a patch, so changes count as shown.
    if (!table) return true;
    const auto& read = table->read;
    for (std::string_view option : {"--patch", "--patch-with-stat", "--patch-with-raw", "--unified",
                                    "--word-diff", "--word-diff-regex", "--color-words", "--cc",
                                    "--dd", "-c", "--text", "--binary", "--function-context", "-L"})
        if (read.has(option)) return true;
    return false;
}

// The git command that reads what files hold, past git's own options (-C moves the folder it
// works in); none for any other. An option of git's own that the table does not know leaves
// the folder unknown.
struct GitReading {
    // The folder git works in after its -C options; unknown and computed when the leading options
    // could not be read.
    paths::WorkingFolder folder;
    std::size_t command = 0;  // index of the command word
    std::vector<Word> trees;  // --git-dir and --work-tree values
};
std::optional<GitReading> gitReading(const ProgramRun& run, const paths::WorkingFolder& from,
                                     std::string_view commandText) {
    if (run.name != "git") return std::nullopt;
    const auto& args = run.arguments;
    const auto words = tableWords(run);
    const auto leading = readLeadingOptions("git", words);
    // Leading options that cannot be read make git count as reading its tree in an unknown folder,
    // whatever the command, so every later check waits on that folder.
    if (!leading) return GitReading{{std::nullopt, true}, 0, {}};
    GitReading reading{from, leading->subcommand, {}};
    // Each -C is applied to the folder the earlier ones left, so "git -C /etc -C ssh" works under
    // the second one; a computed -C makes the folder unknown from then on. --git-dir and
    // --work-tree values become trees of their own.
    for (const auto* use : leading->options.uses({"-C", "--git-dir", "--work-tree"})) {
        if (!use->value) continue;
        Word value = args[use->word];
        value.text = *use->value;
        if (use->name != "-C")
            reading.trees.push_back(value);
        else if (paths::isComputed(value, commandText))
            reading.folder = {std::nullopt, true};
        else
            reading.folder = paths::changedFolder(value.text, reading.folder);
    }
    // Only git's own options and no command word: nothing is read.
    if (reading.command >= args.size()) return std::nullopt;
    const std::string& command = args[reading.command].text;
    if (isOneOf(command, {"grep", "diff", "show", "archive", "cat-file", "format-patch", "bundle"}))
        return reading;
    // Commands that list history read file contents only when they show changes, as showsChanges
    // judges from the table.
    if (isOneOf(command, {"log", "whatchanged", "reflog", "stash"}) &&
        showsChanges(readByTable("git", words)))
        return reading;
    return std::nullopt;
}

// git grep, diff, show, log … read what the repository's files hold, and with --no-index
// the folders they are given, with everything under them.
std::optional<WaitReason> gitReadsTree(const ProgramRun& run, const paths::WorkingFolder& from,
                                       std::string_view commandText) {
    auto reading = gitReading(run, from, commandText);
    if (!reading) return std::nullopt;
    const auto& args = run.arguments;
    std::vector<Word> trees = std::move(reading->trees);
    // The repository in the working folder is always checked, after any --git-dir and --work-tree
    // trees.
    trees.push_back(Word::literal("."));
    // --no-index is looked for only from the command word on; with it, every later word not
    // starting with "-" is a tree too: "git diff --no-index a /etc" adds "a" and "/etc".
    const bool noIndex =
        std::any_of(args.begin() + static_cast<std::ptrdiff_t>(reading->command), args.end(),
                    [](const Word& w) { return w.text == "--no-index"; });
    if (noIndex)
        for (std::size_t i = reading->command + 1; i < args.size(); ++i)
            if (!args[i].text.starts_with("-")) trees.push_back(args[i]);
    return firstReached(trees, reading->folder, commandText);
}

// find with -exec and the like reads the files under its starting points.
std::optional<WaitReason> findReadsTree(const ProgramRun& run, const paths::WorkingFolder& folder,
                                        std::string_view commandText) {
    // Without one of these primaries find prints names only, which this check leaves alone.
    if (!hasWord(run, {"-exec", "-execdir", "-ok", "-okdir"})) return std::nullopt;
    const auto& args = run.arguments;
    std::size_t i = 0;
    // Leading -H, -L, -P and -O… options are skipped; -D takes a value, so "find -D tree /etc
    // -exec …" starts its scan at "/etc".
    while (i < args.size() &&
           (isOneOf(args[i].text, {"-H", "-L", "-P", "-D"}) || args[i].text.starts_with("-O")))
        i += args[i].text == "-D" ? 2 : 1;
    bool anyStart = false;
    for (; i < args.size(); ++i) {
        std::string_view word = args[i].text;
        // Starting points end at the first word beginning with "-", "!" or ",", where the
        // expression begins.
        if (word.empty() || word.front() == '-' || word.front() == '!' || word.front() == ',')
            break;
        anyStart = true;
        if (auto reason = treeOperandReachesSecrets(args[i], folder, commandText)) return reason;
    }
    // With no starting point find searches ".", which is checked as such.
    if (anyStart) return std::nullopt;
    return treeOperandReachesSecrets(Word::literal("."), folder, commandText);
}

// jq's env builtin and $ENV, which hold the whole environment; ".env" is a field.
bool jqReadsEnvironment(std::string_view filter) {
    // "$ENV" anywhere counts; a bare "env" counts only when it is not part of a longer name, a
    // field (".env"), a variable ("$env") or a key ("\"env\"", "env:"): "env.HOME" counts, ".env",
    // "environment" and "{env: 1}" do not.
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
    // `value` marks that the next word is an option's value; `formatValue` that this value is an
    // output format, which shows the environment when it mentions "env".
    bool value = false;
    bool formatValue = false;
    for (const auto& argument : arguments) {
        std::string_view word = argument.text;
        const bool mentionsEnvironment = word.find("env") != std::string_view::npos;
        if (value) {
            value = false;
            if (formatValue && mentionsEnvironment) return true;
            continue;
        }
        // A long format option with "=" is judged on the spot ("--format=pid,environ"); a long
        // option taking a value without "=" marks the next word as its value.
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
        // A word without a hyphen is read as BSD letters, where "e" shows the environment; after a
        // hyphen "E" does.
        const bool bsd = !word.starts_with("-");
        std::string_view letters = bsd ? word : word.substr(1);
        std::string_view takesValue = bsd ? "OoptUk" : "oOpqstuUgGCk";
        for (std::size_t j = 0; j < letters.size(); ++j) {
            const char c = letters[j];
            if ((bsd && c == 'e') || (!bsd && c == 'E')) return true;
            // The first letter that takes a value ends the scan: the rest of the word is that
            // value ("-oenviron" counts through "o"), or, when the letter is last, the next word
            // is ("-o pid,environ").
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

// None when the table cannot read the words. `listedBy` keeps the name of the first option that
// opens something other than a file, and each option with a value adds its word index and value to
// `files`.
std::optional<NamedFiles> namedFiles(const ProgramRun& run) {
    using Opens = OptionRule::Opens;
    const auto table = readByTable(run.name, tableWords(run));
    if (!table) return std::nullopt;
    NamedFiles named;
    for (const auto& option : table->read.options) {
        if (option.opens == Opens::nothing) continue;
        if (option.opens != Opens::file && !named.listedBy) named.listedBy = option.name;
        if (option.value) named.files.push_back({option.word, *option.value});
    }
    return named;
}

bool readsNoContents(const ProgramRun& run) {
    const auto& args = run.arguments;
    // find reads no contents unless an action primary or a -files0… option is present; du unless a
    // --files0… option is.
    if (run.name == "find")
        return std::none_of(args.begin(), args.end(), [](const Word& w) {
            return readonly::isFindAction(w.text) || w.text.starts_with("-files0");
        });
    if (run.name == "du")
        return std::none_of(args.begin(), args.end(),
                            [](const Word& w) { return w.text.starts_with("--files0"); });
    return isOneOf(run.name, {"ls",      "stat",  "test",     "[",        "chmod",    "chown",
                              "chgrp",   "mkdir", "touch",    "realpath", "readlink", "basename",
                              "dirname", "namei", "lsattr",   "getfacl",  "lsblk",    "blkid",
                              "findmnt", "df",    "smartctl", "udevadm"});
}

// kubectl get of a secret in any output but the table (-o yaml, -o json, -o jsonpath=…),
// which holds its data.
bool kubectlPrintsSecret(const ProgramRun& run) {
    const auto& args = run.arguments;
    // Lowercases the word and takes each comma-separated resource up to its first "/" or ".":
    // "Secret/db", "secrets.v1" and "pods,secrets" all name secrets.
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
        std::string_view word = args[i].text;
        std::optional<std::string_view> output;
        // The output may come as "-o yaml", "-oyaml", "-o=yaml" or "--output=json"; any value but
        // "wide" or "name" shows the data, and a template option always does.
        if (word == "-o" || word == "--output") {
            if (i + 1 < args.size()) output = args[++i].text;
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
    // All three must hold: "kubectl get secrets" alone prints the table, without the data.
    return get && secret && shown;
}

bool printsStoredSecret(const ProgramRun& run) {
    // kubectl config view with --raw or --flatten, or a get of secrets that shows their data.
    if (run.name == "kubectl")
        return (hasWord(run, {"view"}) && (setsFlag(run, "--raw") || setsFlag(run, "--flatten"))) ||
               kubectlPrintsSecret(run);
    if (run.name == "secret-tool") return hasWord(run, {"lookup", "search"});
    if (run.name == "gpg" || run.name == "gpg2")
        return std::any_of(run.arguments.begin(), run.arguments.end(), [](const Word& w) {
            // An abbreviation of one of the export-secret options counts only when it is longer
            // than "--export", which alone would be the public export: "--export-secret" counts,
            // "--export" does not.
            return options::abbreviates(w.text,
                                        {"--export-secret-keys", "--export-secret-subkeys"}) &&
                   options::longName(w.text).size() > std::string_view("--export").size();
        });
    if (run.name == "git")
        return hasWord(run, {"credential", "credential-store", "credential-cache"});
    if (run.name == "gh") return hasWord(run, {"token"});
    if (run.name == "gcloud")
        return hasWord(run, {"print-access-token", "print-identity-token", "print-refresh-token"});
    if (run.name == "aws") return hasWord(run, {"export-credentials"}) || hasWord(run, {"get"});
    if (run.name == "az") return hasWord(run, {"get-access-token"});
    // Any program named after a docker credential helper, and pass, print what they store.
    return run.name.starts_with("docker-credential-") || run.name == "pass";
}

bool printsEnvironment(const ProgramRun& run) {
    const auto& args = run.arguments;
    auto isOption = [](const Word& w) { return w.text.starts_with("-"); };
    auto clusterHas = [&](std::string_view letters) {
        return std::any_of(args.begin(), args.end(),
                           [&](const Word& w) { return options::clusterHasAny(w.text, letters); });
    };
    // env reaches here as a program only when it runs nothing else.
    if (isOneOf(run.name, {"env", "printenv"})) return true;
    // set prints every variable only when it has no arguments.
    if (run.name == "set") return args.empty();
    // declare and typeset print variables with -p, or with nothing but options when none of them
    // asks for functions (f or F); "declare" alone counts, since all_of over no words holds.
    if (isOneOf(run.name, {"declare", "typeset"}))
        return clusterHas("p") ||
               (std::all_of(args.begin(), args.end(), isOption) && !clusterHas("fF"));
    if (isOneOf(run.name, {"export", "readonly"}))
        return std::all_of(args.begin(), args.end(), isOption) && !clusterHas("fn");
    if (run.name == "ps") return psShowsEnvironment(args);
    if (run.name == "envsubst") return true;
    auto anyArgument = [&](auto test) {
        return std::any_of(args.begin(), args.end(), [&](const Word& w) { return test(w.text); });
    };
    auto mentions = [](std::string_view text, std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
            return text.find(name) != std::string_view::npos;
        });
    };
    // busybox is listed with the awk programs; any word mentioning ENVIRON counts.
    if (isOneOf(run.name, {"awk", "gawk", "mawk", "nawk", "busybox"}))
        return anyArgument([&](std::string_view w) { return mentions(w, {"ENVIRON"}); });
    if (isOneOf(run.name, {"jq", "gojq", "yq", "jaq"}))
        return anyArgument([&](std::string_view w) { return jqReadsEnvironment(w); });
    // Interpreters given a program inline.
    if (isOneOf(run.name, {"perl", "python", "python2", "python3", "ruby", "node", "nodejs", "php",
                           "lua", "tclsh"}))
        return anyArgument([&](std::string_view w) {
            // Plain substring checks over every word: "os.environ", "getenv(" and "$ENV{HOME}" all
            // count.
            return mentions(w, {"ENV", "environ", "getenv", "env["});
        });
    return false;
}

bool runsElsewhere(const ProgramRun& run) {
    if (run.name == "ssh") return true;
    // su and runuser count only when they start a login: "-", a cluster options::clusterSets
    // reports as setting "l", or an abbreviation of --login.
    if (!isOneOf(run.name, {"su", "runuser"})) return false;
    return std::any_of(run.arguments.begin(), run.arguments.end(), [](const Word& w) {
        return w.text == "-" || options::clusterSets(w.text, "l", "cgGsw") ||
               options::abbreviates(w.text, {"--login"});
    });
}

bool readsTrees(const ProgramRun& run) {
    // find counts only with an action that reads the files it finds; git is judged with no folder
    // and no command text, only for whether it reads at all.
    if (run.name == "find") return hasWord(run, {"-exec", "-execdir", "-ok", "-okdir"});
    return recurses(run, readWords(run)) || gitReading(run, {}, "").has_value();
}

namespace {

// The folders a recursive reader other than find and git reads; searched without one, the
// searchers read the one they run in.
std::vector<Word> treeOperands(const ProgramRun& run, const ReadWords& read) {
    auto words = fileOperands(run, read);
    // The searchers search the folder they run in when given no operand, so "." stands in for it.
    if (words.empty() &&
        (isGrep(run.name) || isOneOf(run.name, {"rg", "ag", "ack", "ugrep", "ug"})))
        words.push_back(Word::literal("."));
    return words;
}

}  // namespace

std::optional<WaitReason> readsTreeOfSecrets(const ProgramRun& run,
                                             const paths::WorkingFolder& folder,
                                             std::string_view commandText) {
    // find and git read their trees their own way; the other programs must first recurse.
    if (run.name == "find") return findReadsTree(run, folder, commandText);
    if (run.name == "git") return gitReadsTree(run, folder, commandText);
    const auto read = readWords(run);
    if (!recurses(run, read, commandText)) return std::nullopt;
    return firstReached(treeOperands(run, read), folder, commandText);
}

bool readsTreeOfItsFolder(const ProgramRun& run) {
    // Every reading git command checks "." as one of its trees, so the working folder is always
    // read.
    if (run.name == "git") return gitReading(run, {}, "").has_value();
    if (run.name == "find") {
        if (!readsTrees(run)) return false;
        const auto& args = run.arguments;
        // find's first word past -H, -L, -P and -O…; none, or one starting an expression ("-",
        // "!", "("), means find searches ".".
        auto start = std::find_if(args.begin(), args.end(), [](const Word& w) {
            return !isOneOf(w.text, {"-H", "-L", "-P"}) && !w.text.starts_with("-O");
        });
        return start == args.end() || start->text.starts_with("-") ||
               start->text.starts_with("!") || start->text.starts_with("(");
    }
    const auto read = readWords(run);
    if (!recurses(run, read)) return false;
    const auto words = treeOperands(run, read);
    // The raw word "." counts, whether written or added for a searcher with no operand.
    return std::any_of(words.begin(), words.end(), [](const Word& w) { return w.raw == "."; });
}

std::optional<WaitReason> computedName(const Word& word, const paths::WorkingFolder& folder,
                                       std::string_view commandText) {
    if (!isComputedOperand(word, folder, commandText)) return std::nullopt;
    return computedOperand(word, folder, commandText);
}

std::optional<WaitReason> readsComputedPath(const ProgramRun& run,
                                            const paths::WorkingFolder& folder,
                                            std::string_view commandText) {
    // dd reads only what an "if=" word names; "if=$F" waits on the computed name.
    if (run.name == "dd") {
        for (const auto& word : run.arguments)
            if (word.text.starts_with("if=") && isComputedOperand(word, folder, commandText))
                return computedOperand(word, folder, commandText);
        return std::nullopt;
    }
    if (!showsContents(run.name)) return std::nullopt;
    // Names that come from input are unknown before the run, so any such program waits, named by
    // the program.
    if (run.operandsFromInput) return WaitReason::of(WaitReason::Kind::namesFromInput, run.name);
    // The operands include tar's -C folders and the names joined under them, so a computed folder
    // makes the run wait as well.
    for (const auto& word : fileOperands(run, readWords(run)))
        if (isComputedOperand(word, folder, commandText))
            return computedOperand(word, folder, commandText);
    return std::nullopt;
}

}  // namespace quorvel::secretreaders
