/*
 * Registers, in one ProgramTable, the option tables for text search, filter, dump, comparison and
 * scripting programs, plus find, test, [ and tar, whose words also go to check functions.
 * addTextTools is the only function with external linkage; it runs five helpers from the anonymous
 * namespace, and each helper calls add once per program name with a settings struct filled by
 * designated fields. Each option entry lists all its spellings, space-separated, in one string,
 * and may carry marks such as takesValue, readsFile, readsListOfFiles, joinedValue or notVouched.
 * grepOptions and tarOptions return function-local statics shared by several program names, and
 * zgrep edits a copy so its change never reaches the others. Some lists are passed through gnu()
 * and others are written out in full.
 */
#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

// Searching, filtering and showing text, and the programs whose words a checker reads (find,
// test, tar).
namespace quorvel::tables {

namespace {

// Builds grep's option list once, on the first call, and returns a reference to that one static
// object. grep, egrep, fgrep, the five unjudged grep names and zgrep's copy all start from it, so
// an edit here changes every one of them. In this list only -f reads a file, -e takes a separate
// value, and --color takes its value only joined, as in --color=always.
const Options& grepOptions() {
    // The list is not passed through gnu(), so --help and -V --version are written into it by
    // hand.
    static const Options kOptions = {
        {"-E --extended-regexp"},
        {"-F --fixed-strings"},
        {"-G --basic-regexp"},
        {"-P --perl-regexp"},
        {"-e --regexp", takesValue},
        {"-f --file", readsFile},
        {"-i -y --ignore-case"},
        {"--no-ignore-case"},
        {"-w --word-regexp"},
        {"-x --line-regexp"},
        {"-z --null-data"},
        {"-s --no-messages"},
        {"-v --invert-match"},
        {"-V --version"},
        {"--help"},
        {"-b --byte-offset"},
        {"-n --line-number"},
        {"--line-buffered"},
        {"-H --with-filename"},
        {"-h --no-filename"},
        {"--label", takesValue},
        {"-o --only-matching"},
        {"-q --quiet --silent"},
        {"--binary-files", takesValue},
        {"-a --text"},
        {"-I"},
        {"-d --directories", takesValue},
        {"-D --devices", takesValue},
        {"-r --recursive"},
        {"-R --dereference-recursive"},
        {"--include", takesValue},
        {"--exclude", takesValue},
        {"--exclude-from", readsFile},
        {"--exclude-dir", takesValue},
        {"-L --files-without-match"},
        {"-l --files-with-matches"},
        {"-c --count"},
        {"-T --initial-tab"},
        {"-Z --null"},
        {"-A --after-context", takesValue},
        {"-B --before-context", takesValue},
        {"-C --context", takesValue},
        {"--color --colour", joinedValue},
        {"-U --binary"},
        {"-m --max-count", takesValue},
    };
    return kOptions;
}

void addSearches(ProgramTable& table) {
    // The three names share one option list and identical settings. scriptOptions marks -e and -f,
    // the two ways grep takes its patterns other than as the first operand.
    for (const char* grep : {"grep", "egrep", "fgrep"})
        add(table, grep,
            {.options = grepOptions(),
             .numberOptions = true,
             .wordsMayExpand = true,
             .scriptOptions = {"-e", "-f"}});
    // zgrep is a script that copies a pattern file to a temporary file of its own.
    Options zgrep;
    // Each entry is copied into zgrep's own list, and only the copy that isNamed matches for -f
    // loses its vouched mark. back() is the entry just pushed, so the change lands on the copy and
    // not on the static list, which keeps -f vouched for grep and the other names.
    for (const auto& option : grepOptions()) {
        zgrep.push_back(option);
        if (option.isNamed("-f")) zgrep.back().vouched = false;
    }
    // Apart from the altered -f, zgrep's settings match grep's, including numberOptions,
    // wordsMayExpand and both script options.
    add(table, "zgrep",
        {.options = zgrep,
         .numberOptions = true,
         .wordsMayExpand = true,
         .scriptOptions = {"-e", "-f"}});
    // These five are marked Effect::unjudged and, unlike grep and zgrep, leave wordsMayExpand
    // unset. They use the unmodified shared list, so their -f stays vouched as it is in grep.
    for (const char* grep : {"zegrep", "zfgrep", "xzgrep", "bzgrep", "rgrep"})
        add(table, grep,
            {.effect = Effect::unjudged,
             .options = grepOptions(),
             .numberOptions = true,
             .scriptOptions = {"-e", "-f"}});

    // jq's list goes through gnu(). -f and -L are its only file-reading entries, --indent is its
    // only entry taking a value, and --args and --jsonargs are plain flags.
    const Options jq = gnu({
        {"-c --compact-output"},
        {"-n --null-input"},
        {"-R --raw-input"},
        {"-r --raw-output"},
        {"--raw-output0"},
        {"-j --join-output"},
        {"-a --ascii-output"},
        {"-S --sort-keys"},
        {"-C --color-output"},
        {"-M --monochrome-output"},
        {"--tab"},
        {"--indent", takesValue},
        {"--unbuffered"},
        {"--stream"},
        {"--stream-errors"},
        {"--seq"},
        {"-s --slurp"},
        {"-e --exit-status"},
        {"-f --from-file", readsFile},
        {"-L", readsFile},
        {"--args"},
        {"--jsonargs"},
    });
    // Only the option list is set for jq, so every other field keeps its default and no option is
    // named as carrying a script.
    add(table, "jq", {.options = jq});
}

void addFilters(ProgramTable& table) {
    // Every list in this helper except column's goes through gnu(). sort's first five entries are
    // its only unvouched ones: -o names a file sort writes, -T a directory for temporary files,
    // --compress-program a program to run, and --files0-from reads the names of its inputs from a
    // file. -c --check carries both noValue and joinedValue, so it is written bare or with a
    // joined word such as --check=quiet.
    const Options sort = gnu({
        {"-o --output", takesValue, notVouched},
        {"-T --temporary-directory", takesValue, notVouched},
        {"--compress-program", takesValue, notVouched},
        {"--files0-from", readsListOfFiles, notVouched},
        {"--batch-size", takesValue, notVouched},
        {"-b --ignore-leading-blanks"},
        {"-c --check", noValue, joinedValue},
        {"-C"},
        {"-d --dictionary-order"},
        {"-f --ignore-case"},
        {"-g --general-numeric-sort"},
        {"-h --human-numeric-sort"},
        {"-i --ignore-nonprinting"},
        {"-k --key", takesValue},
        {"-M --month-sort"},
        {"-m --merge"},
        {"-n --numeric-sort"},
        {"-r --reverse"},
        {"-R --random-sort"},
        {"-s --stable"},
        {"-S --buffer-size", takesValue},
        {"-t --field-separator", takesValue},
        {"-u --unique"},
        {"-V --version-sort"},
        {"-z --zero-terminated"},
        {"--random-source", takesValue},
        {"--sort", takesValue},
        {"--debug"},
        {"--parallel", takesValue},
    });
    add(table, "sort", {.options = sort});

    // A second operand is uniq's output file. uniq takes options after an operand too, unless
    // POSIXLY_CORRECT is set, when "uniq in -c" writes a file named -c: read as stopping.
    const Options uniq = gnu({
        {"-c --count"},
        {"-d --repeated"},
        {"-D"},
        {"--all-repeated", joinedValue},
        {"-f --skip-fields", takesValue},
        {"-i --ignore-case"},
        {"-s --skip-chars", takesValue},
        {"-u --unique"},
        {"-w --check-chars", takesValue},
        {"-z --zero-terminated"},
        {"--group", joinedValue},
    });
    // With beforeOperands, the -c in "uniq in -c" falls after an operand and is read as a second
    // operand. That is one more than maxOperands allows, and the same limit keeps out the
    // output-file operand named above.
    add(table, "uniq",
        {.placement = OptionPlacement::beforeOperands, .options = uniq, .maxOperands = 1});

    // cut's byte, character and field lists and both delimiters each take a separate value, while
    // -n, -s, -z and --complement are plain flags.
    const Options cut = gnu({
        {"-b --bytes", takesValue},
        {"-c --characters", takesValue},
        {"-d --delimiter", takesValue},
        {"-f --fields", takesValue},
        {"-n"},
        {"-s --only-delimited"},
        {"-z --zero-terminated"},
        {"--complement"},
        {"--output-delimiter", takesValue},
    });
    // cut and column set wordsMayExpand, which sort, uniq and tr leave unset.
    add(table, "cut", {.options = cut, .wordsMayExpand = true});

    const Options tr = gnu({
        {"-c -C --complement"},
        {"-d --delete"},
        {"-s --squeeze-repeats"},
        {"-t --truncate-set1"},
    });
    // tr's options are all plain flags, because its character sets are operands rather than option
    // values.
    add(table, "tr", {.options = tr});

    // column's list is written out rather than passed through gnu(), with its own -h --help and -V
    // --version. Most of its table and tree options take a value.
    const Options column = {
        {"-t --table"},
        {"-n --table-name", takesValue},
        {"-O --table-order", takesValue},
        {"-N --table-columns", takesValue},
        {"-l --table-columns-limit", takesValue},
        {"-E --table-noextreme", takesValue},
        {"-d --table-noheadings"},
        {"-e --table-header-repeat"},
        {"-H --table-hide", takesValue},
        {"-R --table-right", takesValue},
        {"-T --table-truncate", takesValue},
        {"-W --table-wrap", takesValue},
        {"-L --keep-empty-lines"},
        {"-J --json"},
        {"-r --tree", takesValue},
        {"-i --tree-id", takesValue},
        {"-p --tree-parent", takesValue},
        {"-c --output-width", takesValue},
        {"--columns", takesValue},
        {"-o --output-separator", takesValue},
        {"-s --separator", takesValue},
        {"-x --fillrows"},
        {"-S --use-spaces", takesValue},
        {"-h --help"},
        {"-V --version"},
    };
    add(table, "column", {.options = column, .wordsMayExpand = true});

    // -p --no-renumber is the only nl option without a value. Each of the others takes a separate
    // value, for example a numbering style or a width.
    const Options nl = gnu({
        {"-b --body-numbering", takesValue},
        {"-d --section-delimiter", takesValue},
        {"-f --footer-numbering", takesValue},
        {"-h --header-numbering", takesValue},
        {"-i --line-increment", takesValue},
        {"-l --join-blank-lines", takesValue},
        {"-n --number-format", takesValue},
        {"-p --no-renumber"},
        {"-s --number-separator", takesValue},
        {"-v --starting-line-number", takesValue},
        {"-w --number-width", takesValue},
    });
    // nl sets wordsMayExpand like cut and column.
    add(table, "nl", {.options = nl, .wordsMayExpand = true});
}

void addDumps(ProgramTable& table) {
    // od's one-letter format flags, -a through -x, take nothing. -S --strings carries both
    // takesValue and joinedValue, matching GNU od's "-S N" beside "--strings[=N]". -w --width
    // carries only joinedValue, matching "-w[N]" and "--width[=N]".
    const Options od = gnu({
        {"-A --address-radix", takesValue},
        {"--endian", takesValue},
        {"-j --skip-bytes", takesValue},
        {"-N --read-bytes", takesValue},
        {"-S --strings", takesValue, joinedValue},
        {"-t --format", takesValue},
        {"-v --output-duplicates"},
        {"-w --width", joinedValue},
        {"--traditional"},
        {"-a"},
        {"-b"},
        {"-c"},
        {"-d"},
        {"-f"},
        {"-i"},
        {"-l"},
        {"-o"},
        {"-s"},
        {"-x"},
    });
    add(table, "od", {.options = od, .wordsMayExpand = true});

    // Left out: -T names the binary format, which loads a plugin of that name.
    const Options strings = {
        {"-a --all"},
        {"-d --data"},
        {"-f --print-file-name"},
        {"-n --bytes", takesValue},
        {"-t --radix", takesValue},
        {"-o"},
        {"-w --include-all-whitespace"},
        {"-e --encoding", takesValue},
        {"-U --unicode", takesValue},
        {"-s --output-separator", takesValue},
        {"-h --help"},
        {"-v -V --version"},
    };
    // strings is the only program in this helper with numberOptions set. Its list is written out
    // without gnu() and includes its own help and version entries.
    add(table, "strings", {.options = strings, .numberOptions = true, .wordsMayExpand = true});

    // xxd reads whole-word options before its operands; a second operand is its output file.
    const Options xxd = {
        {"-a -autoskip"},
        {"-b -bits"},
        {"-C -capitalize"},
        {"-c -cols", takesValue},
        {"-E -EBCDIC"},
        {"-e"},
        {"-g -groupsize", takesValue},
        {"-h -help"},
        {"-i -include"},
        {"-l -len", takesValue},
        {"-n -name", takesValue},
        {"-o -offset", takesValue},
        {"-p -ps -postscript -plain"},
        {"-s -seek", takesValue},
        {"-u"},
        {"-v -version"},
    };
    // wholeWords placement fits xxd's single-hyphen long names, such as -cols, which each entry
    // pairs with a one-letter form. maxOperands of 1 rules out the output-file operand in "xxd in
    // out".
    add(table, "xxd", {.placement = OptionPlacement::wholeWords, .options = xxd, .maxOperands = 1});
}

void addComparisons(ProgramTable& table) {
    // diff's list is written out in full. -C and -U take a separate number, while --context and
    // --unified take one only joined, as in --context=5 or plain --context. -l --paginate is the
    // only unvouched entry.
    const Options diff = {
        {"--normal"},
        {"-q --brief"},
        {"-s --report-identical-files"},
        {"-c"},
        {"-C", takesValue},
        {"--context", joinedValue},
        {"-u"},
        {"-U", takesValue},
        {"--unified", joinedValue},
        {"-e --ed"},
        {"-n --rcs"},
        {"-y --side-by-side"},
        {"-W --width", takesValue},
        {"--left-column"},
        {"--suppress-common-lines"},
        {"-p --show-c-function"},
        {"-F --show-function-line", takesValue},
        {"--label", takesValue},
        {"-t --expand-tabs"},
        {"-T --initial-tab"},
        {"--tabsize", takesValue},
        {"--suppress-blank-empty"},
        {"-l --paginate", notVouched},
        {"-r --recursive"},
        {"--no-dereference"},
        {"-N --new-file"},
        {"--unidirectional-new-file"},
        {"--ignore-file-name-case"},
        {"--no-ignore-file-name-case"},
        {"-x --exclude", takesValue},
        {"-X --exclude-from", readsFile},
        {"-S --starting-file", takesValue},
        {"--from-file", readsFile},
        {"--to-file", readsFile},
        {"-i --ignore-case"},
        {"-E --ignore-tab-expansion"},
        {"-Z --ignore-trailing-space"},
        {"-b --ignore-space-change"},
        {"-w --ignore-all-space"},
        {"-B --ignore-blank-lines"},
        {"-I --ignore-matching-lines", takesValue},
        {"-a --text"},
        {"--strip-trailing-cr"},
        {"-D --ifdef", takesValue},
        {"--line-format", takesValue},
        {"--old-line-format", takesValue},
        {"--new-line-format", takesValue},
        {"--unchanged-line-format", takesValue},
        {"--old-group-format", takesValue},
        {"--new-group-format", takesValue},
        {"--changed-group-format", takesValue},
        {"--unchanged-group-format", takesValue},
        {"-d --minimal"},
        {"--horizon-lines", takesValue},
        {"--speed-large-files"},
        {"--color", joinedValue},
        {"--palette", takesValue},
        {"-f"},
        {"-h"},
        {"--help"},
        {"-v --version"},
    };
    // diff sets numberOptions, as grep and strings do. cmp below leaves it unset.
    add(table, "diff", {.options = diff, .numberOptions = true});

    const Options cmp = gnu({
        {"-b --print-bytes"},
        {"-i --ignore-initial", takesValue},
        {"-l --verbose"},
        {"-n --bytes", takesValue},
        {"-s --quiet --silent"},
    });
    // cmp's operands are two files followed by up to two skip counts. That makes four, so "cmp a b
    // 10 20" is exactly at the limit.
    add(table, "cmp", {.options = cmp, .maxOperands = 4});
}

// GNU tar's options; only those that list an archive are vouched for.
const Options& tarOptions() {
    // One static list serves both tar and bsdtar. Among the operation modes only -t --list is
    // vouched. -f --file and -X --exclude-from read a file and -T --files-from reads a list of
    // files, and all three are vouched, so listing a named archive with exclusions keeps every
    // option vouched. Among the compression options, -j, -J, -z, --lzip, --lzma and --zstd are
    // vouched, while -a, -I, -Z, --lzop and --no-auto-compress are not.
    static const Options kOptions = {
        {"-A --catenate --concatenate", notVouched},
        {"-c --create", notVouched},
        {"--delete", notVouched},
        {"-d --diff --compare", notVouched},
        {"-r --append", notVouched},
        {"--test-label", notVouched},
        {"-t --list"},
        {"-u --update", notVouched},
        {"-x --extract --get", notVouched},
        {"--check-device", notVouched},
        {"-g --listed-incremental", takesValue, notVouched},
        {"-G --incremental", notVouched},
        {"--hole-detection", takesValue, notVouched},
        {"--ignore-failed-read", notVouched},
        {"--level", takesValue, notVouched},
        {"--no-check-device", notVouched},
        {"--no-seek", notVouched},
        {"-n --seek", notVouched},
        {"--occurrence", joinedValue},
        {"--sparse-version", takesValue, notVouched},
        {"-S --sparse", notVouched},
        {"--add-file", takesValue, notVouched},
        {"-C --directory", takesValue, notVouched},
        {"--exclude", takesValue},
        {"--exclude-backups", notVouched},
        {"--exclude-caches", notVouched},
        {"--exclude-caches-all", notVouched},
        {"--exclude-caches-under", notVouched},
        {"--exclude-ignore", takesValue, notVouched},
        {"--exclude-ignore-recursive", takesValue, notVouched},
        {"--exclude-tag", takesValue, notVouched},
        {"--exclude-tag-all", takesValue, notVouched},
        {"--exclude-tag-under", takesValue, notVouched},
        {"--exclude-vcs", notVouched},
        {"--exclude-vcs-ignores", notVouched},
        {"--no-null", notVouched},
        {"--no-recursion", notVouched},
        {"--no-unquote"},
        {"-T --files-from", readsListOfFiles},
        {"--no-verbatim-files-from", notVouched},
        {"--null"},
        {"--verbatim-files-from", notVouched},
        {"--recursion", notVouched},
        {"--unquote"},
        {"-X --exclude-from", readsFile},
        {"--anchored"},
        {"--ignore-case"},
        {"--no-anchored"},
        {"--no-ignore-case"},
        {"--no-wildcards"},
        {"--no-wildcards-match-slash"},
        {"--wildcards"},
        {"--wildcards-match-slash"},
        {"--keep-directory-symlink", notVouched},
        {"--keep-newer-files", notVouched},
        {"-k --keep-old-files", notVouched},
        {"--no-overwrite-dir", notVouched},
        {"--one-top-level", joinedValue, notVouched},
        {"--overwrite", notVouched},
        {"--overwrite-dir", notVouched},
        {"--recursive-unlink", notVouched},
        {"--remove-files", notVouched},
        {"--skip-old-files", notVouched},
        {"-U --unlink-first", notVouched},
        {"-W --verify", notVouched},
        {"--ignore-command-error", notVouched},
        {"--no-ignore-command-error", notVouched},
        {"-O --to-stdout", notVouched},
        {"--to-command", takesValue, notVouched},
        {"--atime-preserve", joinedValue, notVouched},
        {"--clamp-mtime", notVouched},
        {"--delay-directory-restore", notVouched},
        {"--group", takesValue, notVouched},
        {"--group-map", takesValue, notVouched},
        {"--mode", takesValue, notVouched},
        {"--mtime", takesValue, notVouched},
        {"-m --touch", notVouched},
        {"--no-delay-directory-restore", notVouched},
        {"--no-same-owner", notVouched},
        {"--no-same-permissions", notVouched},
        {"--numeric-owner"},
        {"--owner", takesValue, notVouched},
        {"--owner-map", takesValue, notVouched},
        {"-p --preserve-permissions --same-permissions", notVouched},
        {"--same-owner", notVouched},
        {"--sort", takesValue, notVouched},
        {"-s --preserve-order --same-order", notVouched},
        {"--acls", notVouched},
        {"--no-acls", notVouched},
        {"--no-selinux", notVouched},
        {"--no-xattrs", notVouched},
        {"--selinux", notVouched},
        {"--xattrs", notVouched},
        {"--xattrs-exclude", takesValue, notVouched},
        {"--xattrs-include", takesValue, notVouched},
        {"--force-local"},
        {"-f --file", readsFile},
        {"-F --info-script --new-volume-script", takesValue, notVouched},
        {"-L --tape-length", takesValue, notVouched},
        {"-M --multi-volume", notVouched},
        {"--rmt-command", takesValue, notVouched},
        {"--rsh-command", takesValue, notVouched},
        {"--volno-file", takesValue, notVouched},
        {"-b --blocking-factor", takesValue},
        {"-B --read-full-records"},
        {"-i --ignore-zeros"},
        {"--record-size", takesValue},
        {"-H --format", takesValue, notVouched},
        {"--old-archive --portability", notVouched},
        {"--pax-option", takesValue, notVouched},
        {"--posix", notVouched},
        {"-V --label", takesValue, notVouched},
        {"-a --auto-compress", notVouched},
        {"-I --use-compress-program", takesValue, notVouched},
        {"-j --bzip2"},
        {"-J --xz"},
        {"--lzip"},
        {"--lzma"},
        {"--lzop", notVouched},
        {"--no-auto-compress", notVouched},
        {"--zstd"},
        {"-z --gzip --gunzip --ungzip"},
        {"-Z --compress --uncompress", notVouched},
        {"--backup", joinedValue, notVouched},
        {"--hard-dereference", notVouched},
        {"-h --dereference", notVouched},
        {"-K --starting-file", takesValue, notVouched},
        {"--newer-mtime", takesValue, notVouched},
        {"-N --newer --after-date", takesValue, notVouched},
        {"--one-file-system", notVouched},
        {"-P --absolute-names", notVouched},
        {"--suffix", takesValue, notVouched},
        {"--strip-components", takesValue},
        {"--transform --xform", takesValue, notVouched},
        {"--checkpoint", joinedValue, notVouched},
        {"--checkpoint-action", takesValue, notVouched},
        {"--full-time"},
        {"--index-file", takesValue, notVouched},
        {"-l --check-links", notVouched},
        {"--no-quote-chars", takesValue, notVouched},
        {"--quote-chars", takesValue, notVouched},
        {"--quoting-style", takesValue},
        {"-R --block-number"},
        {"--show-defaults", notVouched},
        {"--show-omitted-dirs", notVouched},
        {"--show-snapshot-field-ranges", notVouched},
        {"--show-transformed-names", notVouched},
        {"--show-stored-names"},
        {"--totals", joinedValue},
        {"--utc"},
        {"-v --verbose"},
        {"--warning", takesValue, notVouched},
        {"-w --interactive --confirmation", notVouched},
        {"-o", notVouched},
        {"-? --help", notVouched},
        {"--restrict", notVouched},
        {"--usage", notVouched},
        {"--version", notVouched},
    };
    return kOptions;
}

void addScripted(ProgramTable& table) {
    // -i edits the files in place; -f reads a script that no rule sees.
    const Options sed = gnu({
        {"-i --in-place", joinedValue, notVouched},
        {"-f --file", readsFile, notVouched},
        {"-n --quiet --silent"},
        {"--debug"},
        {"-e --expression", takesValue},
        {"--follow-symlinks"},
        {"-l --line-length", takesValue},
        {"--posix"},
        {"-E -r --regexp-extended"},
        {"-s --separate"},
        {"--sandbox"},
        {"-u --unbuffered"},
        {"-z --null-data --zero-terminated"},
    });
    // sed and awk are the only entries in this file that set both scriptOptions and a check. sed
    // names -e and -f as script options even though -f is unvouched, and readonly::sed is the
    // check for its words.
    add(table, "sed", {.options = sed, .scriptOptions = {"-e", "-f"}, .check = readonly::sed});

    // -f reads a program that no rule sees.
    const Options awk = gnu({
        {"-f --file", readsFile, notVouched},
        {"-F --field-separator", takesValue},
        {"-v --assign", takesValue},
        {"--posix"},
        {"--traditional"},
        {"--re-interval"},
        {"--characters-as-bytes"},
        {"--sandbox"},
    });
    // awk's placement is beforeOperands, and -f is its only script option because -e is not in
    // awk's list. -v --assign takes its var=value as a separate value.
    add(table, "awk",
        {.placement = OptionPlacement::beforeOperands,
         .options = awk,
         .scriptOptions = {"-f"},
         .check = readonly::awk});
    // gawk also takes its program with -e and loads extensions and source files.
    const Options gawk = joined(awk, {
                                         {"-e --source", takesValue},
                                         {"-i --include", readsFile},
                                         {"-l --load", takesValue},
                                         {"-E --exec", takesValue},
                                     });
    // gawk, mawk and nawk share the extended list and add -e as a second script option. They are
    // marked Effect::unjudged and have no check, so within this file readonly::awk is used only
    // for awk.
    for (const char* other : {"gawk", "mawk", "nawk"})
        add(table, other,
            {.effect = Effect::unjudged,
             .placement = OptionPlacement::beforeOperands,
             .options = gawk,
             .scriptOptions = {"-f", "-e"}});

    // find has no option list. checkerReads placement leaves all of its words to readonly::find.
    add(table, "find", {.placement = OptionPlacement::checkerReads, .check = readonly::find});
    // test and [ each get their own check. The [ form ends with a closing ] word, which test does
    // not take.
    add(table, "test",
        {.placement = OptionPlacement::checkerReads, .check = readonly::testExpression});
    add(table, "[",
        {.placement = OptionPlacement::checkerReads, .check = readonly::bracketExpression});
    // lettersWithoutHyphen lets tar's first word bundle letters without a hyphen. In "tar tzf
    // a.tgz" those letters are read as -t (vouched), -z (vouched) and -f (reads a.tgz), and
    // readonly::tarListing then checks the words.
    add(table, "tar",
        {.options = tarOptions(), .lettersWithoutHyphen = true, .check = readonly::tarListing});
    // bsdtar reuses GNU tar's list and bundled letters, but it is unjudged and has no check.
    add(table, "bsdtar",
        {.effect = Effect::unjudged, .options = tarOptions(), .lettersWithoutHyphen = true});
}

}  // namespace

// The only entry point here runs the five helpers on the same table. None of them adds a program
// name that another also adds, so their order does not change which names are present.
void addTextTools(ProgramTable& table) {
    addSearches(table);
    addFilters(table);
    addDumps(table);
    addComparisons(table);
    addScripted(table);
}

}  // namespace quorvel::tables
