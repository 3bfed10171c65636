#include "core/assistant/agent/ProgramReach.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel::reach {

using namespace options;
using shelltext::ShellWord;
using Words = ArgumentWords;
using Names = std::initializer_list<std::string_view>;

namespace {

// GNU programs read options anywhere before "--", after operands too.
std::size_t endOfOptions(const Words& words, std::size_t from = 0) {
    for (std::size_t i = from; i < words.size(); ++i)
        if (words[i].text == "--") return i;
    return words.size();
}

bool anyOptionWord(const Words& words, const std::function<bool(std::string_view)>& predicate) {
    const auto end = endOfOptions(words);
    for (std::size_t i = 0; i < end; ++i)
        if (predicate(words[i].text)) return true;
    return false;
}

Words wordsFrom(const Words& words, std::size_t index) {
    return Words(words.begin() + static_cast<std::ptrdiff_t>(std::min(index, words.size())),
                 words.end());
}

Words wordsAfter(const Words& words, std::size_t index) { return wordsFrom(words, index + 1); }

// host:path (a colon before any slash), host::module and URLs name another host.
bool namesRemotePlace(std::string_view word) {
    auto colon = word.find(':');
    return word.find("://") != std::string_view::npos ||
           (colon != std::string_view::npos &&
            word.substr(0, colon).find('/') == std::string_view::npos);
}

// The value of a long option given as "--name=value" or "--name value".
std::string_view longValue(const Words& words, std::size_t& i) {
    std::string_view w = words[i].text;
    auto equals = w.find('=');
    if (equals != std::string_view::npos) return w.substr(equals + 1);
    return i + 1 < words.size() ? std::string_view(words[++i].text) : std::string_view();
}

// The value of the short option `letter` in a cluster: the rest of the word, or the next word.
std::optional<std::string_view> shortValue(const Words& words, std::size_t& i, char letter,
                                           std::string_view takesValue) {
    std::string_view w = words[i].text;
    if (!clusterSets(w, std::string_view(&letter, 1), takesValue)) return std::nullopt;
    auto at = w.find(letter, 1);
    if (at + 1 < w.size()) return w.substr(at + 1);
    return i + 1 < words.size() ? std::string_view(words[++i].text) : std::string_view();
}

// ---- git ----

// git's own options before the subcommand. Any other (-c, --config-env, --exec-path, -p and
// --paginate among them) may name a program to run.
std::optional<std::size_t> gitSubcommandIndex(const Words& words) {
    std::size_t i = 0;
    while (i < words.size() && words[i].text.starts_with("-")) {
        std::string_view w = words[i].text;
        if (isOneOf(w, {"-C", "--git-dir", "--work-tree", "--namespace"}))
            i += 2;
        else if (isOneOf(longName(w), {"--git-dir", "--work-tree", "--namespace"}))
            ++i;
        else if (isOneOf(w, {"--no-pager", "-P", "--no-replace-objects", "--literal-pathspecs",
                             "--glob-pathspecs", "--noglob-pathspecs", "--icase-pathspecs",
                             "--no-optional-locks", "--bare", "--no-lazy-fetch", "--no-advice",
                             "--version"}))
            ++i;
        else
            return std::nullopt;
    }
    // An option whose value is missing: no subcommand the rules could vouch for.
    if (i > words.size()) return std::nullopt;
    return i;
}

// Subcommands that work on the repository at hand. Aliases, the tools that start a diff or
// merge program, and everything that talks to a remote are missing on purpose.
bool isLocalGitSubcommand(std::string_view subcommand) {
    static const std::set<std::string_view> kLocal{
        "status",       "log",        "diff",         "show",        "branch",
        "tag",          "add",        "rm",           "mv",          "commit",
        "checkout",     "switch",     "restore",      "reset",       "stash",
        "merge",        "rebase",     "cherry-pick",  "revert",      "blame",
        "annotate",     "shortlog",   "describe",     "rev-parse",   "rev-list",
        "ls-files",     "ls-tree",    "cat-file",     "grep",        "config",
        "init",         "clean",      "reflog",       "notes",       "show-ref",
        "for-each-ref", "name-rev",   "merge-base",   "diff-tree",   "diff-files",
        "diff-index",   "apply",      "format-patch", "whatchanged", "count-objects",
        "fsck",         "gc",         "prune",        "version",     "check-ignore",
        "check-attr",   "bisect",     "submodule",    "remote",      "archive",
        "worktree",     "range-diff", "cherry",       "show-branch", "mailmap"};
    return kLocal.contains(subcommand);
}

// Merge strategies are programs looked up by name; only git's own are known.
bool namesOtherStrategy(const Words& words, bool shortStrategy) {
    const auto end = endOfOptions(words);
    for (std::size_t i = 0; i < end; ++i) {
        std::string_view w = words[i].text;
        std::optional<std::string_view> value;
        if (w.starts_with("--") && std::string_view("--strategy").starts_with(longName(w)) &&
            longName(w).size() > 2)
            value = longValue(words, i);
        else if (shortStrategy)
            value = shortValue(words, i, 's', "XmFSC");
        if (value &&
            !isOneOf(*value, {"ort", "recursive", "resolve", "octopus", "ours", "subtree"}))
            return true;
    }
    return false;
}

std::string_view firstOperand(const Words& words) {
    for (const auto& word : words)
        if (!word.text.starts_with("-")) return word.text;
    return {};
}

bool gitRemoteLeaves(const Words& words) {
    std::size_t verb = 0;
    while (verb < words.size() && isOneOf(words[verb].text, {"-v", "--verbose"})) ++verb;
    if (verb == words.size()) return false;
    std::string_view name = words[verb].text;
    const Words rest = wordsAfter(words, verb);
    // Without -n, show asks the remote for its branches.
    if (name == "show")
        return std::none_of(rest.begin(), rest.end(),
                            [](const ShellWord& w) { return w.text == "-n"; });
    if (name == "add")
        return anyOptionWord(rest, [](std::string_view w) {
            return clusterHasAny(w, "f") || abbreviates(w, {"--fetch"});
        });
    return !isOneOf(name, {"get-url", "remove", "rm", "rename", "set-url", "set-branches"});
}

}  // namespace

