#include "core/assistant/agent/ReadOnlyArguments.h"

#include <algorithm>
#include <string>

#include "core/assistant/agent/ProgramOptions.h"

namespace quorvel::readonly {

using namespace options;
using shelltext::ShellWord;
using Words = ArgumentWords;

namespace {

bool isAssignmentText(std::string_view word) {
    auto equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    return std::all_of(
               word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
               [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) &&
           !std::isdigit(static_cast<unsigned char>(word[0]));
}

}  // namespace

// APT writes its cache files where -o, -c, -p or -s point it, as root over any file.
bool apt(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "ocps") ||
               isOneOf(longName(word.text),
                       {"--option", "--config-file", "--pkg-cache", "--src-cache"});
    });
}

bool find(const Words& words) {
    return std::none_of(words.begin(), words.end(),
                        [](const ShellWord& w) { return isFindAction(w.text); });
}

bool sort(const Words& words) {
    for (const auto& word : words) {
        std::string_view w = word.text;
        if (w == "--") break;
        if (abbreviates(w, {"--output"})) return false;
        if (!isShortCluster(w)) continue;
        for (char c : w.substr(1)) {
            if (c == 'o') return false;
            if (std::string_view("kStT").find(c) != std::string_view::npos) break;
        }
    }
    return true;
}

bool sysctl(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "wpf") ||
               abbreviates(word.text, {"--write", "--load", "--system"});
    });
}

// env prints the environment unless it is given a program to run.
bool env(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (isOneOf(w, {"-", "-i", "-0", "-i0", "-0i", "--null", "--ignore-environment"})) continue;
        if (isOneOf(w, {"-u", "--unset"})) {
            ++i;
            continue;
        }
        if (w.starts_with("--unset=") || (w.starts_with("-u") && w.size() > 2)) continue;
        if (!isAssignmentText(w)) return false;
    }
    return true;
}

// date sets the clock with -s or with an operand that is not a "+format".
bool date(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (w.starts_with("+")) continue;
        if (w == "--")
            return i + 1 == words.size() ||
                   (i + 2 == words.size() && words[i + 1].text.starts_with("+"));
        if (w.starts_with("--")) {
            auto name = longName(w);
            if (isOneOf(name, {"--date", "--reference", "--file", "--rfc-3339"})) {
                if (name.size() == w.size()) ++i;
                continue;
            }
            if (!isOneOf(name, {"--utc", "--universal", "--rfc-email", "--rfc-2822", "--iso-8601",
                                "--debug", "--help", "--version"}))
                return false;
            continue;
        }
        if (!isShortCluster(w)) return false;
        for (std::size_t k = 1; k < w.size(); ++k) {
            char c = w[k];
            if (c == 'u' || c == 'R' || c == 'j') continue;
            if (c == 'I') break;
            if (std::string_view("drfv").find(c) != std::string_view::npos) {
                if (k + 1 == w.size()) ++i;
                break;
            }
            return false;
        }
    }
    return true;
}

bool hostname(const Words& words) {
    return std::all_of(words.begin(), words.end(), [](const ShellWord& word) {
        return isOneOf(word.text, {"-f",           "--fqdn",    "--long",
                                   "-s",           "--short",   "-i",
                                   "--ip-address", "-I",        "--all-ip-addresses",
                                   "-d",           "--domain",  "-A",
                                   "--all-fqdns",  "-a",        "--alias",
                                   "-y",           "--yp",      "--nis",
                                   "-V",           "--version", "-h",
                                   "--help"});
    });
}

bool dmesg(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "cCDEn") ||
               abbreviates(word.text, {"--clear", "--read-clear", "--console-off", "--console-on",
                                       "--console-level"});
    });
}

// ip accepts any prefix of its verbs ("a" is "add" after "addr"), so only the showing verbs
// pass, after the global options and the object. Batch files and "exec" are ProgramReach's.
bool ip(const Words& words) {
    std::size_t i = 0;
    while (i < words.size() && words[i].text.starts_with("-")) {
        std::string option = words[i].text;
        if (option.starts_with("--")) option.erase(0, 1);
        if (option == "-force") return false;
        bool takesValue =
            isOneOf(option, {"-n", "-netns", "-f", "-family", "-rc", "-rcvbuf", "-l", "-loops"});
        i += takesValue ? 2 : 1;
    }
    if (i + 1 >= words.size()) return true;
    return isOneOf(words[i + 1].text, {"show", "list", "lst", "ls", "sh", "get", "help"});
}

// After the interface name ifconfig reads settings.
bool ifconfig(const Words& words) {
    bool seenInterface = false;
    for (const auto& word : words) {
        if (seenInterface) return false;
        if (!word.text.starts_with("-")) seenInterface = true;
    }
    return true;
}

