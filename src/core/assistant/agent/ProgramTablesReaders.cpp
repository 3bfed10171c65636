#include "core/assistant/agent/ProgramTables.h"

namespace quorvel::tables {

// Programs the rules vouch for no use of, described for the rules that look for the files a
// program reads: those that show, compare or copy what files hold.
void addReaders(ProgramTable& table) {
    const auto reader = [&](const std::string& name, Options options) {
        add(table, name, {.effect = Effect::unjudged, .options = gnu(std::move(options))});
    };
    reader("tac", {
                      {"-b --before"},
                      {"-r --regex"},
                      {"-s --separator", takesValue},
                  });
    reader("rev", {});
    for (const char* pager : {"less", "more", "zless", "zmore"}) reader(pager, {});
    for (const char* cat : {"zcat", "bzcat", "xzcat", "zstdcat"}) reader(cat, {});
    reader("comm", {
                       {"-1"},
                       {"-2"},
                       {"-3"},
                       {"--check-order"},
                       {"--nocheck-order"},
                       {"--output-delimiter", takesValue},
                       {"--total"},
                       {"-z --zero-terminated"},
                   });
    reader("expand", {
                         {"-i --initial"},
                         {"-t --tabs", takesValue},
                     });
    reader("unexpand", {
                           {"-a --all"},
                           {"--first-only"},
                           {"-t --tabs", takesValue},
                       });
    const Options encodings = {
        {"-d --decode"},
        {"-i --ignore-garbage"},
        {"-w --wrap", takesValue},
    };
    reader("base64", encodings);
    reader("base32", encodings);
    reader("basenc", joined(encodings, {
                                           {"--base64"},
                                           {"--base64url"},
                                           {"--base32"},
                                           {"--base32hex"},
                                           {"--base16"},
                                           {"--base2msbf"},
                                           {"--base2lsbf"},
                                           {"--z85"},
                                       }));
    reader("fold", {
                       {"-b --bytes"},
                       {"-s --spaces"},
                       {"-w --width", takesValue},
                   });
    reader("fmt", {
                      {"-c --crown-margin"},
                      {"-p --prefix", takesValue},
                      {"-s --split-only"},
                      {"-t --tagged-paragraph"},
                      {"-u --uniform-spacing"},
                      {"-w --width", takesValue},
                      {"-g --goal", takesValue},
                  });
    reader("paste", {
                        {"-d --delimiters", takesValue},
                        {"-s --serial"},
                        {"-z --zero-terminated"},
                    });
    reader("join", {
                       {"-a", takesValue},
                       {"-e", takesValue},
                       {"-i --ignore-case"},
                       {"-j", takesValue},
                       {"-o", takesValue},
                       {"-t", takesValue},
                       {"-v", takesValue},
                       {"-1", takesValue},
                       {"-2", takesValue},
                       {"--check-order"},
                       {"--nocheck-order"},
                       {"--header"},
                       {"-z --zero-terminated"},
                   });
    const Options hexdump = {
        {"-b --one-byte-octal"},
        {"-X --one-byte-hex"},
        {"-c --one-byte-char"},
        {"-C --canonical"},
        {"-d --two-bytes-decimal"},
        {"-o --two-bytes-octal"},
        {"-x --two-bytes-hex"},
        {"-L --color", joinedValue},
        {"-e --format", takesValue},
        {"-f --format-file", takesValue},
        {"-n --length", takesValue},
        {"-s --skip", takesValue},
        {"-v --no-squeezing"},
        {"-h --help"},
        {"-V --version"},
    };
    for (const char* dump : {"hexdump", "hd"})
        add(table, dump, {.effect = Effect::unjudged, .options = hexdump});
    const Options scp = {
        {"-3"},
        {"-4"},
        {"-6"},
        {"-A"},
        {"-B"},
        {"-C"},
        {"-O"},
        {"-p"},
        {"-q"},
        {"-R"},
        {"-r"},
        {"-s"},
        {"-T"},
        {"-v"},
        {"-c", takesValue},
        {"-D", takesValue},
        {"-F", takesValue},
        {"-i", takesValue},
        {"-J", takesValue},
        {"-l", takesValue},
        {"-o", takesValue},
        {"-P", takesValue},
        {"-S", takesValue},
        {"-X", takesValue},
    };
    add(table, "scp", {.effect = Effect::unjudged, .options = scp});
    // rsync has many more; a word that is not here makes the reading read every word as a
    // file it may read.
    reader("rsync", {
                        {"-v --verbose"},
                        {"-q --quiet"},
                        {"-c --checksum"},
                        {"-a --archive"},
                        {"-r --recursive"},
                        {"-R --relative"},
                        {"-b --backup"},
                        {"-u --update"},
                        {"-l --links"},
                        {"-L --copy-links"},
                        {"-k --copy-dirlinks"},
                        {"-K --keep-dirlinks"},
                        {"-H --hard-links"},
                        {"-p --perms"},
                        {"-E --executability"},
                        {"-A --acls"},
                        {"-X --xattrs"},
                        {"-o --owner"},
                        {"-g --group"},
                        {"-D"},
                        {"-t --times"},
                        {"-O --omit-dir-times"},
                        {"-J --omit-link-times"},
                        {"-S --sparse"},
                        {"-n --dry-run"},
                        {"-W --whole-file"},
                        {"-x --one-file-system"},
                        {"-y --fuzzy"},
                        {"-C --cvs-exclude"},
                        {"-F"},
                        {"-z --compress"},
                        {"-h --human-readable"},
                        {"-P"},
                        {"-i --itemize-changes"},
                        {"-s --protect-args"},
                        {"-8 --8-bit-output"},
                        {"-4 --ipv4"},
                        {"-6 --ipv6"},
                        {"-0 --from0"},
                        {"-e --rsh", takesValue},
                        {"-B --block-size", takesValue},
                        {"-f --filter", takesValue},
                        {"-T --temp-dir", takesValue},
                        {"-M --remote-option", takesValue},
                        {"--rsync-path", takesValue},
                        {"--exclude", takesValue},
                        {"--exclude-from", takesValue},
                        {"--include", takesValue},
                        {"--include-from", takesValue},
                        {"--files-from", takesValue},
                        {"--backup-dir", takesValue},
                        {"--suffix", takesValue},
                        {"--chmod", takesValue},
                        {"--chown", takesValue},
                        {"--compare-dest", takesValue},
                        {"--copy-dest", takesValue},
                        {"--link-dest", takesValue},
                        {"--partial-dir", takesValue},
                        {"--log-file", takesValue},
                        {"--password-file", takesValue},
                        {"--port", takesValue},
                        {"--bwlimit", takesValue},
                        {"--timeout", takesValue},
                        {"--max-size", takesValue},
                        {"--min-size", takesValue},
                        {"--progress"},
                        {"--partial"},
                        {"--delete"},
                        {"--stats"},
                        {"--numeric-ids"},
                        {"--inplace"},
                        {"--append"},
                        {"--existing"},
                        {"--ignore-existing"},
                        {"--remove-source-files"},
                    });
    // zip's first operand is the archive it writes.
    const Options zip = {
        {"-r --recurse-paths"},
        {"-R --recurse-patterns"},
        {"-q --quiet"},
        {"-v --verbose"},
        {"-j --junk-paths"},
        {"-m --move"},
        {"-u --update"},
        {"-f --freshen"},
        {"-d --delete"},
        {"-D --no-dir-entries"},
        {"-y --symlinks"},
        {"-9"},
        {"-0"},
        {"-e --encrypt"},
        {"-b --temp-path", takesValue},
        {"-n --suffixes", takesValue},
        {"-t --from-date", takesValue},
        {"-x --exclude", takesValue},
        {"-i --include", takesValue},
        {"-h --help"},
    };
    add(table, "zip", {.effect = Effect::unjudged, .options = zip});
}

}  // namespace quorvel::tables