bool git(const Words& words) {
    const auto index = gitSubcommandIndex(words);
    if (!index) return true;
    if (*index == words.size()) return false;
    std::string_view subcommand = words[*index].text;
    if (!isLocalGitSubcommand(subcommand)) return true;
    const Words rest = wordsAfter(words, *index);
    const bool namesProgram = anyOptionWord(rest, [](std::string_view w) {
        // Options that exist in their own right are not abbreviations of the ones below.
        if (isOneOf(longName(w), {"--text", "--filter"})) return false;
        return abbreviates(w,
                           {"--exec", "--ext-diff", "--extcmd", "--upload-pack", "--receive-pack",
                            "--open-files-in-pager", "--remote", "--textconv", "--filters"});
    });
    if (namesProgram) return true;
    if (subcommand == "grep")
        return anyOptionWord(rest, [](auto w) { return clusterHasAny(w, "O"); });
    if (subcommand == "rebase")
        return anyOptionWord(rest, [](auto w) { return clusterHasAny(w, "x"); }) ||
               namesOtherStrategy(rest, true);
    if (subcommand == "merge") return namesOtherStrategy(rest, true);
    if (subcommand == "cherry-pick" || subcommand == "revert")
        return namesOtherStrategy(rest, false);
    if (subcommand == "bisect")
        return !rest.empty() && isOneOf(rest[0].text, {"run", "visualize", "view", "replay"});
    if (subcommand == "submodule") {
        auto verb = firstOperand(rest);
        return !verb.empty() && !isOneOf(verb, {"status", "summary", "init", "deinit", "sync",
                                                "absorbgitdirs", "set-branch", "set-url"});
    }
    if (subcommand == "remote") return gitRemoteLeaves(rest);
    // Configuration names programs (aliases, pagers, ssh, filters): only reading it is plain.
    if (subcommand == "config") return !readonly::gitConfigOnlyReads(wordsFrom(words, *index));
    return false;
}

// ---- archivers and copiers ----

bool tar(const Words& words) {
    constexpr std::string_view kTakesValue = "bCfFgHIKLNTVX";
    std::vector<std::string_view> archives;
    bool forceLocal = false;
    std::size_t i = 0;
    // Old-style options without a hyphen ("czf out.tgz dir"): their values follow in order.
    if (!words.empty() && !words[0].text.starts_with("-")) {
        std::size_t next = 1;
        for (char c : std::string_view(words[0].text)) {
            if (c == 'I' || c == 'F') return true;
            if (kTakesValue.find(c) == std::string_view::npos) continue;
            std::string_view value =
                next < words.size() ? std::string_view(words[next++].text) : "";
            if (c == 'f') archives.push_back(value);
        }
        i = next;
    }
    const auto end = endOfOptions(words);
    for (; i < end; ++i) {
        std::string_view w = words[i].text;
        if (w.starts_with("--")) {
            auto name = longName(w);
            if (name == "--force-local") forceLocal = true;
            if (name == "--file") archives.push_back(longValue(words, i));
            if (name != "--checkpoint" &&
                abbreviates(w, {"--to-command", "--rsh-command", "--rmt-command",
                                "--use-compress-program", "--compress-program",
                                "--checkpoint-action", "--info-script", "--new-volume-script"}))
                return true;
            continue;
        }
        if (clusterSets(w, "IF", kTakesValue)) return true;
        if (auto value = shortValue(words, i, 'f', kTakesValue)) archives.push_back(*value);
    }
    // An archive named host:file is opened through a remote shell.
    return !forceLocal && std::any_of(archives.begin(), archives.end(),
                                      [](std::string_view a) { return namesRemotePlace(a); });
}

