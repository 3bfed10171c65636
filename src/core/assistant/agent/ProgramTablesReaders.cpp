/*
 * Registers readings for programs that show, reshape, compare, compress or copy what files hold,
 * adding each to the shared ProgramTable through add. Two local helpers cover the common cases.
 * reader marks a program Effect::unjudged, so its options serve only to find the files it reads.
 * shows leaves the effect at the reading's default and sets wordsMayExpand. Option lists used by
 * more than one program, such as the encodings and hexdump sets, are built once and passed to
 * each. Options flagged readsFile or readsListOfFiles mark values that name files the program
 * reads.
 */
#include "core/assistant/agent/ProgramTables.h"

namespace quorvel::tables {

// Programs that show, compare or copy what files hold. Those that only reshape what they read
// and write nothing but their output read as any use; the others are described only for the
// rules that look for the files a program reads.
void addReaders(ProgramTable& table) {
    // Both helpers move the given list into gnu, so each call uses up its own list. The lambdas
    // hold table by reference and are used only inside this function.
    const auto reader = [&](const std::string& name, Options options) {
        add(table, name, {.effect = Effect::unjudged, .options = gnu(std::move(options))});
    };
    // Unlike reader, this sets no effect, so the reading keeps whatever default its declaration
    // gives. Of the two helpers, only this one sets wordsMayExpand.
    const auto shows = [&](const std::string& name, Options options) {
        add(table, name, {.options = gnu(std::move(options)), .wordsMayExpand = true});
    };
    // -s takes the next word as its value, so in "tac -s , f" the comma is consumed and f is the
    // only operand.
    shows("tac", {
                     {"-b --before"},
                     {"-r --regex"},
                     {"-s --separator", takesValue},
                 });
    // The empty list still goes through gnu, so rev has only the options gnu supplies.
    shows("rev", {});
    // Each pager name gets its own unjudged reading with no options of its own. The next line does
    // the same for the four decompressing cats.
    for (const char* pager : {"less", "more", "zless", "zmore"}) reader(pager, {});
    // These decompressors are registered like the pagers, one reading per name. Only the rules
    // that find the files a program reads apply to them.
    for (const char* cat : {"zcat", "bzcat", "xzcat", "zstdcat"}) reader(cat, {});
    // The digit options -1, -2 and -3 are plain flags here. --output-delimiter consumes the next
    // word, so "comm --output-delimiter : a b" has the two operands a and b.
    shows("comm", {
                      {"-1"},
                      {"-2"},
                      {"-3"},
                      {"--check-order"},
                      {"--nocheck-order"},
                      {"--output-delimiter", takesValue},
                      {"--total"},
                      {"-z --zero-terminated"},
                  });
    // -t takes a value, so in "expand -t 4 f" the 4 is consumed and only f is read.
    shows("expand", {
                        {"-i --initial"},
                        {"-t --tabs", takesValue},
                    });
    // As with expand, the tab list after -t is a value and not a file.
    shows("unexpand", {
                          {"-a --all"},
                          {"--first-only"},
                          {"-t --tabs", takesValue},
                      });
    // Shared by base64 and base32 as it stands. For basenc, joined is given this list together
    // with the encoding selectors. In "base64 -w 0 f" the 0 belongs to -w.
    const Options encodings = {
        {"-d --decode"},
        {"-i --ignore-garbage"},
        {"-w --wrap", takesValue},
    };
    // base64 and base32 receive the same list, so an option accepted by one is accepted by the
    // other.
    shows("base64", encodings);
    shows("base32", encodings);
    // The selector flags take no value, so in "basenc --base64url -d f" only f is an operand.
    shows("basenc", joined(encodings, {
                                          {"--base64"},
                                          {"--base64url"},
                                          {"--base32"},
                                          {"--base32hex"},
                                          {"--base16"},
                                          {"--base2msbf"},
                                          {"--base2lsbf"},
                                          {"--z85"},
                                      }));
    // -w takes the width as its value, and -b and -s are plain flags.
    shows("fold", {
                      {"-b --bytes"},
                      {"-s --spaces"},
                      {"-w --width", takesValue},
                  });
    // -p, -w and -g take values. In "fmt -w 72 -p '#' f" the 72 and the '#' are consumed, leaving
    // f.
    shows("fmt", {
                     {"-c --crown-margin"},
                     {"-p --prefix", takesValue},
                     {"-s --split-only"},
                     {"-t --tagged-paragraph"},
                     {"-u --uniform-spacing"},
                     {"-w --width", takesValue},
                     {"-g --goal", takesValue},
                 });
    // The delimiter list after -d is a value, so "paste -d , a b" reads a and b.
    shows("paste", {
                       {"-d --delimiters", takesValue},
                       {"-s --serial"},
                       {"-z --zero-terminated"},
                   });
    // -1 and -2 take field numbers as values. In "join -1 2 -2 3 a b" the 2 and the 3 are
    // consumed, leaving a and b as operands.
    shows("join", {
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
    // Its first operand is the text to look for; without a file it reads the system's word
    // list.
    add(table, "look",
        {.options =
             {
                 {"-a --alternative"},
                 {"-d --alphanum"},
                 {"-f --ignore-case"},
                 {"-t --terminate", takesValue},
                 {"-h --help"},
                 {"-V --version"},
             },
         .wordsMayExpand = true});
    // The list is used as written, without gnu. -f is readsFile, so its word counts as a file the
    // program reads. -L is marked joinedValue.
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
        {"-f --format-file", readsFile},
        {"-n --length", takesValue},
        {"-s --skip", takesValue},
        {"-v --no-squeezing"},
        {"-h --help"},
        {"-V --version"},
    };
    // hexdump and hd share one unjudged reading setup, added directly rather than through reader.
    for (const char* dump : {"hexdump", "hd"})
        add(table, dump, {.effect = Effect::unjudged, .options = hexdump});
    // scp has only single letters. Those with takesValue consume the next word, so "scp -P 22 a b"
    // leaves a and b as operands.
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
    // Added directly and unjudged, with the list not passed through gnu.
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
                        {"--exclude-from", readsFile},
                        {"--include", takesValue},
                        {"--include-from", readsFile},
                        {"--files-from", readsListOfFiles},
                        {"--backup-dir", takesValue},
                        {"--suffix", takesValue},
                        {"--chmod", takesValue},
                        {"--chown", takesValue},
                        {"--compare-dest", takesValue},
                        {"--copy-dest", takesValue},
                        {"--link-dest", takesValue},
                        {"--partial-dir", takesValue},
                        {"--log-file", takesValue},
                        {"--password-file", readsFile},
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
    // Like scp, zip's list is used without gnu. -b, -n, -t, -x and -i each consume the next word.
    add(table, "zip", {.effect = Effect::unjudged, .options = zip});

    // Compressors, for the recursive forms (-r) that read whole trees.
    add(table, "gzip",
        {.effect = Effect::unjudged,
         .options =
             {
                 {"-c --stdout --to-stdout"},
                 {"-d --decompress --uncompress"},
                 {"-f --force"},
                 {"-h --help"},
                 {"-k --keep"},
                 {"-l --list"},
                 {"-L --license"},
                 {"-n --no-name"},
                 {"-N --name"},
                 {"-q --quiet"},
                 {"-r --recursive"},
                 {"--rsyncable"},
                 {"-S --suffix", takesValue},
                 {"--synchronous"},
                 {"-t --test"},
                 {"-v --verbose"},
                 {"-V --version"},
                 {"--fast"},
                 {"--best"},
             },
         .numberOptions = true});
    // Set up like gzip: unjudged, with numberOptions on. -A, -b, -C, -p and -S consume the next
    // word.
    add(table, "pigz",
        {.effect = Effect::unjudged,
         .options =
             {
                 {"-A --alias", takesValue},
                 {"-b --blocksize", takesValue},
                 {"-c --stdout"},
                 {"-C --comment", takesValue},
                 {"-d --decompress"},
                 {"-f --force"},
                 {"-F --first"},
                 {"-h --help"},
                 {"-H --huffman"},
                 {"-i --independent"},
                 {"-k --keep"},
                 {"-K --zip"},
                 {"-l --list"},
                 {"-L --license"},
                 {"-m --no-time"},
                 {"-M --time"},
                 {"-n --no-name"},
                 {"-N --name"},
                 {"-O --oneblock"},
                 {"-p --processes", takesValue},
                 {"-q --quiet"},
                 {"-r --recursive"},
                 {"-R --rsyncable"},
                 {"-S --suffix", takesValue},
                 {"-t --test"},
                 {"-U --rle"},
                 {"-v --verbose"},
                 {"-V --version"},
                 {"-Y --synchronous"},
                 {"-z --zlib"},
             },
         .numberOptions = true});
    // -D is readsFile and --filelist is readsListOfFiles, so the words after them are taken as a
    // file read and as a list of files read. -o and the output-dir options only take values.
    add(table, "zstd",
        {.effect = Effect::unjudged,
         .options =
             {
                 {"-o", takesValue},
                 {"-k --keep"},
                 {"--rm"},
                 {"-z --compress"},
                 {"-d --decompress"},
                 {"-D", readsFile},
                 {"-f --force"},
                 {"-h"},
                 {"-H --help"},
                 {"-V --version"},
                 {"-c --stdout"},
                 {"-v --verbose"},
                 {"-q --quiet"},
                 {"--trace", takesValue},
                 {"-r"},
                 {"--filelist", readsListOfFiles},
                 {"--output-dir-flat", takesValue},
                 {"--output-dir-mirror", takesValue},
                 {"-l --list"},
                 {"-t --test"},
                 {"--ultra"},
             },
         .numberOptions = true});
}

}  // namespace quorvel::tables
