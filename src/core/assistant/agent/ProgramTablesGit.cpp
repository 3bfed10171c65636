/*
 * Fills the program table's "git" entry: the options git may take before its subcommand, and one
 * reading for each read-only subcommand or subcommand pair it vouches for. Each reading gives the
 * subcommand words, its option list, and, where needed, an operand limit, an option placement and
 * a check run on the arguments as read. The option lists shared by several subcommands are
 * function-local statics, built on first call and merged with joined. Only addGit is reached from
 * outside; it sets the leading options and then calls the three anonymous-namespace helpers that
 * append readings.
 */
#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

// git's read-only subcommands and forms. Left out on purpose: every option that writes a file
// (--output; describe's --dirty and --broken, which refresh the index whatever
// GIT_OPTIONAL_LOCKS says), starts a program (--ext-diff, --textconv, -O, --show-signature,
// --alternate-refs, pagers and editors), reaches a remote, or writes objects (--remerge-diff);
// and git's -C, --git-dir and --work-tree, which would point it at a repository other than the
// one whose configuration the unasked run switched off. No --help either: git shows a
// subcommand's help through man, which writes its cache and may start a pager or a browser.
//
// git reads its own options up to the subcommand; most subcommands then read theirs anywhere
// up to "--", and those that stop at their first operand say so.
namespace quorvel::tables {

namespace {

// What git's diff machinery shows, shared by diff, log, show and stash show.
const Options& diffOptions() {
    // Built once, on the first call, and returned by reference. A joinedValue line takes its value
    // only inside the same word: "--stat=100,40" is one option, but in "--stat 100" the 100 is
    // left as an operand. A takesValue line such as -S or -l also takes the next word, so in "git
    // log -S foo" foo is the option's value and not a revision or path.
    static const Options kOptions = {
        {"-p -u --patch"},
        {"-s --no-patch"},
        {"-U --unified", joinedValue},
        {"--output-indicator-new", takesValue},
        {"--output-indicator-old", takesValue},
        {"--output-indicator-context", takesValue},
        {"--raw"},
        {"--patch-with-raw"},
        {"--indent-heuristic"},
        {"--no-indent-heuristic"},
        {"--minimal"},
        {"--patience"},
        {"--histogram"},
        {"--anchored", takesValue},
        {"--diff-algorithm", takesValue},
        {"--stat", joinedValue},
        {"--compact-summary"},
        {"--numstat"},
        {"--shortstat"},
        {"--dirstat", joinedValue},
        {"--cumulative"},
        {"--dirstat-by-file", joinedValue},
        {"--summary"},
        {"--patch-with-stat"},
        {"-z"},
        {"--name-only"},
        {"--name-status"},
        {"--color", joinedValue},
        {"--no-color"},
        {"--color-moved", joinedValue},
        {"--no-color-moved"},
        {"--color-moved-ws", takesValue},
        {"--no-color-moved-ws"},
        {"--word-diff", joinedValue},
        {"--word-diff-regex", takesValue},
        {"--color-words", joinedValue},
        {"--no-renames"},
        {"--rename-empty"},
        {"--no-rename-empty"},
        {"--check"},
        {"--ws-error-highlight", takesValue},
        {"--full-index"},
        {"--binary"},
        {"--abbrev", joinedValue},
        {"-B --break-rewrites", joinedValue},
        {"-M --find-renames", joinedValue},
        {"-C --find-copies", joinedValue},
        {"--find-copies-harder"},
        {"-D --irreversible-delete"},
        {"-l", takesValue},
        {"--diff-filter", takesValue},
        {"-S", takesValue},
        {"-G", takesValue},
        {"--find-object", takesValue},
        {"--pickaxe-all"},
        {"--pickaxe-regex"},
        {"-R"},
        {"--relative", joinedValue},
        {"--no-relative"},
        {"-a --text"},
        {"--ignore-cr-at-eol"},
        {"--ignore-space-at-eol"},
        {"-b --ignore-space-change"},
        {"-w --ignore-all-space"},
        {"--ignore-blank-lines"},
        {"--ignore-matching-lines", takesValue},
        {"--inter-hunk-context", takesValue},
        {"-W --function-context"},
        {"--exit-code"},
        {"--quiet"},
        {"--no-ext-diff"},
        {"--no-textconv"},
        {"--ignore-submodules", joinedValue},
        {"--src-prefix", takesValue},
        {"--dst-prefix", takesValue},
        {"--no-prefix"},
        {"--default-prefix"},
        {"--line-prefix", takesValue},
        {"--ita-invisible-in-index"},
        {"--ita-visible-in-index"},
        {"--stat-width", takesValue},
        {"--stat-name-width", takesValue},
        {"--stat-graph-width", takesValue},
        {"--stat-count", takesValue},
        {"--skip-to", takesValue},
        {"--rotate-to", takesValue},
    };
    return kOptions;
}

// What git's revision walk reads, shared by log, show, shortlog and rev-list.
const Options& revisionOptions() {
    // The revision walk's -c, -n and --committer clash with shortlog's own options of those names,
    // which is why addHistory leaves them out there. --since and --until take the next word, while
    // --branches, --tags and --remotes take a pattern only when it is joined with "=".
    static const Options kOptions = {
        {"-n --max-count", takesValue},
        {"--skip", takesValue},
        {"--since --after", takesValue},
        {"--until --before", takesValue},
        {"--since-as-filter", takesValue},
        {"--author", takesValue},
        {"--committer", takesValue},
        {"--grep-reflog", takesValue},
        {"--grep", takesValue},
        {"--all-match"},
        {"--invert-grep"},
        {"-i --regexp-ignore-case"},
        {"--basic-regexp"},
        {"-E --extended-regexp"},
        {"-F --fixed-strings"},
        {"-P --perl-regexp"},
        {"--remove-empty"},
        {"--merges"},
        {"--no-merges"},
        {"--min-parents", joinedValue},
        {"--max-parents", joinedValue},
        {"--no-min-parents"},
        {"--no-max-parents"},
        {"--first-parent"},
        {"--exclude-first-parent-only"},
        {"--not"},
        {"--all"},
        {"--branches", joinedValue},
        {"--tags", joinedValue},
        {"--remotes", joinedValue},
        {"--glob", takesValue},
        {"--exclude", takesValue},
        {"--exclude-hidden", takesValue},
        {"--reflog"},
        {"--single-worktree"},
        {"--ignore-missing"},
        {"--bisect"},
        {"--stdin"},
        {"--cherry-mark"},
        {"--cherry-pick"},
        {"--left-only"},
        {"--right-only"},
        {"--cherry"},
        {"-g --walk-reflogs"},
        {"--merge"},
        {"--boundary"},
        {"--simplify-by-decoration"},
        {"--show-pulls"},
        {"--full-history"},
        {"--dense"},
        {"--sparse"},
        {"--simplify-merges"},
        {"--ancestry-path", joinedValue},
        {"--date-order"},
        {"--author-date-order"},
        {"--topo-order"},
        {"--reverse"},
        {"--no-walk", joinedValue},
        {"--do-walk"},
        {"--pretty", joinedValue},
        {"--format", joinedValue},
        {"--abbrev-commit"},
        {"--no-abbrev-commit"},
        {"--oneline"},
        {"--encoding", takesValue},
        {"--expand-tabs", joinedValue},
        {"--no-expand-tabs"},
        {"--notes", joinedValue},
        {"--no-notes"},
        {"--show-notes-by-default"},
        {"--relative-date"},
        {"--date", takesValue},
        {"--parents"},
        {"--children"},
        {"--left-right"},
        {"--graph"},
        {"--show-linear-break", joinedValue},
        {"-c"},
        {"--cc"},
        {"--dd"},
        {"-m"},
        {"--combined-all-paths"},
        {"--decorate", joinedValue},
        {"--no-decorate"},
        {"--decorate-refs", takesValue},
        {"--decorate-refs-exclude", takesValue},
        {"--source"},
        {"--clear-decorations"},
        {"--mailmap --use-mailmap"},
        {"--no-mailmap --no-use-mailmap"},
        {"--log-size"},
        {"--follow"},
        {"--no-diff-merges"},
        {"--count"},
        {"-L", takesValue},
    };
    return kOptions;
}

// The union of both shared lists, used by log, show, whatchanged, stash list, both reflog readings
// and rev-list. As a function-local static it is built on the first call, after diffOptions and
// revisionOptions have built their own statics. That makes it independent of the order in which
// static objects in other files are built.
const Options& logOptions() {
    static const Options kOptions = joined(diffOptions(), revisionOptions());
    return kOptions;
}

// git's filters of the refs it lists take the next word unless it is the last.
const Options& refFilterOptions() {
    // With valueIfOneFollows, "git tag --merged v1" reads v1 as the option's value, so no operand
    // remains. A lone "git branch --contains" at the end takes nothing and stays valid. --sort and
    // --format always take the next word.
    static const Options kOptions = {
        {"--contains", valueIfOneFollows},
        {"--no-contains", valueIfOneFollows},
        {"--merged", valueIfOneFollows},
        {"--no-merged", valueIfOneFollows},
        {"--points-at", valueIfOneFollows},
        {"--sort", takesValue},
        {"--format", takesValue},
        {"--color", joinedValue},
        {"--no-color"},
        {"-i --ignore-case"},
        {"--omit-empty"},
    };
    return kOptions;
}

// True when the read left no operands, or when any option named in listing was used. For branch:
// "git branch" is true, and so is "git branch --list 'fix*'". "git branch fix" has an operand and
// no --list, so it is false and that run is not vouched for, since a bare name there creates a
// branch.
bool operandsNeed(const ReadArguments& read, std::initializer_list<std::string_view> listing) {
    return read.operands.empty() || !read.uses(listing).empty();
}

// Appends to the "git" entry's readings. std::map's operator[] creates that entry on first use, so
// these helpers work whether or not addGit's leadingOptions assignment has already run.
void addReading(ProgramTable& table, ProgramReading reading) {
    table["git"].readings.push_back(std::move(reading));
}

// Readings that show history: log and its kin, diff, stash list and show, reflog, rev-list,
// shortlog and blame.
void addHistory(ProgramTable& table) {
    // log, show and whatchanged share one reading shape and differ only in the subcommand word.
    // All three set numberOptions, as do reflog, reflog show and rev-list, but not stash list or
    // stash show.
    for (const char* subcommand : {"log", "show", "whatchanged"})
        addReading(table,
                   {.subcommand = {subcommand}, .options = logOptions(), .numberOptions = true});
    // diff gets the shared diff options plus its own switches for what to compare: index or
    // working tree, the merge base, --no-index, and the stages of an unmerged path. It takes no
    // revision-walk options, unlike log and show.
    addReading(table, {.subcommand = {"diff"},
                       .options = joined(diffOptions(), {
                                                            {"-i"},
                                                            {"--cached --staged"},
                                                            {"--merge-base"},
                                                            {"--no-index"},
                                                            {"--base"},
                                                            {"--ours"},
                                                            {"--theirs"},
                                                            {"--combined"},
                                                        })});
    // Both words must match for this reading, so "git stash list" is covered while other stash
    // verbs such as push or drop match no reading here.
    addReading(table, {.subcommand = {"stash", "list"}, .options = logOptions()});
    // "git reflog x" shows x unless x is one of its writing verbs: no operand there.
    addReading(table, {.subcommand = {"reflog"},
                       .options = logOptions(),
                       .maxOperands = 0,
                       .numberOptions = true});
    // Unlike bare reflog, "reflog show" sets no maxOperands, so a ref such as HEAD@{1} or a branch
    // name may follow.
    addReading(table,
               {.subcommand = {"reflog", "show"}, .options = logOptions(), .numberOptions = true});
    // stash show's own -u is --include-untracked, not the patch.
    Options stashShow = {
        {"-i"},
        {"-p --patch"},
        {"-u --include-untracked"},
        {"--only-untracked"},
    };
    // Every shared diff rule is copied except one that answers to -u. That drops the whole "-p -u
    // --patch" rule, which is why -p and --patch are listed again above next to stash show's own
    // -u.
    for (const auto& option : diffOptions())
        if (!option.isNamed("-u")) stashShow.push_back(option);
    addReading(table, {.subcommand = {"stash", "show"}, .options = stashShow});
    // rev-list reads the same union as log, so every diff option is accepted too.
    addReading(table, {.subcommand = {"rev-list"}, .options = logOptions(), .numberOptions = true});
    // shortlog's own -c and --committer group by committer, and its -n is --numbered; the
    // rest goes to the revision walk.
    Options shortlog = {
        {"-c --committer"},
        {"-n --numbered"},
        {"-s --summary"},
        {"-e --email"},
        {"-w", joinedValue},
        {"--group", takesValue},
        {"--max-count", takesValue},
    };
    // Copies the revision walk's rules minus any answering to --committer, -c or -n. This removes
    // "-n --max-count" as a whole, which is why --max-count is added back above with its value.
    // The revision walk's --committer takes a value, but shortlog's does not.
    for (const auto& option : revisionOptions())
        if (!option.isNamed("--committer") && !option.isNamed("-c") && !option.isNamed("-n"))
            shortlog.push_back(option);
    addReading(table, {.subcommand = {"shortlog"}, .options = shortlog});
    // blame's -C and -M take their score only joined (as -C50), while -L and -S take the next
    // word. --ignore-revs-file is marked readsFile, so the rules that look for the files a program
    // reads see the file it names.
    const Options blame = {
        {"--incremental"},
        {"-b"},
        {"--root"},
        {"--show-stats"},
        {"--score-debug"},
        {"-f --show-name"},
        {"-n --show-number"},
        {"-p --porcelain"},
        {"--line-porcelain"},
        {"-c"},
        {"-t"},
        {"-l"},
        {"-s"},
        {"-e --show-email"},
        {"-w"},
        {"--ignore-rev", takesValue},
        {"--ignore-revs-file", readsFile},
        {"--color-lines"},
        {"--color-by-age"},
        {"--minimal"},
        {"-S", takesValue},
        {"-C", joinedValue},
        {"-M", joinedValue},
        {"-L", takesValue},
        {"--abbrev", joinedValue},
        {"--date", takesValue},
        {"--reverse"},
        {"--first-parent"},
        {"--since", takesValue},
        {"--no-progress"},
    };
    addReading(table, {.subcommand = {"blame"}, .options = blame});
}

// Readings that show the state of the work tree and the repository: status, branch and tag
// listing, remote, config and describe.
void addState(ProgramTable& table) {
    const Options status = {
        {"-s --short"},
        {"-b --branch"},
        {"--show-stash"},
        {"--porcelain", joinedValue},
        {"--long"},
        {"-v --verbose"},
        {"-u --untracked-files", joinedValue},
        {"--ignored", joinedValue},
        {"--ignore-submodules", joinedValue},
        {"--column", joinedValue},
        {"--no-column"},
        {"--ahead-behind"},
        {"--no-ahead-behind"},
        {"--renames"},
        {"--no-renames"},
        {"--find-renames", joinedValue},
        {"-z --null"},
    };
    // status sets neither a check nor an operand limit, so pathspecs may follow its options
    // freely.
    addReading(table, {.subcommand = {"status"}, .options = status});

    // -l is listed apart from --list: "git branch -l x" creates x with older gits.
    const Options branch = joined(refFilterOptions(), {
                                                          {"-l"},
                                                          {"--list"},
                                                          {"-a --all"},
                                                          {"-r --remotes"},
                                                          {"-v --verbose"},
                                                          {"-q --quiet"},
                                                          {"--show-current"},
                                                          {"--column", joinedValue},
                                                          {"--no-column"},
                                                          {"--abbrev", joinedValue},
                                                          {"--no-abbrev"},
                                                      });
    // The check runs on the arguments as read, after option parsing. A pattern is allowed only
    // when the read shows --list, since without it the first operand names a branch to create.
    addReading(table, {.subcommand = {"branch"}, .options = branch, .check = [](const auto& read) {
                           // Patterns only after --list.
                           return operandsNeed(read, {"--list"});
                       }});
    // tag's -n takes its line count only when joined (-n5). In "git tag -n 5" the 5 is an operand,
    // like a tag name.
    const Options tag = joined(refFilterOptions(), {
                                                       {"-l --list"},
                                                       {"-n", joinedValue},
                                                       {"--column", joinedValue},
                                                       {"--no-column"},
                                                   });
    // Same rule as branch: operands are allowed only after --list, since otherwise "git tag v1"
    // creates the tag v1.
    addReading(table, {.subcommand = {"tag"}, .options = tag, .check = [](const auto& read) {
                           return operandsNeed(read, {"--list"});
                       }});

    // maxOperands 0 limits this reading to bare "git remote" or "git remote -v", so verbs such as
    // add or remove are not covered by it.
    addReading(table, {.subcommand = {"remote"}, .options = {{"-v --verbose"}}, .maxOperands = 0});
    // At most one operand, the remote's name. --push and --all change only which URLs are printed.
    addReading(table, {.subcommand = {"remote", "get-url"},
                       .options =
                           {
                               {"--push"},
                               {"--all"},
                           },
                       .maxOperands = 1});
    // Without -n, show asks the remote for its branches.
    addReading(table, {.subcommand = {"remote", "show"},
                       .options = {{"-n"}},
                       .check = [](const ReadArguments& read) { return read.has("-n"); }});

    // -f/--file is readsFile, so the configuration file it names is counted among the files read.
    // --blob takes an object name instead, and --type takes the next word.
    const Options config = {
        {"--get"},
        {"--get-all"},
        {"--get-regexp"},
        {"--get-urlmatch"},
        {"--get-color"},
        {"--get-colorbool"},
        {"-l --list"},
        {"--global"},
        {"--system"},
        {"--local"},
        {"--worktree"},
        {"-f --file", readsFile},
        {"--blob", takesValue},
        {"--show-origin"},
        {"--show-scope"},
        {"--name-only"},
        {"-z --null"},
        {"--includes"},
        {"--no-includes"},
        {"-t --type", takesValue},
        {"--bool"},
        {"--int"},
        {"--bool-or-int"},
        {"--path"},
        {"--expiry-date"},
        {"--fixed-value"},
        {"--default", takesValue},
        {"--all"},
        {"--regexp"},
        {"--value", takesValue},
        {"--url", takesValue},
        {"--show-names"},
    };
    // config stops taking options at its first operand, the key: the words after it are the
    // value to set and the pattern of values, whatever they look like.
    addReading(table, {.subcommand = {"config"},
                       .placement = OptionPlacement::beforeOperands,
                       .options = config,
                       .check = readonly::gitConfig});

    // describe takes no check. --candidates, --match and --exclude each take the next word, and
    // --abbrev takes its width only when joined.
    const Options describe = {
        {"--tags"},
        {"--all"},
        {"--long"},
        {"--abbrev", joinedValue},
        {"--always"},
        {"--contains"},
        {"--exact-match"},
        {"--candidates", takesValue},
        {"--match", takesValue},
        {"--exclude", takesValue},
        {"--first-parent"},
    };
    addReading(table, {.subcommand = {"describe"}, .options = describe});
}

// Readings for the lower-level commands that print refs, objects, paths and attributes, plus git
// grep.
void addPlumbing(ProgramTable& table) {
    // These are rev-parse's own options, read after the subcommand. Its --git-dir takes no value
    // and prints a path, unlike git's leading --git-dir, which takes one and is notVouched. --glob
    // and --exclude take their pattern only joined here, while log's take the next word.
    const Options revParse = {
        {"-q --quiet"},
        {"--verify"},
        {"--short", joinedValue},
        {"--abbrev-ref", joinedValue},
        {"--symbolic"},
        {"--symbolic-full-name"},
        {"--all"},
        {"--branches", joinedValue},
        {"--tags", joinedValue},
        {"--remotes", joinedValue},
        {"--glob", joinedValue},
        {"--exclude", joinedValue},
        {"--show-toplevel"},
        {"--show-prefix"},
        {"--show-cdup"},
        {"--git-dir"},
        {"--absolute-git-dir"},
        {"--git-common-dir"},
        {"--is-inside-git-dir"},
        {"--is-inside-work-tree"},
        {"--is-bare-repository"},
        {"--is-shallow-repository"},
        {"--show-superproject-working-tree"},
        {"--show-object-format", joinedValue},
        {"--show-ref-format"},
        {"--since --after", joinedValue},
        {"--until --before", joinedValue},
        {"--default", takesValue},
        {"--prefix", takesValue},
        {"--path-format", joinedValue},
        {"--revs-only"},
        {"--no-revs"},
        {"--flags"},
        {"--no-flags"},
        {"--not"},
        {"--sq"},
    };
    addReading(table, {.subcommand = {"rev-parse"}, .options = revParse});
    // -X/--exclude-from is readsFile, so the exclude file it names counts as read. -x/--exclude
    // takes a pattern as the next word.
    const Options lsFiles = {
        {"-c --cached"},
        {"-d --deleted"},
        {"-m --modified"},
        {"-o --others"},
        {"-i --ignored"},
        {"-s --stage"},
        {"-k --killed"},
        {"-u --unmerged"},
        {"--directory"},
        {"--no-empty-directory"},
        {"--exclude-standard"},
        {"-x --exclude", takesValue},
        {"-X --exclude-from", readsFile},
        {"--exclude-per-directory", takesValue},
        {"--full-name"},
        {"--abbrev", joinedValue},
        {"--error-unmatch"},
        {"--eol"},
        {"--format", takesValue},
        {"--debug"},
        {"--deduplicate"},
        {"--sparse"},
        {"-f"},
        {"-t"},
        {"-v"},
        {"-z"},
    };
    addReading(table, {.subcommand = {"ls-files"}, .options = lsFiles});
    // ls-tree has no check, so the tree-ish and any paths after it are left as operands.
    const Options lsTree = {
        {"-r"},
        {"-t"},
        {"-d"},
        {"-l --long"},
        {"-z"},
        {"--name-only"},
        {"--name-status"},
        {"--object-only"},
        {"--full-name"},
        {"--full-tree"},
        {"--abbrev", joinedValue},
        {"--format", takesValue},
    };
    addReading(table, {.subcommand = {"ls-tree"}, .options = lsTree});

    // --hash and --exclude-existing take a value only when joined, as in "--hash=8". A bare --hash
    // shows full object names.
    const Options showRef = {
        {"--verify"},
        {"-q --quiet"},
        {"-d --dereference"},
        {"-s --hash", joinedValue},
        {"--abbrev", joinedValue},
        {"--tags"},
        {"--heads"},
        {"--head"},
        {"--exclude-existing", joinedValue},
    };
    addReading(table, {.subcommand = {"show-ref"}, .options = showRef});
    // for-each-ref takes the shared ref filters plus quoting styles for --format, and sets no
    // check, so ref patterns may always follow. --count takes the next word.
    const Options forEachRef = joined(refFilterOptions(), {
                                                              {"-s --shell"},
                                                              {"-p --perl"},
                                                              {"--python"},
                                                              {"--tcl"},
                                                              {"--count", takesValue},
                                                          });
    addReading(table, {.subcommand = {"for-each-ref"}, .options = forEachRef});
    // --refs and --exclude take a pattern as the next word. --stdin and --annotate-stdin make
    // name-rev read object names from standard input.
    const Options nameRev = {
        {"--name-only"},
        {"--tags"},
        {"--refs", takesValue},
        {"--exclude", takesValue},
        {"--all"},
        {"--undefined"},
        {"--always"},
        {"--stdin"},
        {"--annotate-stdin"},
    };
    addReading(table, {.subcommand = {"name-rev"}, .options = nameRev});
    // clang-format off
    const Options mergeBase = {
        {"-a --all"},
        {"--octopus"},
        {"--independent"},
        {"--is-ancestor"},
        {"--fork-point"},
    };
    // clang-format on
    addReading(table, {.subcommand = {"merge-base"}, .options = mergeBase});
    // count-objects takes no operands of its own, and its two switches change only how the counts
    // are printed.
    addReading(table, {.subcommand = {"count-objects"},
                       .options = {
                           {"-v --verbose"},
                           {"-H --human-readable"},
                       }});
    // clang-format off
    const Options checkIgnore = {
        {"-q --quiet"},
        {"-v --verbose"},
        {"-z"},
        {"-n --non-matching"},
        {"--no-index"},
        {"--stdin"},
    };
    // clang-format on
    addReading(table, {.subcommand = {"check-ignore"}, .options = checkIgnore});
    // Attribute names and paths stay operands, and --stdin reads the paths from standard input
    // instead.
    addReading(table, {.subcommand = {"check-attr"},
                       .options = {
                           {"-a --all"},
                           {"--cached"},
                           {"--stdin"},
                           {"-z"},
                       }});
    // cherry's --abbrev takes its width only when joined. Its upstream, head and limit are left as
    // operands.
    addReading(table, {.subcommand = {"cherry"},
                       .options = {
                           {"-v --verbose"},
                           {"--abbrev", joinedValue},
                       }});
    // Only --build-options is listed, so other words after version are read as operands.
    addReading(table, {.subcommand = {"version"}, .options = {{"--build-options"}}});

    // With beforeOperands, in "git grep foo -n" the -n after the pattern is read as an operand and
    // not as the line-number switch. -e and -f each take the next word: a pattern, or a file of
    // patterns.
    const Options grep = {
        {"--cached"},
        {"--untracked"},
        {"--no-index"},
        {"--no-exclude-standard"},
        {"--exclude-standard"},
        {"-a --text"},
        {"-i --ignore-case"},
        {"-I"},
        {"-w --word-regexp"},
        {"-v --invert-match"},
        {"-h"},
        {"-H"},
        {"--full-name"},
        {"-E --extended-regexp"},
        {"-G --basic-regexp"},
        {"-F --fixed-strings"},
        {"-P --perl-regexp"},
        {"-n --line-number"},
        {"--column"},
        {"-l --files-with-matches --name-only"},
        {"-L --files-without-match"},
        {"-z --null"},
        {"-o --only-matching"},
        {"-c --count"},
        {"--color", joinedValue},
        {"--no-color"},
        {"--break"},
        {"--heading"},
        {"-C --context", takesValue},
        {"-B --before-context", takesValue},
        {"-A --after-context", takesValue},
        {"--threads", takesValue},
        {"-p --show-function"},
        {"-W --function-context"},
        {"--max-depth", takesValue},
        {"-f", takesValue},
        {"-e", takesValue},
        {"--and"},
        {"--or"},
        {"--not"},
        {"-q --quiet"},
        {"--all-match"},
        {"-m --max-count", takesValue},
    };
    // grep stops taking options at its first operand, the pattern.
    addReading(table, {.subcommand = {"grep"},
                       .placement = OptionPlacement::beforeOperands,
                       .options = grep,
                       .numberOptions = true});
}

}  // namespace

// Sets the options git reads before its subcommand, then appends the subcommand readings. The
// notVouched lines are still recognised, so a run that uses one is matched but not vouched for; -P
// and --no-optional-locks carry no such mark.
void addGit(ProgramTable& table) {
    // clang-format off
    table["git"].leadingOptions = {
        {"-P --no-pager"},
        {"--no-optional-locks"},
        {"--literal-pathspecs"},
        {"--glob-pathspecs"},
        {"--noglob-pathspecs"},
        {"--icase-pathspecs"},
        {"--no-replace-objects"},
        // Another folder, repository, configuration or program: never vouched for.
        {"-C", takesValue, notVouched},
        {"-c", takesValue, notVouched},
        {"--config-env", takesValue, notVouched},
        {"--git-dir", takesValue, notVouched},
        {"--work-tree", takesValue, notVouched},
        {"--namespace", takesValue, notVouched},
        {"--super-prefix", takesValue, notVouched},
        {"--attr-source", takesValue, notVouched},
        {"--list-cmds", takesValue, notVouched},
        {"--exec-path", joinedValue, notVouched},
        {"--bare", notVouched},
        {"-p --paginate", notVouched},
        {"--no-lazy-fetch", notVouched},
        {"--no-advice", notVouched},
        {"--html-path", notVouched},
        {"--man-path", notVouched},
        {"--info-path", notVouched},
    };
    // clang-format on
    addHistory(table);
    // Appends after the history readings, so the git entry's readings end up in the order history,
    // state, then plumbing.
    addState(table);
    addPlumbing(table);
}

}  // namespace quorvel::tables
