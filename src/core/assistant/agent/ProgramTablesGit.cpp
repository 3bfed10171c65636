#include "core/assistant/agent/ProgramTables.h"
#include "core/assistant/agent/ReadOnlyArguments.h"

// git's read-only subcommands and forms. Left out on purpose: every option that writes a file
// (--output), starts a program (--ext-diff, --textconv, -O, --show-signature, pagers and
// editors), reaches a remote, or writes objects (--remerge-diff); and git's -C, --git-dir and
// --work-tree, which would point it at a repository other than the one whose configuration
// the unasked run switched off.
namespace quorvel::tables {

namespace {

// What git's diff machinery shows, shared by diff, log, show and stash show.
constexpr std::string_view kDiffShort = "puszU:M::C::B::DlRaibwWS:G:";
constexpr std::string_view kDiffLong =
    "patch no-patch unified= output-indicator-new= output-indicator-old= "
    "output-indicator-context= raw patch-with-raw indent-heuristic no-indent-heuristic minimal "
    "patience histogram anchored= diff-algorithm= stat? compact-summary numstat shortstat "
    "dirstat? cumulative dirstat-by-file? summary patch-with-stat name-only name-status "
    "color? no-color color-moved? no-color-moved color-moved-ws= "
    "no-color-moved-ws word-diff? word-diff-regex= color-words? no-renames rename-empty "
    "no-rename-empty check ws-error-highlight= full-index binary abbrev? break-rewrites? "
    "find-renames? find-copies? find-copies-harder irreversible-delete diff-filter= "
    "pickaxe-all pickaxe-regex find-object= relative? no-relative text ignore-cr-at-eol "
    "ignore-space-at-eol ignore-space-change ignore-all-space ignore-blank-lines "
    "ignore-matching-lines= inter-hunk-context= function-context exit-code quiet no-ext-diff "
    "no-textconv ignore-submodules? src-prefix= dst-prefix= no-prefix default-prefix "
    "line-prefix= ita-invisible-in-index ita-visible-in-index stat-width= stat-name-width= "
    "stat-graph-width= stat-count= skip-to= rotate-to= ";

// What git's revision walk reads, shared by log, show, shortlog and rev-list.
constexpr std::string_view kRevisionShort = "n:iEFPgmcL:";
constexpr std::string_view kRevisionLong =
    "max-count= skip= since= after= until= before= since-as-filter= author= committer= "
    "grep-reflog= grep= all-match invert-grep regexp-ignore-case basic-regexp "
    "extended-regexp fixed-strings perl-regexp remove-empty merges no-merges min-parents= "
    "max-parents= no-min-parents no-max-parents first-parent exclude-first-parent-only not "
    "all branches? tags? remotes? glob= exclude= exclude-hidden= reflog alternate-refs "
    "single-worktree ignore-missing bisect stdin cherry-mark cherry-pick left-only "
    "right-only cherry walk-reflogs merge boundary simplify-by-decoration show-pulls "
    "full-history dense sparse simplify-merges ancestry-path? date-order author-date-order "
    "topo-order reverse no-walk? do-walk pretty? format= abbrev-commit no-abbrev-commit "
    "oneline encoding= expand-tabs? no-expand-tabs notes? no-notes show-notes-by-default "
    "relative-date date= parents children left-right graph show-linear-break? cc "
    "dd combined-all-paths decorate? no-decorate decorate-refs= decorate-refs-exclude= "
    "source clear-decorations mailmap no-mailmap use-mailmap no-use-mailmap log-size "
    "follow no-diff-merges first-parent count ";

std::vector<OptionRule> gitOptions(std::string shortOptions, std::string longOptions) {
    return getoptOptions(shortOptions, longOptions + " help");
}

std::vector<OptionRule> logOptions() {
    return gitOptions(std::string(kDiffShort) + std::string(kRevisionShort),
                      std::string(kDiffLong) + std::string(kRevisionLong));
}

bool operandsNeed(const ReadArguments& read, std::initializer_list<std::string_view> listing) {
    return read.operands.empty() || !read.uses(listing).empty();
}

void addReading(ProgramTable& table, ProgramReading reading) {
    table["git"].readings.push_back(std::move(reading));
}

}  // namespace

void addGit(ProgramTable& table) {
    table["git"].leadingOptions = getoptOptions(
        "P",
        "no-pager no-optional-locks literal-pathspecs glob-pathspecs noglob-pathspecs "
        "icase-pathspecs no-replace-objects");
    const auto log = logOptions();
    for (const char* subcommand : {"log", "show", "whatchanged"})
        addReading(table, {.subcommand = {subcommand}, .options = log, .numberOptions = true});
    addReading(table,
               {.subcommand = {"diff"},
                .options = gitOptions(std::string(kDiffShort),
                                      std::string(kDiffLong) +
                                          "cached staged merge-base no-index base ours theirs "
                                          "combined")});
    addReading(table, {.subcommand = {"status"},
                       .options = gitOptions("sbvu::z",
                                             "short branch show-stash porcelain? long verbose "
                                             "untracked-files? ignored? ignore-submodules? column? "
                                             "no-column ahead-behind no-ahead-behind renames "
                                             "no-renames find-renames? null")});
    addReading(table,
               {.subcommand = {"branch"},
                .options = gitOptions("arvlq",
                                      "list all remotes verbose quiet show-current sort= "
                                      "format= contains=. no-contains=. merged=. no-merged=. "
                                      "points-at=. column? no-column color? no-color "
                                      "ignore-case omit-empty abbrev= no-abbrev"),
                .check = [](const ReadArguments& read) {
                    // Patterns only after --list: "git branch -l x" creates x with older gits.
                    return operandsNeed(read, {"--list"});
                }});
    addReading(table, {.subcommand = {"tag"},
                       .options = gitOptions("ln::i",
                                             "list sort= format= contains=. no-contains=. merged=. "
                                             "no-merged=. points-at=. column? no-column color? "
                                             "ignore-case omit-empty"),
                       .check = [](const ReadArguments& read) {
                           return operandsNeed(read, {"-l", "--list"});
                       }});
    addReading(table,
               {.subcommand = {"remote"}, .options = gitOptions("v", "verbose"), .maxOperands = 0});
    addReading(table, {.subcommand = {"remote", "get-url"},
                       .options = gitOptions("", "push all"),
                       .maxOperands = 1});
    // Without -n, show asks the remote for its branches.
    addReading(table, {.subcommand = {"remote", "show"},
                       .options = gitOptions("n", ""),
                       .check = [](const ReadArguments& read) { return read.has("-n"); }});
    addReading(table,
               {.subcommand = {"config"},
                .options = gitOptions(
                    "lzf:t:",
                    "get get-all get-regexp get-urlmatch get-color get-colorbool list global "
                    "system local worktree file= blob= show-origin show-scope name-only null "
                    "includes no-includes type= bool int bool-or-int path expiry-date "
                    "fixed-value default= all regexp value= url= show-names"),
                .check = readonly::gitConfig});
    addReading(table, {.subcommand = {"stash", "list"}, .options = log});
    // "git reflog x" shows x unless x is one of its writing verbs: no operand there.
    addReading(table,
               {.subcommand = {"reflog"}, .options = log, .maxOperands = 0, .numberOptions = true});
    addReading(table, {.subcommand = {"reflog", "show"}, .options = log, .numberOptions = true});
    addReading(table, {.subcommand = {"stash", "show"},
                       .options = gitOptions(std::string(kDiffShort), std::string(kDiffLong) +
                                                                          "include-untracked "
                                                                          "only-untracked")});
    addReading(table, {.subcommand = {"describe"},
                       .options = gitOptions("",
                                             "tags all long abbrev= always contains exact-match "
                                             "candidates= match= exclude= first-parent dirty? "
                                             "broken?")});
    addReading(table, {.subcommand = {"rev-parse"},
                       .options = gitOptions("q",
                                             "verify quiet short? abbrev-ref? symbolic "
                                             "symbolic-full-name all branches? tags? remotes? "
                                             "glob= exclude= show-toplevel show-prefix show-cdup "
                                             "git-dir absolute-git-dir git-common-dir "
                                             "is-inside-git-dir is-inside-work-tree "
                                             "is-bare-repository is-shallow-repository "
                                             "show-superproject-working-tree show-object-format? "
                                             "show-ref-format since= until= default= prefix= "
                                             "path-format= revs-only no-revs flags no-flags "
                                             "not sq")});
    addReading(table, {.subcommand = {"ls-files"},
                       .options = gitOptions("cdmoiskuftvzx:X:",
                                             "cached deleted modified others ignored stage killed "
                                             "unmerged directory no-empty-directory "
                                             "exclude-standard exclude= exclude-from= "
                                             "exclude-per-directory= full-name "
                                             "abbrev? error-unmatch eol format= debug deduplicate "
                                             "sparse")});
    addReading(table, {.subcommand = {"ls-tree"},
                       .options = gitOptions("rtdlz",
                                             "name-only name-status object-only full-name "
                                             "full-tree abbrev? long format=")});
    addReading(table, {.subcommand = {"blame"},
                       .options = gitOptions("L:ltbsSwefnpcM::C::",
                                             "root show-stats porcelain line-porcelain incremental "
                                             "date= show-name show-number show-email reverse "
                                             "first-parent since= abbrev= color-lines color-by-age "
                                             "ignore-rev= ignore-revs-file= no-progress minimal "
                                             "score-debug")});
    addReading(table, {.subcommand = {"shortlog"},
                       .options = gitOptions("nsecw::", std::string(kRevisionLong) +
                                                            "numbered summary email group= "
                                                            "format=")});
    addReading(table, {.subcommand = {"rev-list"}, .options = log, .numberOptions = true});
    for (const char* subcommand :
         {"show-ref", "for-each-ref", "name-rev", "merge-base", "count-objects", "check-ignore",
          "check-attr", "cherry", "version"})
        addReading(table, {.subcommand = {subcommand},
                           .options = gitOptions("qdsavnH",
                                                 "verify quiet dereference hash? abbrev? "
                                                 "tags heads head branches exclude-existing? "
                                                 "format= sort= count= points-at= merged? "
                                                 "no-merged? contains? no-contains? "
                                                 "name-only all is-ancestor independent "
                                                 "octopus fork-point verbose human-readable "
                                                 "no-index non-matching stdin cached "
                                                 "build-options")});
    addReading(table, {.subcommand = {"grep"},
                       .options = gitOptions(
                           "niwvlLcEFGPhHIazoqe:f:A:B:C:m:",
                           "cached untracked no-index no-exclude-standard exclude-standard "
                           "text ignore-case word-regexp invert-match "
                           "files-with-matches files-without-match count extended-regexp "
                           "fixed-strings basic-regexp perl-regexp line-number column full-name "
                           "null only-matching quiet max-depth= after-context= before-context= "
                           "context= function-context show-function heading break all-match and or "
                           "not threads= max-count= color? no-color name-only"),
                       .numberOptions = true});
}

}  // namespace quorvel::tables
