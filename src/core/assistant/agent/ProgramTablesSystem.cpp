#include <algorithm>

#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel::tables {

namespace {

// A program with subcommands: one reading per subcommand, all with the same options.
void addVerbs(ProgramTable& table, const std::string& name,
              std::initializer_list<std::vector<std::string>> verbs,
              const std::vector<OptionRule>& options, Effect effect = Effect::reads,
              int maxOperands = -1) {
    for (const auto& verb : verbs)
        table[name].readings.push_back(
            {.effect = effect, .subcommand = verb, .options = options, .maxOperands = maxOperands});
}

void addSystemInformation(ProgramTable& table) {
    add(table, "uptime", {.options = getoptOptions("psh", gnu("pretty since")), .maxOperands = 0});
    add(table, "uname",
        {.options = getoptOptions("asnrvmpio",
                                  gnu("all kernel-name nodename kernel-release kernel-version "
                                      "machine processor hardware-platform operating-system")),
         .maxOperands = 0});
    // Given a name or -F/-b, hostname sets it.
    add(table, "hostname",
        {.options = getoptOptions("fsiIdAayVh", gnu("fqdn long short ip-address "
                                                    "all-ip-addresses domain all-fqdns alias yp "
                                                    "nis")),
         .maxOperands = 0});
    add(table, "whoami", {.options = getoptOptions("", gnu("")), .maxOperands = 0});
    add(table, "id",
        {.options = getoptOptions("aZgGnruz", gnu("context group groups name real "
                                                  "user zero")),
         .wordsMayExpand = true});
    add(table, "groups", {.options = getoptOptions("", gnu("")), .wordsMayExpand = true});
    add(table, "date",
        {.options = getoptOptions("d:f:I::r:Ru", gnu("date= file= iso-8601? rfc-3339= "
                                                     "rfc-email rfc-2822 reference= utc "
                                                     "universal debug resolution")),
         .check = readonly::date});
    // ps only reads, whatever it is given, in all its option styles.
    add(table, "ps", {.placement = OptionPlacement::checkerReads, .wordsMayExpand = true});
    add(table, "which",
        {.options = getoptOptions("asi", gnu("all read-alias skip-alias skip-dot skip-tilde "
                                             "show-dot show-tilde tty-only")),
         .wordsMayExpand = true});
    add(table, "type",
        {.placement = OptionPlacement::beforeOperands,
         .options = getoptOptions("afpPt"),
         .wordsMayExpand = true});
    add(table, "env",
        {.placement = OptionPlacement::beforeOperands,
         .options = getoptOptions("i0u:", gnu("ignore-environment null unset=")),
         .check = readonly::env});
    add(table, "printenv", {.options = getoptOptions("0", gnu("null")), .wordsMayExpand = true});
    add(table, "dmesg",
        {.options = getoptOptions("deF:f:HhkL::l:PprSs:TtuVwWxJ",
                                  gnu("ctime decode facility= file= follow follow-new human "
                                      "kernel color? level= nopager notime raw show-delta "
                                      "since= until= syslog userspace force-prefix json "
                                      "time-format= buffer-size=")),
         .maxOperands = 0});
    add(table, "lsblk",
        {.options = getoptOptions("abDdE:e:fI:iJlMmNnOo:PprSsT::tuvw:x:yzAQ:",
                                  gnu("all bytes discard nodeps dedup= exclude= fs include= "
                                      "ascii json list merge perms nvme noheadings output-all "
                                      "output= pairs paths raw scsi inverse topology tree? "
                                      "width= sort= zoned filter= highlight= virtio shell "
                                      "sysroot="))});
    add(table, "lscpu",
        {.options = getoptOptions("abc::e::p::s:xyJBC::",
                                  gnu("all online offline bytes caches? extended? parse? "
                                      "sysroot= hex physical json output-all")),
         .maxOperands = 0});
    add(table, "lsusb",
        {.options = getoptOptions("vs:d:D:tVh", gnu("verbose tree")), .maxOperands = 0});
    add(table, "lspci",
        {.options = getoptOptions("mtvkxbDPnqs:d:i:p:F:", gnu("")), .maxOperands = 0});
    add(table, "free",
        {.options = getoptOptions("bkmgtphlts:c:wvL",
                                  gnu("bytes kilo mega giga tera peta kibi mebi gibi tebi "
                                      "pebi human si lohi total seconds= count= wide "
                                      "committed line")),
         .maxOperands = 0});
    add(table, "sw_vers",
        {.placement = OptionPlacement::wholeWords,
         .options = wordOptions("-productName -productVersion -productVersionExtra "
                                "-buildVersion"),
         .maxOperands = 0});
    add(table, "lsb_release",
        {.options = getoptOptions("vidrcash", gnu("id description release codename all short")),
         .maxOperands = 0});
    add(table, "vm_stat", {.options = getoptOptions("c:"), .maxOperands = 1});
    add(table, "sysctl",
        {.options = getoptOptions("aAbeNnqXoxhr:", gnu("all values names ignore quiet binary "
                                                       "pattern=")),
         .check = readonly::sysctl});
    add(table, "getconf", {.options = getoptOptions("av:")});
    add(table, "locale",
        {.options = getoptOptions("amckv", gnu("all-locales charmaps "
                                               "category-name keyword-name "
                                               "verbose usage"))});
    // Only without any argument: with one it mounts.
    add(table, "mount", {.maxOperands = 0});
}

void addNetwork(ProgramTable& table) {
    add(table, "ip",
        {.placement = OptionPlacement::wholeWords,
         .options = wordOptions("-4 -6 -0 -B -M -br -brief -s -stats -statistics -d -details "
                                "-c -color -o -oneline -j -json -p -pretty -h -human "
                                "-human-readable -r -resolve -a -all -t -timestamp -ts -tshort "
                                "-N -numeric -f= -family= -n= -netns="),
         .check = readonly::ip});
    // After the interface name ifconfig reads settings.
    add(table, "ifconfig",
        {.placement = OptionPlacement::wholeWords,
         .options = wordOptions("-a -s -v"),
         .maxOperands = 1});
    add(table, "netstat",
        {.options = getoptOptions("aA:cCeFgiIlMnNoprstTuvwWxZ46",
                                  gnu("all protocol= continuous cache extend fib groups "
                                      "interfaces listening masquerade numeric numeric-hosts "
                                      "numeric-ports numeric-users symbolic programs route "
                                      "statistics tcp udp udplite raw unix timers verbose "
                                      "wide"))});
    // -K kills sockets and -D dumps to a file.
    add(table, "ss",
        {.options = getoptOptions("hVHOnraloemTpisEZzbN:460tudwxSMA:f:F:",
                                  gnu("no-header oneline numeric resolve all listening "
                                      "options extended memory threads processes info "
                                      "tipcinfo tos cgroup summary events context contexts "
                                      "net= bpf ipv4 ipv6 packet tcp udp dccp raw unix sctp "
                                      "vsock xdp mptcp inet-sockopt family= query= socket= "
                                      "filter="))});
    add(table, "arp",
        {.options = getoptOptions("aenvi:H:", gnu("all numeric verbose device= hw-type=")),
         .maxOperands = 1});
    add(table, "route",
        {.options = getoptOptions("nevA:CF", gnu("numeric extend verbose fib cache")),
         .maxOperands = 0});
}

void addServices(ProgramTable& table) {
    // systemctl reads its options before and after its verb; -H/--host, -M/--machine,
    // --root and --image are not among them.
    auto& systemctl = table["systemctl"];
    systemctl.verbAmongOperands = true;
    const auto systemctlReads = getoptOptions(
        "alqt:p:P:n:o:r",
        gnu("all full quiet no-pager no-legend plain type= state= property= value lines= "
            "output= user system failed recursive reverse after before with-dependencies "
            "show-types legend= timestamp= global"));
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
             systemctlReads);
    addVerbs(table, "systemctl",
             {{"start"},
              {"stop"},
              {"restart"},
              {"reload"},
              {"try-restart"},
              {"reload-or-restart"},
              {"enable"},
              {"disable"}},
             getoptOptions("q", gnu("quiet no-block now no-reload no-ask-password user system "
                                    "runtime no-pager job-mode=")),
             Effect::controlsServices);
    // A unit given by path ("enable --now /tmp/x.service") would start a program of the
    // command's own choosing.
    for (auto& reading : systemctl.readings)
        if (reading.effect == Effect::controlsServices)
            reading.check = [](const ReadArguments& read) {
                return std::none_of(read.operands.begin(), read.operands.end(),
                                    [](const shelltext::ShellWord& unit) {
                                        return unit.text.find('/') != std::string::npos;
                                    });
            };

