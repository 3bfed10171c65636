/*
 * Registers readings for programs that report identity, hardware and network state, in three
 * helpers that addSystemTools runs before addServices. Several readings also carry a check from
 * ReadOnlyArguments: date, env, sysctl, ip, netstat, ss, arp and route. notVouched marks options
 * such as dmesg's clearing ones and the name-server lookups the comments note. maxOperands 0
 * admits a program only with no operand, as with mount. placement changes how words are split into
 * options: wholeWords for ip, ifconfig and sw_vers, beforeOperands for type and env, and
 * checkerReads for ps.
 */
#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

// The system and its network.
namespace quorvel::tables {

namespace {

// Each program here reports who or where the command runs, and is added with its own options and
// operand limit.
void addIdentity(ProgramTable& table) {
    const Options uptime = {
        {"-p --pretty"},
        {"-s --since"},
        {"-h --help"},
        {"-V --version"},
    };
    // Used as written, without gnu. With maxOperands 0, any operand such as a file name rules the
    // reading out.
    add(table, "uptime", {.options = uptime, .maxOperands = 0});

    const Options uname = gnu({
        {"-a --all"},
        {"-s --kernel-name"},
        {"-n --nodename"},
        {"-r --kernel-release"},
        {"-v --kernel-version"},
        {"-m --machine"},
        {"-p --processor"},
        {"-i --hardware-platform"},
        {"-o --operating-system"},
    });
    // gnu-wrapped flags with no values, and no operands allowed.
    add(table, "uname", {.options = uname, .maxOperands = 0});

    // Given a name, or -F and -b, hostname sets it. Its fully qualified names, domain,
    // addresses and aliases are looked up on a name server (NIS for -y).
    // clang-format off
    const Options hostname = {
        {"-f --fqdn --long", notVouched},
        {"-s --short"},
        {"-i --ip-address", notVouched},
        {"-I --all-ip-addresses"},
        {"-d --domain", notVouched},
        {"-A --all-fqdns", notVouched},
        {"-a --alias", notVouched},
        {"-y --yp --nis", notVouched},
        {"-V --version"},
        {"-h --help"},
    };
    // clang-format on
    add(table, "hostname", {.options = hostname, .maxOperands = 0});

    // An empty list through gnu, with no operands allowed, so only gnu's options are accepted.
    add(table, "whoami", {.options = gnu({}), .maxOperands = 0});
    const Options id = gnu({
        {"-a"},
        {"-Z --context"},
        {"-g --group"},
        {"-G --groups"},
        {"-n --name"},
        {"-r --real"},
        {"-u --user"},
        {"-z --zero"},
    });
    // Operands are allowed here, unlike whoami, and they may expand.
    add(table, "id", {.options = id, .wordsMayExpand = true});
    // groups accepts names as operands, which may expand, with only gnu's options.
    add(table, "groups", {.options = gnu({}), .wordsMayExpand = true});

    // Left out: -s and --set set the clock.
    const Options date = gnu({
        {"-d --date", takesValue},
        {"--debug"},
        {"-f --file", readsFile},
        {"-I --iso-8601", joinedValue},
        {"--resolution"},
        {"-R --rfc-email --rfc-2822"},
        {"--rfc-3339", takesValue},
        {"-r --reference", takesValue},
        {"-u --utc --universal"},
    });
    // Beyond the option list, every date reading also goes through readonly::date. -f is readsFile
    // and -d consumes the next word.
    add(table, "date", {.options = date, .check = readonly::date});

    // ps only reads, whatever it is given, in all its option styles.
    add(table, "ps", {.placement = OptionPlacement::checkerReads, .wordsMayExpand = true});

    const Options which = gnu({
        {"-a --all"},
        {"-s"},
        {"-i --read-alias"},
        {"--skip-alias"},
        {"--skip-dot"},
        {"--skip-tilde"},
        {"--show-dot"},
        {"--show-tilde"},
        {"--tty-only"},
    });
    // Operands, the program names to look up, may expand, and no option takes a value.
    add(table, "which", {.options = which, .wordsMayExpand = true});
    // The shell's own: options only before the first operand.
    // clang-format off
    const Options type = {
        {"-a"},
        {"-f"},
        {"-p"},
        {"-P"},
        {"-t"},
    };
    // clang-format on
    add(table, "type",
        {.placement = OptionPlacement::beforeOperands, .options = type, .wordsMayExpand = true});

    // env stops at the first operand: the program it runs (which the check refuses).
    const Options env = gnu({
        {"-i --ignore-environment"},
        {"-0 --null"},
        {"-u --unset", takesValue},
    });
    // beforeOperands stops option parsing at the first operand, and readonly::env then judges the
    // rest.
    add(table, "env",
        {.placement = OptionPlacement::beforeOperands, .options = env, .check = readonly::env});
    // Only -0 is added to gnu's options, and operands may expand.
    add(table, "printenv", {.options = gnu({{"-0 --null"}}), .wordsMayExpand = true});

    const Options locale = gnu({
        {"-a --all-locales"},
        {"-m --charmaps"},
        {"-c --category-name"},
        {"-k --keyword-name"},
        {"-v --verbose"},
        {"--usage"},
    });
    // No option takes a value, and no operand limit is set.
    add(table, "locale", {.options = locale});
    const Options getconf = {
        {"-a"},
        {"-v", takesValue},
    };
    // Not passed through gnu. -v consumes the next word, so "getconf -v spec NAME" leaves NAME as
    // an operand.
    add(table, "getconf", {.options = getconf});
}

// Each program here lists devices, memory or kernel state.
void addHardware(ProgramTable& table) {
    // Used without gnu. -C and -c are notVouched, as clearing the buffer is marked, and -F is
    // readsFile.
    const Options dmesg = {
        {"-C --clear", notVouched},
        {"-c --read-clear", notVouched},
        {"-d --show-delta"},
        {"-e --reltime"},
        {"-F --file", readsFile},
        {"-f --facility", takesValue},
        {"-H --human"},
        {"-h --help"},
        {"-k --kernel"},
        {"-L --color", joinedValue},
        {"-l --level", takesValue},
        {"-P --nopager"},
        {"-p --force-prefix"},
        {"-r --raw"},
        {"-S --syslog"},
        {"-s --buffer-size", takesValue},
        {"-T --ctime"},
        {"-t --notime"},
        {"-u --userspace"},
        {"-V --version"},
        {"-w --follow"},
        {"-W --follow-new"},
        {"-x --decode"},
        {"-J --json"},
        {"--since", takesValue},
        {"--until", takesValue},
        {"--time-format", takesValue},
    };
    // dmesg takes no operands, so any extra word rules the reading out.
    add(table, "dmesg", {.options = dmesg, .maxOperands = 0});

    // -T is joinedValue. -o, -x, -e, -I, -E, -w, -Q, --highlight and --sysroot consume the next
    // word. Device names are allowed as operands.
    const Options lsblk = gnu({
        {"-a --all"},
        {"-b --bytes"},
        {"-D --discard"},
        {"-d --nodeps"},
        {"-E --dedup", takesValue},
        {"-e --exclude", takesValue},
        {"-f --fs"},
        {"-I --include", takesValue},
        {"-i --ascii"},
        {"-J --json"},
        {"-l --list"},
        {"-M --merge"},
        {"-m --perms"},
        {"-N --nvme"},
        {"-n --noheadings"},
        {"-O --output-all"},
        {"-o --output", takesValue},
        {"-P --pairs"},
        {"-p --paths"},
        {"-r --raw"},
        {"-S --scsi"},
        {"-s --inverse"},
        {"-T --tree", joinedValue},
        {"-t --topology"},
        {"-u"},
        {"-v --virtio"},
        {"-w --width", takesValue},
        {"-x --sort", takesValue},
        {"-y --shell"},
        {"-z --zoned"},
        {"-A"},
        {"-Q --filter", takesValue},
        {"--highlight", takesValue},
        {"--sysroot", takesValue},
    });
    // No maxOperands is given, so devices may follow as operands.
    add(table, "lsblk", {.options = lsblk});

    // -e, -p and -C are joinedValue, and -s consumes the next word.
    const Options lscpu = gnu({
        {"-a --all"},
        {"-b --online"},
        {"-c --offline"},
        {"-e --extended", joinedValue},
        {"-p --parse", joinedValue},
        {"-s --sysroot", takesValue},
        {"-x --hex"},
        {"-y --physical"},
        {"-J --json"},
        {"-B --bytes"},
        {"-C --caches", joinedValue},
        {"--output-all"},
    });
    // No operands are allowed.
    add(table, "lscpu", {.options = lscpu, .maxOperands = 0});

    // clang-format off
    const Options lsusb = {
        {"-v --verbose"},
        {"-s", takesValue},
        {"-d", takesValue},
        {"-D", takesValue},
        {"-t --tree"},
        {"-V --version"},
        {"-h --help"},
    };
    // clang-format on
    add(table, "lsusb", {.options = lsusb, .maxOperands = 0});

    // -q is notVouched, and -s, -d, -i, -p and -F consume the next word.
    const Options lspci = gnu({
        {"-m"},
        {"-t"},
        {"-v"},
        {"-k"},
        {"-x"},
        {"-b"},
        {"-D"},
        {"-P"},
        {"-n"},
        // asks a name server for the names of devices the ID database lacks
        {"-q", notVouched},
        {"-s", takesValue},
        {"-d", takesValue},
        {"-i", takesValue},
        {"-p", takesValue},
        {"-F", takesValue},
    });
    // No operands are allowed.
    add(table, "lspci", {.options = lspci, .maxOperands = 0});

    // -s and -c take the next word. In "free -s 2 -c 3" both numbers are consumed, leaving no
    // operand.
    const Options free = gnu({
        {"-b --bytes"},
        {"--kilo"},
        {"--mega"},
        {"--giga"},
        {"--tera"},
        {"--peta"},
        {"-k --kibi"},
        {"-m --mebi"},
        {"-g --gibi"},
        {"--tebi"},
        {"--pebi"},
        {"-p"},
        {"-h --human"},
        {"--si"},
        {"-l --lohi"},
        {"-L --line"},
        {"-t --total"},
        {"-v --committed"},
        {"-s --seconds", takesValue},
        {"-c --count", takesValue},
        {"-w --wide"},
    });
    // With maxOperands 0, "free 5" is not taken.
    add(table, "free", {.options = free, .maxOperands = 0});

    // Single-dash long names, matched as whole words by the placement below rather than as bundled
    // letters.
    const Options swVers = {
        {"-productName"},
        {"-productVersion"},
        {"-productVersionExtra"},
        {"-buildVersion"},
    };
    // wholeWords makes "-productName" one option instead of -p, -r and so on. No operands are
    // allowed.
    add(table, "sw_vers",
        {.placement = OptionPlacement::wholeWords, .options = swVers, .maxOperands = 0});
    // clang-format off
    const Options lsbRelease = {
        {"-v --version"},
        {"-i --id"},
        {"-d --description"},
        {"-r --release"},
        {"-c --codename"},
        {"-a --all"},
        {"-s --short"},
        {"-h --help"},
    };
    // clang-format on
    add(table, "lsb_release", {.options = lsbRelease, .maxOperands = 0});
    // -c consumes a value, and one operand is allowed. In "vm_stat -c 5 1" the 5 goes to -c and 1
    // is the single operand.
    add(table, "vm_stat", {.options = {{"-c", takesValue}}, .maxOperands = 1});

    // Left out: -w and --write set values, -p and --load read them from a file to set.
    const Options sysctl = {
        {"-a -A -X --all"},
        {"-b --binary"},
        {"-e --ignore"},
        {"-N --names"},
        {"-n --values"},
        {"-q --quiet"},
        {"-o"},
        {"-x"},
        {"-h --help"},
        {"-r --pattern", takesValue},
        {"-V --version"},
    };
    // Beyond this list, readonly::sysctl also judges every sysctl reading. -a, -A and -X are
    // aliases of one option.
    add(table, "sysctl", {.options = sysctl, .check = readonly::sysctl});
    // Only without any argument: with one it mounts.
    add(table, "mount", {.maxOperands = 0});
}

// Network tools, most with a check from ReadOnlyArguments beyond their option lists.
void addNetwork(ProgramTable& table) {
    // ip reads whole words before its object; -batch reads commands from a file.
    const Options ip = {
        {"-4"},
        {"-6"},
        {"-0"},
        {"-B"},
        {"-M"},
        {"-br -brief"},
        {"-s -stats -statistics"},
        {"-d -details"},
        {"-c -color"},
        {"-o -oneline"},
        {"-j -json"},
        {"-p -pretty"},
        {"-h -human -human-readable"},
        // names the addresses it lists, asking a name server
        {"-r -resolve", notVouched},
        {"-a -all"},
        {"-t -timestamp"},
        {"-ts -tshort"},
        {"-N -numeric"},
        {"-f -family", takesValue},
        {"-n -netns", takesValue},
    };
    // With wholeWords, "-brief" is one option rather than letters. readonly::ip then judges the
    // command.
    add(table, "ip",
        {.placement = OptionPlacement::wholeWords, .options = ip, .check = readonly::ip});
    // After the interface name ifconfig reads settings.
    const Options ifconfig = {
        {"-a"},
        {"-s"},
        {"-v"},
    };
    // With wholeWords and at most one operand, "ifconfig eth0" passes and "ifconfig eth0 up" does
    // not.
    add(table, "ifconfig",
        {.placement = OptionPlacement::wholeWords, .options = ifconfig, .maxOperands = 1});

    // Only -A consumes a value. readonly::netstat judges each reading below.
    const Options netstat = gnu({
        {"-a --all"},
        {"-A --protocol", takesValue},
        {"-c --continuous"},
        {"-C --cache"},
        {"-e --extend"},
        {"-F --fib"},
        {"-g --groups"},
        {"-i --interfaces"},
        {"-I"},
        {"-l --listening"},
        {"-M --masquerade"},
        {"-n --numeric"},
        {"--numeric-hosts"},
        {"--numeric-ports"},
        {"--numeric-users"},
        {"-N --symbolic"},
        {"-o --timers"},
        {"-p --programs"},
        {"-r --route"},
        {"-s --statistics"},
        {"-t --tcp"},
        {"-T"},
        {"-u --udp"},
        {"-U --udplite"},
        {"-v --verbose"},
        {"-w --raw"},
        {"-W --wide"},
        {"-x --unix"},
        {"-Z"},
        {"-4"},
        {"-6"},
    });
    // Beyond the options, readonly::netstat judges every netstat reading.
    add(table, "netstat", {.options = netstat, .check = readonly::netstat});

    // Left out: -K kills sockets and -D dumps to a file. -r asks a name server for the names of
    // the addresses it lists, and a filter read from a file may name hosts.
    const Options ss = {
        {"-h --help"},
        {"-V --version"},
        {"-H --no-header"},
        {"-O --oneline"},
        {"-n --numeric"},
        {"-r --resolve", notVouched},
        {"-a --all"},
        {"-l --listening"},
        {"-o --options"},
        {"-e --extended"},
        {"-m --memory"},
        {"-T --threads"},
        {"-p --processes"},
        {"-i --info"},
        {"-s --summary"},
        {"-E --events"},
        {"-Z --context"},
        {"-z --contexts"},
        {"-b --bpf"},
        {"-N --net", takesValue},
        {"-4 --ipv4"},
        {"-6 --ipv6"},
        {"-0 --packet"},
        {"-t --tcp"},
        {"-u --udp"},
        {"-d --dccp"},
        {"-w --raw"},
        {"-x --unix"},
        {"-S --sctp"},
        {"-M --mptcp"},
        {"-A --query --socket", takesValue},
        {"-f --family", takesValue},
        {"-F --filter", takesValue, notVouched},
        {"--tipcinfo"},
        {"--tos"},
        {"--cgroup"},
        {"--vsock"},
        {"--xdp"},
        {"--inet-sockopt"},
    };
    // -F both consumes a value and is notVouched. -r is notVouched too, and -N, -A and -f consume
    // the next word.
    add(table, "ss", {.options = ss, .check = readonly::ss});

    const Options arp = gnu({
        {"-a --all"},
        {"-e"},
        {"-n --numeric"},
        {"-v --verbose"},
        {"-i --device", takesValue},
        {"-H -t --hw-type", takesValue},
    });
    // At most one operand, a host, is allowed, and readonly::arp judges the command.
    add(table, "arp", {.options = arp, .maxOperands = 1, .check = readonly::arp});

    const Options route = gnu({
        {"-n --numeric"},
        {"-e --extend"},
        {"-v --verbose"},
        {"-A", takesValue},
        {"-C --cache"},
        {"-F --fib"},
    });
    // No operands are allowed, and readonly::route judges the options given.
    add(table, "route", {.options = route, .maxOperands = 0, .check = readonly::route});
}

}  // namespace

// Runs the three local helpers, then addServices from the services file, so one call registers all
// of these programs.
void addSystemTools(ProgramTable& table) {
    addIdentity(table);
    addHardware(table);
    addNetwork(table);
    addServices(table);
}

}  // namespace quorvel::tables