bool rsync(const Words& words) {
    const auto end = endOfOptions(words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (i < end && w.starts_with("--")) {
            if (abbreviates(w, {"--rsh", "--rsync-path", "--remote-option", "--daemon", "--config",
                                "--dparam", "--early-input"}))
                return true;
            // A list of names may come from another host too.
            if (abbreviates(w, {"--files-from"}) && namesRemotePlace(longValue(words, i)))
                return true;
            continue;
        }
        if (i < end && isShortCluster(w)) {
            if (clusterSets(w, "eM", "BfT@")) return true;
            continue;
        }
        if (namesRemotePlace(w)) return true;
    }
    return false;
}

// cpio, like tar, opens an archive named host:file through a remote shell.
bool cpio(const Words& words) {
    bool forceLocal = false;
    std::vector<std::string_view> archives;
    const auto end = endOfOptions(words);
    for (std::size_t i = 0; i < end; ++i) {
        std::string_view w = words[i].text;
        if (w.starts_with("--")) {
            if (abbreviates(w, {"--rsh-command"})) return true;
            if (longName(w) == "--force-local") forceLocal = true;
            if (longName(w) == "--file") archives.push_back(longValue(words, i));
            continue;
        }
        if (auto value = shortValue(words, i, 'F', "CDEHIMORVw"))
            archives.push_back(*value);
        else if (auto in = shortValue(words, i, 'I', "CDEHFMORVw"))
            archives.push_back(*in);
        else if (auto out = shortValue(words, i, 'O', "CDEHFIMRVw"))
            archives.push_back(*out);
    }
    return !forceLocal && std::any_of(archives.begin(), archives.end(),
                                      [](std::string_view a) { return namesRemotePlace(a); });
}

// Network filesystems reach their server, and their types run helpers that do.
bool mount(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i].text;
        if (w.starts_with("//") || (!w.starts_with("-") && namesRemotePlace(w))) return true;
        std::optional<std::string_view> type = shortValue(words, i, 't', "oOLUBN");
        if (!type && w.starts_with("--") && abbreviates(w, {"--types"})) type = longValue(words, i);
        if (type && (type->find("fuse") != std::string_view::npos ||
                     isOneOf(*type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph",
                                     "glusterfs", "sshfs", "davfs"})))
            return true;
    }
    return false;
}

// sdiff and diff3 run the diff program they are given.
bool diffProgram(const Words& words) {
    return anyOptionWord(words,
                         [](std::string_view w) { return abbreviates(w, {"--diff-program"}); });
}

// openssl connects to servers, and loads engines and providers, which are code.
bool openssl(const Words& words) {
    return std::any_of(words.begin(), words.end(), [](const ShellWord& word) {
        return isOneOf(word.text,
                       {"s_client", "s_server", "s_time", "ocsp", "-engine", "-keygen_engine",
                        "-provider", "-provider-path", "-url", "-connect", "-proxy"});
    });
}

// gpg talks to key servers, and starts viewers and helpers named in its options.
bool gpg(const Words& words) {
    return anyOptionWord(words, [](std::string_view w) {
        return abbreviates(w, {"--recv-keys",         "--receive-keys",
                               "--send-keys",         "--search-keys",
                               "--refresh-keys",      "--fetch-keys",
                               "--locate-keys",       "--locate-external-keys",
                               "--keyserver",         "--keyserver-options",
                               "--auto-key-retrieve", "--auto-key-locate",
                               "--photo-viewer",      "--exec-path",
                               "--list-options",      "--verify-options",
                               "--load-extension",    "--agent-program",
                               "--dirmngr-program",   "--options"});
    });
}

// ---- pagers, documentation and capture ----

bool man(const Words& words) {
    return anyOptionWord(words, [](std::string_view w) {
        return clusterSets(w, "PHXC", "LmMprRSse") ||
               abbreviates(w, {"--pager", "--html", "--gxditview", "--config-file"});
    });
}

bool tcpdump(const Words& words) {
    return anyOptionWord(words, [](std::string_view w) {
        return clusterSets(w, "z", "BcCEFGijmMrsTVwWyZQ") ||
               w.find("://") != std::string_view::npos;  // a remote capture source
    });
}

bool sort(const Words& words) {
    return anyOptionWord(words,
                         [](std::string_view w) { return abbreviates(w, {"--compress-program"}); });
}

// ---- service managers and container tools ----