    add(table, "journalctl",
        {.options = getoptOptions(
             "u:n:feb:.kS:U:p:g:t:T:o:rxqamlD:F:Ni:",
             gnu("no-pager unit= user-unit= lines= follow pager-end boot=. dmesg since= until= "
                 "priority= facility= grep= case-sensitive? identifier= exclude-identifier= "
                 "output= output-fields= reverse catalog quiet all no-hostname no-full full "
                 "utc merge directory= file= user system field= fields list-boots disk-usage "
                 "header cursor= after-cursor= show-cursor list-catalog dump-catalog "
                 "no-tail truncate-newline"))});

    // Containers: only the listing and inspecting verbs, with no flag naming another daemon.
    const std::vector<std::vector<std::string>> dockerVerbs[] = {
        {{"ps"}, {"container", "ls"}, {"container", "list"}, {"container", "ps"}},
        {{"images"}, {"image", "ls"}, {"image", "list"}},
        {{"inspect"},
         {"container", "inspect"},
         {"image", "inspect"},
         {"volume", "inspect"},
         {"network", "inspect"}},
        {{"logs"}, {"container", "logs"}},
        {{"stats"}, {"container", "stats"}},
        {{"version"}, {"info"}, {"system", "info"}, {"system", "df"}},
        {{"volume", "ls"}, {"network", "ls"}},
        {{"top"},
         {"container", "top"},
         {"port"},
         {"container", "port"},
         {"history"},
         {"image", "history"},
         {"diff"},
         {"container", "diff"}},
    };
    const std::vector<OptionRule> dockerOptions[] = {
        getoptOptions("aqn:lsf:", "all quiet last= latest size no-trunc filter= format= help"),
        getoptOptions("aqf:", "all quiet no-trunc digests filter= format= tree help"),
        getoptOptions("f:s", "format= size type= help"),
        getoptOptions("fn:t", "follow tail= since= until= timestamps details help"),
        getoptOptions("a", "all no-stream no-trunc format= help"),
        getoptOptions("f:v", "format= verbose help"),
        getoptOptions("qf:", "quiet filter= format= help"),
        getoptOptions("", "human no-trunc quiet format= help"),
    };
    for (std::size_t group = 0; group < std::size(dockerVerbs); ++group)
        for (const auto& verb : dockerVerbs[group])
            table["docker"].readings.push_back(
                {.subcommand = verb, .options = dockerOptions[group]});

