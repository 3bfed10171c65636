/*
 * Builds the program table the approval rules look programs up in: for each program name, its
 * readings with their options, option placement and effect. Small helpers append a reading under a
 * name, add the GNU --help and --version pair, and join option lists, so that one program's list
 * can extend another's (tail builds on head). Listing and reading tools go in as reads, and local
 * file changers as changes through one shared lambda. programTable assembles a fresh table from
 * the groups in a fixed order on each call.
 */
#include "core/assistant/agent/ProgramTables.h"

#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel {

namespace tables {

// operator[] creates the program's rule on first use, and later calls append to it, so a program
// added more than once keeps its readings in call order. The reading is moved in.
void add(ProgramTable& table, const std::string& name, ProgramReading reading) {
    table[name].readings.push_back(std::move(reading));
}

// Every GNU tool takes --help and --version with no value. The pair is appended to the end of a
// copy of the list, which is then returned.
Options gnu(Options options) {
    options.emplace_back("--help");
    options.emplace_back("--version");
    return options;
}

// The first list arrives as a copy, so the caller's list stays unchanged; the extra options follow
// it in order.
Options joined(Options options, const Options& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

namespace {

// ---- listing and reading files; every option of these only reads ----

void addListings(ProgramTable& table) {
    // Names in one string are twins ("-a --all" is one option). -I, -T and -w take the next word
    // or a joined value. --color and --hyperlink take only a joined value, so in "ls --color
    // always" the word "always" is an operand.
    const Options ls = gnu({
        {"-1"},
        {"-a --all"},
        {"-A --almost-all"},
        {"-b --escape"},
        {"-B --ignore-backups"},
        {"-c"},
        {"-C"},
        {"-d --directory"},
        {"-D"},
        {"-f"},
        {"-F --classify", noValue, joinedValue},
        {"-g"},
        {"-G --no-group"},
        {"-h --human-readable"},
        {"-H --dereference-command-line"},
        {"-i --inode"},
        {"-I --ignore", takesValue},
        {"-k --kibibytes"},
        {"-l"},
        {"-L --dereference"},
        {"-m"},
        {"-n --numeric-uid-gid"},
        {"-N --literal"},
        {"-o"},
        {"-p"},
        {"-q --hide-control-chars"},
        {"-Q --quote-name"},
        {"-r --reverse"},
        {"-R --recursive"},
        {"-s --size"},
        {"-S"},
        {"-t"},
        {"-T --tabsize", takesValue},
        {"-u"},
        {"-U"},
        {"-v"},
        {"-w --width", takesValue},
        {"-x"},
        {"-X"},
        {"-Z --context"},
        {"--author"},
        {"--block-size", takesValue},
        {"--color", joinedValue},
        {"--dired"},
        {"--file-type"},
        {"--format", takesValue},
        {"--full-time"},
        {"--group-directories-first"},
        {"--si"},
        {"--dereference-command-line-symlink-to-dir"},
        {"--hide", takesValue},
        {"--hyperlink", joinedValue},
        {"--indicator-style", takesValue},
        {"--show-control-chars"},
        {"--quoting-style", takesValue},
        {"--sort", takesValue},
        {"--time", takesValue},
        {"--time-style", takesValue},
        {"--zero"},
    });
    // Every ls option only reads, so a glob or $PWD among the words cannot make it do more. Effect
    // stays reads, placement anywhere and operands unlimited, by the defaults.
    add(table, "ls", {.options = ls, .wordsMayExpand = true});

    const Options cat = gnu({
        {"-A --show-all"},
        {"-b --number-nonblank"},
        {"-e"},
        {"-E --show-ends"},
        {"-n --number"},
        {"-s --squeeze-blank"},
        {"-t"},
        {"-T --show-tabs"},
        {"-u"},
        {"-v --show-nonprinting"},
    });
    add(table, "cat", {.options = cat, .wordsMayExpand = true});

    const Options head = gnu({
        {"-c --bytes", takesValue},
        {"-n --lines", takesValue},
        {"-q --quiet --silent"},
        {"-v --verbose"},
        {"-z --zero-terminated"},
    });
    // numberOptions lets "head -5" stand for a line count.
    add(table, "head", {.options = head, .numberOptions = true, .wordsMayExpand = true});
    // tail extends head's list, so it also has head's --help and --version. -f takes no value and
    // --follow only a joined one ("--follow=name"); -s and --pid take the next word.
    const Options tail = joined(head, {
                                          {"-f --follow", noValue, joinedValue},
                                          {"-F"},
                                          {"-s --sleep-interval", takesValue},
                                          {"--retry"},
                                          {"--pid", takesValue},
                                          {"--max-unchanged-stats", takesValue},
                                      });
    add(table, "tail", {.options = tail, .numberOptions = true, .wordsMayExpand = true});

    // -c --format and --printf take the format as the next word or joined; --cached takes its mode
    // the same way.
    const Options stat = gnu({
        {"-L --dereference"},
        {"-f --file-system"},
        {"-c --format", takesValue},
        {"-t --terse"},
        {"-Z"},
        {"--printf", takesValue},
        {"--cached", takesValue},
    });
    add(table, "stat", {.options = stat, .wordsMayExpand = true});

    // Left out: -p puts the access time back (a write) and -z starts decompressors.
    const Options file = {
        {"-b --brief"},
        {"-c --checking-printout"},
        {"-d"},
        {"-E"},
        {"-h --no-dereference"},
        {"-i --mime"},
        {"-k --keep-going"},
        {"-l --list"},
        {"-L --dereference"},
        {"-N --no-pad"},
        {"-n"},
        {"-r --raw"},
        {"-s --special-files"},
        {"-S"},
        {"-v --version"},
        {"-0 --print0"},
        {"-e --exclude", takesValue},
        {"-F --separator", takesValue},
        {"-f --files-from", readsListOfFiles},
        {"-m --magic-file", readsFile},
        {"-P --parameter", takesValue},
        {"--exclude-quiet", takesValue},
        {"--extension"},
        {"--mime-type"},
        {"--mime-encoding"},
        {"--apple"},
        {"--help"},
    };
    // No gnu() here: --help and -v --version are listed by hand. Without wordsMayExpand, a word
    // the shell may still expand makes file ask. -f names a file listing the files it reads and -m
    // a magic file it reads, for the rules that look for files a program reads.
    add(table, "file", {.options = file});

    const Options wc = gnu({
        {"-c --bytes"},
        {"-l --lines"},
        {"-L --max-line-length"},
        {"-m --chars"},
        {"-w --words"},
        {"--files0-from", readsListOfFiles},
        {"--total", takesValue},
    });
    // --files0-from names a file that lists the files wc reads; --total takes its mode as a value.
    add(table, "wc", {.options = wc, .wordsMayExpand = true});

    // -X names an exclude file that du reads. --time takes only a joined value, so "du --time x"
    // reads x as an operand.
    const Options du = gnu({
        {"-0 --null"},
        {"-a --all"},
        {"-b --bytes"},
        {"-B --block-size", takesValue},
        {"-c --total"},
        {"-d --max-depth", takesValue},
        {"-D --dereference-args"},
        {"-h --human-readable"},
        {"-H"},
        {"-k"},
        {"-L --dereference"},
        {"-l --count-links"},
        {"-m"},
        {"-P --no-dereference"},
        {"-s --summarize"},
        {"-S --separate-dirs"},
        {"-t --threshold", takesValue},
        {"-x --one-file-system"},
        {"-X --exclude-from", readsFile},
        {"--files0-from", readsListOfFiles},
        {"--apparent-size"},
        {"--inodes"},
        {"--si"},
        {"--time", joinedValue},
        {"--time-style", takesValue},
        {"--exclude", takesValue},
    });
    add(table, "du", {.options = du, .wordsMayExpand = true});

    const Options df = gnu({
        {"-a --all"},
        {"-B --block-size", takesValue},
        {"-h --human-readable"},
        {"-H --si"},
        {"-i --inodes"},
        {"-k"},
        {"-l --local"},
        {"-P --portability"},
        {"-t --type", takesValue},
        {"-T --print-type"},
        {"-v"},
        {"-x --exclude-type", takesValue},
        {"--no-sync"},
        {"--sync"},
        {"--output", joinedValue},
        {"--total"},
    });
    // --output takes only a joined field list; -t and -x take a filesystem type.
    add(table, "df", {.options = df, .wordsMayExpand = true});

    const Options basename = gnu({
        {"-a --multiple"},
        {"-s --suffix", takesValue},
        {"-z --zero"},
    });
    // Each name gets its own copy of one reading with the same option list.
    for (const char* tool : {"basename", "dirname"})
        add(table, tool, {.options = basename, .wordsMayExpand = true});

    const Options readlink = gnu({
        {"-e --canonicalize-existing"},
        {"-f --canonicalize"},
        {"-m --canonicalize-missing"},
        {"-n --no-newline"},
        {"-q --quiet"},
        {"-s --silent"},
        {"-v --verbose"},
        {"-z --zero"},
    });
    add(table, "readlink", {.options = readlink, .wordsMayExpand = true});

    const Options realpath = gnu({
        {"-e --canonicalize-existing"},
        {"-L --logical"},
        {"-m --canonicalize-missing"},
        {"-P --physical"},
        {"-q --quiet"},
        {"-s --strip --no-symlinks"},
        {"-z --zero"},
        {"--relative-to", takesValue},
        {"--relative-base", takesValue},
    });
    // --relative-to and --relative-base take a directory as the next word or joined.
    add(table, "realpath", {.options = realpath, .wordsMayExpand = true});

    // -c --check takes no value; it marks the operands as checksum lists whose named files are
    // read.
    const Options sum = gnu({
        {"-b --binary"},
        {"-c --check", operandsListFiles},
        {"-t --text"},
        {"-w --warn"},
        {"-z --zero"},
        {"--tag"},
        {"--ignore-missing"},
        {"--quiet"},
        {"--status"},
        {"--strict"},
    });
    // Seven tool names share this one list, each under its own reading.
    for (const char* tool :
         {"md5sum", "sha1sum", "sha256sum", "sha512sum", "sha224sum", "sha384sum", "b2sum"})
        add(table, tool, {.options = sum, .wordsMayExpand = true});
    const Options shasum = gnu({
        {"-a --algorithm", takesValue},
        {"-b --binary"},
        {"-c --check", operandsListFiles},
        {"-U"},
        {"-p"},
        {"-0 --01"},
        {"-s --status"},
        {"-t --text"},
        {"--tag"},
        {"--ignore-missing"},
        {"--quiet"},
        {"--strict"},
        {"--warn"},
    });
    add(table, "shasum", {.options = shasum, .wordsMayExpand = true});
    // Here --check has no short twin, and -a and -l take values.
    const Options cksum = gnu({
        {"-a --algorithm", takesValue},
        {"-l --length", takesValue},
        {"-z --zero"},
        {"--base64"},
        {"--check", operandsListFiles},
        {"--raw"},
        {"--tag"},
        {"--untagged"},
    });
    add(table, "cksum", {.options = cksum, .wordsMayExpand = true});

    // The shell's own: options only before the first operand.
    const Options echo = {
        {"-n"},
        {"-e"},
        {"-E"},
    };
    // The first operand ends the options, so "echo hi -n" prints "-n". There is no gnu() pair:
    // only -n, -e and -E are known.
    add(table, "echo",
        {.placement = OptionPlacement::beforeOperands, .options = echo, .wordsMayExpand = true});
    // No options are listed, so any option word before the first operand is unknown and the
    // command asks. What remains must pass readonly::printfBuiltin, a positive check over what was
    // read.
    add(table, "printf",
        {.placement = OptionPlacement::beforeOperands,
         .wordsMayExpand = true,
         .check = readonly::printfBuiltin});
    const Options pwd = {
        {"-L"},
        {"-P"},
    };
    // true, false and pwd share pwd's -L and -P. maxOperands 0 makes any operand unknown, so such
    // a command asks.
    for (const char* nothing : {"true", "false", "pwd"})
        add(table, nothing, {.options = pwd, .maxOperands = 0});
}

// ---- programs that change local files, for Always Allow ----

void addChanges(ProgramTable& table) {
    // Captures table by reference. Each call adds one reading with effect changes, the gnu() pair
    // appended, and wordsMayExpand, because every listed option makes only the same kind of local
    // change.
    const auto changes = [&](const std::string& name, Options options) {
        add(table, name,
            {.effect = Effect::changes,
             .options = gnu(std::move(options)),
             .wordsMayExpand = true});
    };
    // "-r -R --recursive" gives one option three names. --interactive and --preserve-root take
    // only a joined value.
    changes("rm", {
                      {"-f --force"},
                      {"-i"},
                      {"-I"},
                      {"-r -R --recursive"},
                      {"-d --dir"},
                      {"-v --verbose"},
                      {"--interactive", joinedValue},
                      {"--one-file-system"},
                      {"--preserve-root", joinedValue},
                  });
    changes("rmdir", {
                         {"-p --parents"},
                         {"-v --verbose"},
                         {"--ignore-fail-on-non-empty"},
                     });
    // -m --mode takes the mode as the next word or joined.
    changes("mkdir", {
                         {"-m --mode", takesValue},
                         {"-p --parents"},
                         {"-v --verbose"},
                     });
    // -d, -r, -t and --time each take the next word or a joined value.
    changes("touch", {
                         {"-a"},
                         {"-c --no-create"},
                         {"-d --date", takesValue},
                         {"-f"},
                         {"-h --no-dereference"},
                         {"-m"},
                         {"-r --reference", takesValue},
                         {"-t", takesValue},
                         {"--time", takesValue},
                     });
    // cp's and mv's -u take no value, --update a joined one in newer versions.
    changes("cp", {
                      {"-a --archive"},
                      {"-b"},
                      {"-d"},
                      {"-f --force"},
                      {"-H"},
                      {"-i --interactive"},
                      {"-l --link"},
                      {"-L --dereference"},
                      {"-n --no-clobber"},
                      {"-P --no-dereference"},
                      {"-p"},
                      {"-r -R --recursive"},
                      {"-s --symbolic-link"},
                      {"-S --suffix", takesValue},
                      {"-t --target-directory", takesValue},
                      {"-T --no-target-directory"},
                      {"-u --update", noValue, joinedValue},
                      {"-v --verbose"},
                      {"-x --one-file-system"},
                      {"--attributes-only"},
                      {"--backup", joinedValue},
                      {"--copy-contents"},
                      {"--preserve", joinedValue},
                      {"--no-preserve", takesValue},
                      {"--parents"},
                      {"--reflink", joinedValue},
                      {"--remove-destination"},
                      {"--sparse", takesValue},
                      {"--strip-trailing-slashes"},
                      {"--debug"},
                  });
    changes("mv", {
                      {"-b"},
                      {"-f --force"},
                      {"-i --interactive"},
                      {"-n --no-clobber"},
                      {"-S --suffix", takesValue},
                      {"-t --target-directory", takesValue},
                      {"-T --no-target-directory"},
                      {"-u --update", noValue, joinedValue},
                      {"-v --verbose"},
                      {"--backup", joinedValue},
                      {"--no-copy"},
                      {"--strip-trailing-slashes"},
                      {"--debug"},
                      {"--exchange"},
                  });
    // "-d -F --directory" makes three names of one option; -S and -t take values.
    changes("ln", {
                      {"-b"},
                      {"-d -F --directory"},
                      {"-f --force"},
                      {"-i --interactive"},
                      {"-n --no-dereference"},
                      {"-r --relative"},
                      {"-s --symbolic"},
                      {"-S --suffix", takesValue},
                      {"-t --target-directory", takesValue},
                      {"-T --no-target-directory"},
                      {"-v --verbose"},
                      {"-L --logical"},
                      {"-P --physical"},
                      {"--backup", joinedValue},
                  });
    // Only the listed options are known, so a mode written as an option word, such as "chmod -w
    // f", is unknown and the command asks. --reference takes a file as its value.
    changes("chmod", {
                         {"-c --changes"},
                         {"-f --silent --quiet"},
                         {"-v --verbose"},
                         {"-R --recursive"},
                         {"--preserve-root"},
                         {"--reference", takesValue},
                     });
    // chown and chgrp share one list. --from takes the owner to match and --reference a file, each
    // as the next word or joined.
    for (const char* owner : {"chown", "chgrp"})
        changes(owner, {
                           {"-c --changes"},
                           {"-f --silent --quiet"},
                           {"-v --verbose"},
                           {"-h --no-dereference"},
                           {"-R --recursive"},
                           {"-H"},
                           {"-L"},
                           {"-P"},
                           {"--dereference"},
                           {"--from", takesValue},
                           {"--preserve-root"},
                           {"--reference", takesValue},
                       });
}

}  // namespace

// Adds listings first, then changes, each through add, which appends.
void addFileTools(ProgramTable& table) {
    addListings(table);
    addChanges(table);
}

}  // namespace tables

// Builds a new table on every call and returns it by value. The groups are added in this fixed
// order, which sets the order of the readings for any name that more than one group adds.
ProgramTable programTable() {
    ProgramTable table;
    tables::addFileTools(table);
    tables::addTextTools(table);
    tables::addReaders(table);
    tables::addSystemTools(table);
    tables::addGit(table);
    return table;
}

}  // namespace quorvel