// systemd's tools reach another host with -H/--host and a container with -M/--machine.
WordsRule systemd(std::string_view takesValue) {
    return [takesValue](const Words& words) {
        return anyOptionWord(words, [takesValue](std::string_view w) {
            return clusterSets(w, "HM", takesValue) || abbreviates(w, {"--host", "--machine"});
        });
    };
}

// docker and kubectl read their flags anywhere, by full name only.
bool docker(const Words& words) {
    if (anyOptionWord(words, [](std::string_view w) {
            return clusterSets(w, "Hc", "fn") ||
                   isOneOf(longName(w), {"--host", "--context", "--config"});
        }))
        return true;
    std::size_t i = 0;
    while (i < words.size() && words[i].text.starts_with("-")) ++i;
    if (i == words.size()) return false;
    std::string_view subcommand = words[i].text;
    // Subcommands that look after existing containers and images; running, building and
    // executing start programs, and pulling or pushing reaches a registry.
    static const Names kLocal{"ps",      "images", "inspect", "logs", "stats",   "version", "info",
                              "top",     "port",   "stop",    "kill", "rm",      "rmi",     "pause",
                              "unpause", "start",  "restart", "diff", "history", "events",  "tag",
                              "wait",    "rename", "ls",      "list", "prune",   "df"};
    if (isOneOf(subcommand, {"container", "image", "volume", "network", "system"})) {
        auto verb = firstOperand(wordsAfter(words, i));
        return !verb.empty() && !isOneOf(verb, kLocal);
    }
    return !isOneOf(subcommand, kLocal);
}

bool kubectl(const Words& words) {
    if (anyOptionWord(words, [](std::string_view w) {
            return clusterSets(w, "sk", "nolcfL") || w.find("://") != std::string_view::npos ||
                   isOneOf(longName(w), {"--kubeconfig",
                                         "--server",
                                         "--context",
                                         "--cluster",
                                         "--user",
                                         "--token",
                                         "--as",
                                         "--as-group",
                                         "--as-uid",
                                         "--username",
                                         "--password",
                                         "--certificate-authority",
                                         "--client-certificate",
                                         "--client-key",
                                         "--tls-server-name",
                                         "--insecure-skip-tls-verify",
                                         "--cache-dir",
                                         "--profile",
                                         "--profile-output",
                                         "--kustomize"});
        }))
        return true;
    std::size_t i = 0;
    while (i < words.size() && words[i].text.starts_with("-")) {
        std::string_view w = words[i].text;
        i += isOneOf(w, {"-n", "--namespace"}) ? 2 : 1;
    }
    if (i >= words.size()) return false;
    std::string_view subcommand = words[i].text;
    // Anything else may be a plugin, a program run in a pod, or a tunnel.
    if (subcommand == "config")
        return !isOneOf(firstOperand(wordsAfter(words, i)),
                        {"view", "get-contexts", "get-clusters", "get-users", "current-context"});
    return !isOneOf(
        subcommand,
        {"get",           "describe",     "logs",         "version",  "top",   "explain",
         "api-resources", "api-versions", "cluster-info", "rollout",  "scale", "delete",
         "label",         "annotate",     "cordon",       "uncordon", "drain", "apply",
         "diff",          "wait",         "events",       "auth"});
}

// ---- package managers ----

// APT runs the commands of any configuration item given with -o or a -c file.
bool apt(const Words& words) {
    return anyOptionWord(words, [](std::string_view w) {
        return clusterSets(w, "oc", "t") || abbreviates(w, {"--option", "--config-file"});
    });
}

bool dpkg(const Words& words) {
    return anyOptionWord(words, [](std::string_view w) {
        return abbreviates(w, {"--pre-invoke", "--post-invoke", "--status-logger"});
    });
}

// ---- shell builtins and small tools ----

// ip runs programs in a namespace with "exec", also from a batch file.
bool ip(const Words& words) {
    return std::any_of(words.begin(), words.end(), [](const ShellWord& word) {
        std::string option = word.text;
        if (option == "exec") return true;
        if (!option.starts_with("-")) return false;
        if (option.starts_with("--")) option.erase(0, 1);
        bool batch = option.size() >= 2 && std::string_view("-batch").starts_with(option);
        bool brief = option.size() >= 3 && std::string_view("-brief").starts_with(option);
        return batch && !brief;
    });
}

// bash's printf -v assigns a shell variable (PATH, or an array element whose subscript the
// shell evaluates, running any command substitution in it).
bool printfBuiltin(const Words& words) {
    return !words.empty() && (shelltext::isUnreadable(words[0]) || words[0].text.starts_with("-v"));
}

// test -v and -R evaluate an array subscript in their operand, command substitutions included.
bool test(const Words& words) {
    return std::any_of(words.begin(), words.end(), [](const ShellWord& w) {
        return isOneOf(w.text, {"-v", "-R"});
    });
}

}  // namespace quorvel::reach