    // kubectl reads its flags anywhere, by full name only; those naming another cluster,
    // user or configuration are not here.
    auto& kubectl = table["kubectl"];
    kubectl.verbAmongOperands = true;
    const std::string kubectlCommon =
        "namespace= all-namespaces output= selector= field-selector= no-headers show-labels "
        "sort-by= label-columns= show-kind watch watch-only chunk-size= ignore-not-found "
        "request-timeout= template= help ";
    addVerbs(table, "kubectl", {{"get"}, {"describe"}},
             getoptOptions("n:Ao:l:wL:", kubectlCommon + "show-events"));
    addVerbs(
        table, "kubectl", {{"logs"}},
        getoptOptions("n:c:fpl:", kubectlCommon + "container= follow previous since= since-time= "
                                                  "tail= timestamps prefix all-containers "
                                                  "max-log-requests= limit-bytes= ignore-errors"));
    addVerbs(table, "kubectl", {{"version"}}, getoptOptions("o:", "client output= help"));
    addVerbs(table, "kubectl",
             {{"config", "view"},
              {"config", "get-contexts"},
              {"config", "get-clusters"},
              {"config", "get-users"},
              {"config", "current-context"}},
             getoptOptions("o:", "minify output= no-headers help"));

    // Packages: APT's -o, -c, -s and -p point it at other configuration and cache files.
    const auto aptOptions = getoptOptions("qaniv", gnu("quiet installed upgradable "
                                                       "all-versions manual-installed "
                                                       "names-only full no-all-versions "
                                                       "recurse"));
    addVerbs(table, "apt", {{"list"}, {"show"}, {"policy"}, {"search"}}, aptOptions);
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
             aptOptions);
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
             getoptOptions("", "no-pager"));

    addVerbs(table, "brew", {{"list"}, {"ls"}},
             getoptOptions("1lrtv",
                           "versions cask formula pinned full-name multiple quiet "
                           "verbose"));
    addVerbs(table, "brew", {{"info"}, {"outdated"}},
             getoptOptions("vq", "json? installed cask formula verbose quiet greedy"));
    addVerbs(table, "brew", {{"config"}, {"--version"}}, {}, Effect::reads, 0);
    addVerbs(table, "launchctl", {{"list"}, {"print"}}, {});
    addVerbs(table, "defaults", {{"read"}, {"read-type"}}, {});
}

}  // namespace

void addSystemTools(ProgramTable& table) {
    addSystemInformation(table);
    addNetwork(table);
    addServices(table);
}

}  // namespace quorvel::tables