bool route(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "f") ||
               isOneOf(word.text, {"add", "del", "delete", "change", "flush", "replace", "set",
                                   "append", "prepend"});
    });
}

bool arp(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "dsSfD") ||
               abbreviates(word.text, {"--delete", "--set", "--file"});
    });
}

bool ss(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "KD") || abbreviates(word.text, {"--kill", "--diag"});
    });
}

// uniq and xxd write their second operand.
bool uniq(const Words& words) {
    int operands = 0;
    bool onlyOperands = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (onlyOperands || w == "-" || !w.starts_with("-")) {
            ++operands;
        } else if (w == "--") {
            onlyOperands = true;
        } else if (w.starts_with("--")) {
            if (w.find('=') == std::string_view::npos &&
                abbreviates(w, {"--skip-fields", "--skip-chars", "--check-chars"}))
                ++i;
        } else {
            for (std::size_t k = 1; k < w.size(); ++k) {
                if (std::string_view("fsw").find(w[k]) == std::string_view::npos) continue;
                if (k + 1 == w.size()) ++i;
                break;
            }
        }
    }
    return operands <= 1;
}

bool xxd(const Words& words) {
    int operands = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (w.starts_with("-r")) return false;
        if (isOneOf(w, {"-c", "-cols", "-g", "-groupsize", "-l", "-len", "-n", "-name", "-o",
                        "-offset", "-s", "-seek"}))
            ++i;
        else if (w == "-" || !w.starts_with("-"))
            ++operands;
    }
    return operands <= 1;
}

bool file(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        return clusterHasAny(word.text, "C") || abbreviates(word.text, {"--compile"});
    });
}

bool journalctl(const Words& words) {
    return std::none_of(words.begin(), words.end(), [](const ShellWord& word) {
        if (longName(word.text) == "--cursor") return false;
        return abbreviates(
            word.text, {"--vacuum-size", "--vacuum-files", "--vacuum-time", "--rotate", "--flush",
                        "--sync", "--relinquish-var", "--smart-relinquish-var", "--setup-keys",
                        "--update-catalog", "--cursor-file"});
    });
}

bool kubectl(const Words& words) {
    if (words.empty() || words[0].text != "config" || words.size() < 2) return true;
    return isOneOf(words[1].text,
                   {"view", "get-contexts", "get-clusters", "get-users", "current-context"});
}

namespace {

// git branch lists with options only, or with patterns after --list.
bool gitBranchLists(const Words& words) {
    bool listing = false;
    bool operands = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        auto name = longName(w);
        if (isOneOf(name, {"--contains", "--no-contains", "--merged", "--no-merged", "--points-at",
                           "--sort", "--format"})) {
            if (name.size() == w.size()) ++i;
        } else if (isOneOf(name,
                           {"--list", "--all", "--remotes", "--verbose", "--quiet",
                            "--show-current", "--column", "--no-column", "--color", "--no-color",
                            "--ignore-case", "--omit-empty", "--abbrev", "--no-abbrev"})) {
            listing = listing || name == "--list";
        } else if (isShortCluster(w)) {
            // Before git 2.19, -l meant --create-reflog: "git branch -l x" creates x there.
            if (w.substr(1).find_first_not_of("arvlqi") != std::string_view::npos) return false;
        } else if (w.starts_with("-")) {
            return false;
        } else {
            operands = true;
        }
    }
    return listing || !operands;
}

bool gitRemoteLists(const Words& words) {
    if (words.size() == 1) return true;
    std::string_view verb = words[1].text;
    if (isOneOf(verb, {"-v", "--verbose"})) return words.size() == 2;
    if (verb == "show") return true;
    if (verb != "get-url") return false;
    return std::all_of(words.begin() + 2, words.end(), [](const ShellWord& w) {
        return !w.text.starts_with("-") || isOneOf(w.text, {"--push", "--all"});
    });
}

}  // namespace

bool gitConfigOnlyReads(const Words& words) {
    bool reads = words.size() > 1 && isOneOf(words[1].text, {"get", "list"});
    for (std::size_t i = reads ? 2 : 1; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (!w.starts_with("-")) continue;
        auto name = longName(w);
        if (isOneOf(name, {"--get", "--get-all", "--get-regexp", "--get-urlmatch", "--get-color",
                           "--get-colorbool", "--list", "-l"})) {
            reads = true;
        } else if (isOneOf(name, {"--file", "-f", "--blob", "--type", "--default", "-t"})) {
            if (name.size() == w.size()) ++i;
        } else if (!isOneOf(name, {"--global", "--system", "--local", "--worktree", "--show-origin",
                                   "--show-scope", "--name-only", "-z", "--null", "--includes",
                                   "--no-includes", "--bool", "--int", "--bool-or-int", "--path",
                                   "--expiry-date", "--fixed-value", "--all", "--regexp"})) {
            return false;
        }
    }
    return reads;
}

