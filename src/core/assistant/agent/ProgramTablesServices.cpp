/*
 * Registers readings for a service manager, container and cluster tools, and package tools, most
 * of them one reading per subcommand through addVerbs. addServices is the only function outside
 * the anonymous namespace; it runs addSystemd, addContainers and addPackages in turn. addVerbs
 * gives each reading Effect::reads unless told otherwise. Only systemctl's starting and enabling
 * group gets Effect::controlsServices, and a check is then attached to those readings. systemctl
 * and kubectl are flagged verbAmongOperands on their table entries, so the flag covers all their
 * readings.
 */
#include <algorithm>

#include "core/assistant/agent/ProgramTables.h"

// Services, containers and packages.
namespace quorvel::tables {

namespace {

// A program with subcommands: one reading per subcommand, all with the same options.
void addVerbs(ProgramTable& table, const std::string& name,
              std::initializer_list<std::vector<std::string>> verbs, const Options& options,
              Effect effect = Effect::reads, int maxOperands = -1) {
    // Each verb is a word list, so {"container", "ls"} makes one reading with a two-word
    // subcommand. table[name] creates the entry on first use and later calls append to it, so
    // repeated calls for one program add up. maxOperands is passed through unchanged, -1 unless a
    // caller gives a count.
    for (const auto& verb : verbs)
        table[name].readings.push_back(
            {.effect = effect, .subcommand = verb, .options = options, .maxOperands = maxOperands});
}

// Builds systemctl in three steps: query verbs, then changing verbs, then a check on the changing
// ones.
void addSystemd(ProgramTable& table) {
    // systemctl reads its options before and after its verb; -H/--host, -M/--machine,
    // --root and --image are not among them.
    auto& systemctl = table["systemctl"];
    // Set on the entry rather than on a reading, so every systemctl reading added below shares it.
    systemctl.verbAmongOperands = true;
    // Used only by the query verbs below. The changing verbs get the separate changes list.
    const Options reads = gnu({
        {"-a --all"},
        {"-l --full"},
        {"-q --quiet"},
        {"--no-pager"},
        {"--no-legend"},
        {"--legend", takesValue},
        {"--plain"},
        {"-t --type", takesValue},
        {"--state", takesValue},
        {"-p --property", takesValue},
        {"-P", takesValue},
        {"--value"},
        {"-n --lines", takesValue},
        {"-o --output", takesValue},
        {"--user"},
        {"--system"},
        {"--global"},
        {"--failed"},
        {"-r --recursive"},
        {"--reverse"},
        {"--after"},
        {"--before"},
        {"--with-dependencies"},
        {"--show-types"},
        {"--timestamp", takesValue},
    });
    // Fifteen query verbs, each becoming its own reading with Effect::reads and the reads list.
    addVerbs(table, "systemctl",
             {{"status"},
              {"list-units"},
              {"list-unit-files"},
              {"is-active"},
              {"is-enabled"},
              {"is-failed"},
              {"show"},
              {"cat"},
              {"list-timers"},
              {"list-sockets"},
              {"list-dependencies"},
              {"list-jobs"},
              {"get-default"},
              {"is-system-running"},
              {"show-environment"}},
             reads);
    // Options accepted with the changing verbs. --job-mode consumes the next word.
    const Options changes = gnu({
        {"-q --quiet"},
        {"--no-block"},
        {"--now"},
        {"--no-reload"},
        {"--no-ask-password"},
        {"--user"},
        {"--system"},
        {"--runtime"},
        {"--no-pager"},
        {"--job-mode", takesValue},
    });
    // Registered as controlsServices. The loop after this must run after this call, because it
    // attaches the check only to readings already present.
    addVerbs(table, "systemctl",
             {{"start"},
              {"stop"},
              {"restart"},
              {"reload"},
              {"try-restart"},
              {"reload-or-restart"},
              {"enable"},
              {"disable"}},
             changes, Effect::controlsServices);
    // A unit given by path ("enable --now /tmp/x.service") would start a program of the
    // command's own choosing.
    for (auto& reading : systemctl.readings)
        if (reading.effect == Effect::controlsServices)
            reading.check = [](const ReadArguments& read) {
                // The check passes only when no operand contains a slash. "restart nginx.service"
                // passes and "enable --now /tmp/x.service" fails. With no operands, none_of over
                // an empty range yields true, so a bare verb passes.
                return std::none_of(read.operands.begin(), read.operands.end(),
                                    [](const shelltext::ShellWord& unit) {
                                        // Any slash anywhere in the word counts, not only a
                                        // leading one, so "a/b.service" is refused too.
                                        return unit.text.find('/') != std::string::npos;
                                    });
            };

    // journalctl's -n and -b take the next word only when it is a number or a boot.
    const Options journalctl = gnu({
        {"--no-pager"},
        {"-u --unit", takesValue},
        {"--user-unit", takesValue},
        {"-n --lines", valueIfOneFollows},
        {"-f --follow"},
        {"-e --pager-end"},
        {"-b --boot", valueIfOneFollows},
        {"-k --dmesg"},
        {"-S --since", takesValue},
        {"-U --until", takesValue},
        {"-p --priority", takesValue},
        {"--facility", takesValue},
        {"-g --grep", takesValue},
        {"--case-sensitive", joinedValue},
        {"-t --identifier", takesValue},
        {"-T --exclude-identifier", takesValue},
        {"-o --output", takesValue},
        {"--output-fields", takesValue},
        {"-r --reverse"},
        {"-x --catalog"},
        {"-q --quiet"},
        {"-a --all"},
        {"--no-hostname"},
        {"--no-full"},
        {"-l --full"},
        {"--utc"},
        {"-m --merge"},
        {"-D --directory", readsFile},
        {"-i --file", readsFile},
        {"--user"},
        {"--system"},
        {"-F --field", takesValue},
        {"-N --fields"},
        {"--list-boots"},
        {"--disk-usage"},
        {"--header"},
        {"--cursor", takesValue},
        {"--after-cursor", takesValue},
        {"--show-cursor"},
        {"--list-catalog"},
        {"--dump-catalog"},
        {"--no-tail"},
        {"--truncate-newline"},
    });
    // Added without an effect, so the reading keeps its declared default. -D and -i are readsFile.
    // -n and -b use valueIfOneFollows, as the comment above describes.
    add(table, "journalctl", {.options = journalctl});
}

// Containers: only the listing and inspecting verbs, with no flag naming another daemon,
// cluster, user or configuration.
void addContainers(ProgramTable& table) {
    // clang-format off
    const Options listing = {
        {"-a --all"},
        {"-q --quiet"},
        {"-n --last", takesValue},
        {"-l --latest"},
        {"-s --size"},
        {"--no-trunc"},
        {"-f --filter", takesValue},
        {"--format", takesValue},
        {"--help"},
    };
    // clang-format on
    addVerbs(table, "docker",
             {{"ps"}, {"container", "ls"}, {"container", "list"}, {"container", "ps"}}, listing);
    // Options for the image-listing verbs. --filter and --format consume the next word.
    const Options images = {
        {"-a --all"},
        {"-q --quiet"},
        {"--no-trunc"},
        {"--digests"},
        {"-f --filter", takesValue},
        {"--format", takesValue},
        {"--tree"},
        {"--help"},
    };
    // Three spellings of the same listing, each its own reading with the same images options.
    addVerbs(table, "docker", {{"images"}, {"image", "ls"}, {"image", "list"}}, images);
    // Shared by all five inspect forms. Only --format and --type consume a value.
    const Options inspect = {
        {"-f --format", takesValue},
        {"-s --size"},
        {"--type", takesValue},
        {"--help"},
    };
    // The bare inspect and the four object-specific inspect forms get separate readings with
    // identical options.
    addVerbs(table, "docker",
             {{"inspect"},
              {"container", "inspect"},
              {"image", "inspect"},
              {"volume", "inspect"},
              {"network", "inspect"}},
             inspect);
    // --tail, --since and --until take values. --follow keeps reading but writes nothing.
    const Options logs = {
        {"-f --follow"},
        {"-n --tail", takesValue},
        {"--since", takesValue},
        {"--until", takesValue},
        {"-t --timestamps"},
        {"--details"},
        {"--help"},
    };
    // The short and the container-prefixed forms of logs are registered alike.
    addVerbs(table, "docker", {{"logs"}, {"container", "logs"}}, logs);
    // clang-format off
    const Options stats = {
        {"-a --all"},
        {"--no-stream"},
        {"--no-trunc"},
        {"--format", takesValue},
        {"--help"},
    };
    // clang-format on
    addVerbs(table, "docker", {{"stats"}, {"container", "stats"}}, stats);
    // Options for the version and info style verbs. Only --format consumes a value.
    const Options about = {
        {"-f --format", takesValue},
        {"-v --verbose"},
        {"--help"},
    };
    // Four readings, including the two-word system subcommands.
    addVerbs(table, "docker", {{"version"}, {"info"}, {"system", "info"}, {"system", "df"}}, about);
    // Options for listing volumes and networks. --filter and --format consume the next word.
    const Options objects = {
        {"-q --quiet"},
        {"-f --filter", takesValue},
        {"--format", takesValue},
        {"--help"},
    };
    // Only the ls forms of volume and network are listed, so no other verb of those objects gets a
    // reading here.
    addVerbs(table, "docker", {{"volume", "ls"}, {"network", "ls"}}, objects);
    // clang-format off
    const Options details = {
        {"--human"},
        {"--no-trunc"},
        {"--quiet"},
        {"--format", takesValue},
        {"--help"},
    };
    // clang-format on
    addVerbs(table, "docker",
             {{"top"},
              {"container", "top"},
              {"port"},
              {"container", "port"},
              {"history"},
              {"image", "history"},
              {"diff"},
              {"container", "diff"}},
             details);

    // kubectl reads its flags anywhere, by full name only.
    auto& kubectl = table["kubectl"];
    // Like systemctl, the flag sits on the entry and applies to every kubectl reading.
    kubectl.verbAmongOperands = true;
    // The short letters differ from verb to verb.
    const Options common = {
        {"--field-selector", takesValue},
        {"--no-headers"},
        {"--show-labels"},
        {"--sort-by", takesValue},
        {"--show-kind"},
        {"--watch-only"},
        {"--chunk-size", takesValue},
        {"--ignore-not-found"},
        {"--request-timeout", takesValue},
        {"--template", takesValue},
        {"--help"},
    };
    // get and describe take the shared long-name flags plus their own short letters, such as -n,
    // -o and -l.
    addVerbs(table, "kubectl", {{"get"}, {"describe"}},
             joined(common, {
                                {"-n --namespace", takesValue},
                                {"-A --all-namespaces"},
                                {"-o --output", takesValue},
                                {"-l --selector", takesValue},
                                {"-w --watch"},
                                {"-L --label-columns", takesValue},
                                {"--show-events"},
                            }));
    // For logs, several flags are given only by full name, and -c, -f and -p are its own letters.
    // "kubectl logs -c app pod" consumes app and leaves pod as the operand.
    addVerbs(table, "kubectl", {{"logs"}},
             joined(common, {
                                {"-n --namespace", takesValue},
                                {"--all-namespaces"},
                                {"--output", takesValue},
                                {"-l --selector", takesValue},
                                {"--watch"},
                                {"--label-columns", takesValue},
                                {"-c --container", takesValue},
                                {"-f --follow"},
                                {"-p --previous"},
                                {"--since", takesValue},
                                {"--since-time", takesValue},
                                {"--tail", takesValue},
                                {"--timestamps"},
                                {"--prefix"},
                                {"--all-containers"},
                                {"--max-log-requests", takesValue},
                                {"--limit-bytes", takesValue},
                                {"--ignore-errors"},
                            }));
    // The list is given inline, without gnu, and -o consumes the next word.
    addVerbs(table, "kubectl", {{"version"}},
             {
                 {"--client"},
                 {"-o --output", takesValue},
                 {"--help"},
             });
    // Options shared by the read-only config subcommands. --output consumes a value.
    const Options config = {
        {"--minify"},
        {"-o --output", takesValue},
        {"--no-headers"},
        {"--help"},
    };
    // Only viewing and listing config subcommands are listed, each as a two-word subcommand.
    addVerbs(table, "kubectl",
             {{"config", "view"},
              {"config", "get-contexts"},
              {"config", "get-clusters"},
              {"config", "get-users"},
              {"config", "current-context"}},
             config);
}

// Packages: APT's -o, -c, -s and -p point it at other configuration and cache files.
void addPackages(ProgramTable& table) {
    // One list shared by apt and apt-cache, passed through gnu. None of its options take a value.
    const Options apt = gnu({
        {"-q --quiet"},
        {"-a"},
        {"-n --names-only"},
        {"-i"},
        {"-v"},
        {"--installed"},
        {"--upgradable"},
        {"--all-versions"},
        {"--manual-installed"},
        {"--full"},
        {"--no-all-versions"},
        {"--recurse"},
    });
    // Each of the four verbs gets its own reading with the apt list.
    addVerbs(table, "apt", {{"list"}, {"show"}, {"policy"}, {"search"}}, apt);
    // apt-cache reuses apt's list unchanged for its nine query verbs.
    addVerbs(table, "apt-cache",
             {{"policy"},
              {"show"},
              {"search"},
              {"showpkg"},
              {"depends"},
              {"rdepends"},
              {"madison"},
              {"pkgnames"},
              {"stats"}},
             apt);
    // dpkg's subcommands are option words such as "-l" or "--search", each a one-word subcommand.
    // The only extra option is --no-pager.
    addVerbs(table, "dpkg",
             {{"-l"},
              {"--list"},
              {"-s"},
              {"--status"},
              {"-L"},
              {"--listfiles"},
              {"-S"},
              {"--search"},
              {"-p"},
              {"--print-avail"},
              {"--get-selections"},
              {"--print-architecture"}},
             {{"--no-pager"}});

    // clang-format off
    const Options brewList = {
        {"-1"},
        {"-l"},
        {"-r"},
        {"-t"},
        {"-v --verbose"},
        {"--versions"},
        {"--cask"},
        {"--formula"},
        {"--pinned"},
        {"--full-name"},
        {"--multiple"},
        {"--quiet"},
    };
    // clang-format on
    addVerbs(table, "brew", {{"list"}, {"ls"}}, brewList);
    // clang-format off
    const Options brewInfo = {
        {"-v --verbose"},
        {"-q --quiet"},
        {"--json", joinedValue},
        {"--installed"},
        {"--cask"},
        {"--formula"},
        {"--greedy"},
    };
    // clang-format on
    addVerbs(table, "brew", {{"info"}, {"outdated"}}, brewInfo);
    // Empty options and maxOperands 0, so "brew config" and "brew --version" are taken only with
    // nothing after them.
    addVerbs(table, "brew", {{"config"}, {"--version"}}, {}, Effect::reads, 0);
    // The empty option list is given to addVerbs as it stands. maxOperands stays -1, so these
    // verbs keep the default operand limit.
    addVerbs(table, "launchctl", {{"list"}, {"print"}}, {});
    // Registered like launchctl, with no options and the default operand limit.
    addVerbs(table, "defaults", {{"read"}, {"read-type"}}, {});
}

}  // namespace

// Each helper fills entries for different program names. Calling all three gives the table every
// reading this file defines.
void addServices(ProgramTable& table) {
    addSystemd(table);
    addContainers(table);
    addPackages(table);
}

}  // namespace quorvel::tables