bool git(const Words& words) {
    if (std::any_of(words.begin(), words.end(), [](const ShellWord& w) {
            return (abbreviates(w.text, {"--output"}) && longName(w.text).size() >= 4) ||
                   abbreviates(w.text, {"--ext-diff"});
        }))
        return false;
    if (words.empty()) return true;
    std::string_view subcommand = words[0].text;
    if (subcommand == "branch") return gitBranchLists(words);
    if (subcommand == "remote") return gitRemoteLists(words);
    if (subcommand == "config") return gitConfigOnlyReads(words);
    return true;
}

// awk runs commands through system(), pipes and (in gawk) indirect calls, and writes through
// ">"; its program text and its options are read for all of them.
bool awk(const Words& words) {
    std::vector<const ShellWord*> programs;
    bool programGiven = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const ShellWord& word = words[i];
        std::string_view w = word.text;
        if (w == "--") {
            if (!programGiven && i + 1 < words.size()) programs.push_back(&words[i + 1]);
            programGiven = true;
            break;
        }
        if (w.starts_with("-") && w != "-") {
            auto name = longName(w);
            if (isOneOf(w, {"-F", "-v", "--field-separator", "--assign"})) {
                ++i;
            } else if (isOneOf(w, {"-e", "--source"})) {
                if (i + 1 < words.size()) programs.push_back(&words[i + 1]);
                programGiven = true;
                ++i;
            } else if (!(w.starts_with("-F") || w.starts_with("-v") ||
                         isOneOf(name, {"--field-separator", "--assign", "--sandbox", "-S",
                                        "--posix", "-P", "--traditional", "-c", "--re-interval",
                                        "-r", "--characters-as-bytes", "-b"}))) {
                return false;
            }
            continue;
        }
        if (!programGiven) {
            programs.push_back(&word);
            programGiven = true;
        }
    }
    return std::all_of(programs.begin(), programs.end(), [](const ShellWord* program) {
        if (program->expandsInQuotes || program->expandsOpenly) return false;
        const std::string& text = program->text;
        return text.find("system") == std::string::npos &&
               text.find_first_of("|>@") == std::string::npos;
    });
}

// GNU sed options; -i and -f (and their long forms) never pass, nor unknown options.
bool sed(const Words& words) {
    std::string script;
    bool scriptGiven = false;
    std::vector<const ShellWord*> operands;
    auto addScript = [&](const ShellWord& word) {
        if (word.expandsInQuotes || word.expandsOpenly) return false;
        if (scriptGiven) script.push_back('\n');
        script += word.text;
        scriptGiven = true;
        return true;
    };
    bool onlyOperands = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (onlyOperands || w == "-" || !w.starts_with("-")) {
            operands.push_back(&words[i]);
            continue;
        }
        if (w == "--") {
            onlyOperands = true;
            continue;
        }
        if (w.starts_with("--")) {
            auto name = longName(w);
            if (name == "--expression") {
                if (name.size() == w.size()) {
                    if (++i >= words.size() || !addScript(words[i])) return false;
                } else {
                    ShellWord inline_ = words[i];
                    inline_.text = std::string(w.substr(name.size() + 1));
                    if (!addScript(inline_)) return false;
                }
            } else if (name == "--line-length") {
                if (name.size() == w.size()) ++i;
            } else if (!isOneOf(name, {"--quiet", "--silent", "--regexp-extended", "--separate",
                                       "--null-data", "--zero-terminated", "--unbuffered",
                                       "--posix", "--debug", "--sandbox", "--help", "--version"})) {
                return false;
            }
            continue;
        }
        for (std::size_t k = 1; k < w.size(); ++k) {
            char c = w[k];
            if (std::string_view("nrEsuz").find(c) != std::string_view::npos) continue;
            if (c == 'l') {
                if (k + 1 == w.size()) ++i;
                break;
            }
            if (c != 'e') return false;
            ShellWord inline_ = words[i];
            if (k + 1 == w.size()) {
                if (++i >= words.size()) return false;
                inline_ = words[i];
            } else {
                inline_.text = std::string(w.substr(k + 1));
            }
            if (!addScript(inline_)) return false;
            break;
        }
    }
    if (!scriptGiven) {
        if (operands.empty() || !addScript(*operands.front())) return false;
    }
    return sedScriptIsReadOnly(script);
}

bool isFindAction(std::string_view word) {
    return isOneOf(word, {"-delete", "-exec", "-execdir", "-ok", "-okdir", "-fprint", "-fls",
                          "-fprint0", "-fprintf"});
}

}  // namespace quorvel::readonly
