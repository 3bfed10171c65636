#include "core/assistant/agent/ProgramTables.h"

#include "core/assistant/agent/ReadOnlyArguments.h"

namespace quorvel {

namespace tables {

void add(ProgramTable& table, const std::string& name, ProgramReading reading) {
    table[name].readings.push_back(std::move(reading));
}

std::string gnu(std::string_view longOptions) { return std::string(longOptions) + " help version"; }

void addFileTools(ProgramTable& table) {
    // ---- listing and reading files; every option of these only reads ----
    add(table, "ls",
        {.options = getoptOptions(
             "1aAbBcCdDfFgGhHiI:klLmnNopqQrRsStT:uUvw:xXZ",
             gnu("all almost-all author escape block-size= ignore-backups color? directory "
                 "dired classify? file-type format= full-time group-directories-first "
                 "no-group human-readable si dereference-command-line "
                 "dereference-command-line-symlink-to-dir hide= hyperlink? indicator-style= "
                 "inode ignore= kibibytes dereference numeric-uid-gid literal hide-control-chars "
                 "show-control-chars quote-name quoting-style= reverse recursive size sort= "
                 "time= time-style= tabsize= width= context zero")),
         .wordsMayExpand = true});
    add(table, "cat",
        {.options = getoptOptions("AbeEnstTuv",
                                  gnu("show-all number-nonblank show-ends number squeeze-blank "
                                      "show-tabs show-nonprinting")),
         .wordsMayExpand = true});
    const auto headTail = [](std::string_view extraShort, std::string_view extraLong) {
        return getoptOptions(
            std::string("c:n:qvz") + std::string(extraShort),
            gnu(std::string("bytes= lines= quiet silent verbose zero-terminated ") +
                std::string(extraLong)));
    };
    add(table, "head",
        {.options = headTail("", ""), .numberOptions = true, .wordsMayExpand = true});
    add(table, "tail",
        {.options = headTail("fFs:", "follow? retry pid= sleep-interval= max-unchanged-stats="),
         .numberOptions = true,
         .wordsMayExpand = true});
    const std::string grepLong =
        gnu("extended-regexp fixed-strings basic-regexp perl-regexp regexp= file= ignore-case "
            "no-ignore-case word-regexp line-regexp null-data no-messages invert-match byte-offset "
            "line-number line-buffered with-filename no-filename label= only-matching quiet silent "
            "binary-files= text directories= devices= recursive dereference-recursive include= "
            "exclude= exclude-from= exclude-dir= files-without-match files-with-matches count "
            "initial-tab null after-context= before-context= context= color? colour? binary "
            "max-count=");
    for (const char* grep : {"grep", "egrep", "fgrep", "zgrep"})
        add(table, grep,
            {.options = getoptOptions("EFGPe:f:iywxzsvVbnHhoqaIdD:rRLlcTZA:B:C:Um:", grepLong),
             .numberOptions = true,
             .wordsMayExpand = true});
    add(table, "stat",
        {.options = getoptOptions("Lfc:tZ", gnu("dereference file-system format= printf= terse "
                                                "cached=")),
         .wordsMayExpand = true});
    add(table, "file",
        {.options = getoptOptions("bcdEhiklLNnrsSv0e:F:f:m:P:",
                                  gnu("brief checking-printout exclude= exclude-quiet= "
                                      "extension files-from= separator= mime mime-type "
                                      "mime-encoding apple keep-going list dereference "
                                      "no-dereference no-pad print0 raw "
                                      "special-files magic-file="))});
    add(table, "wc",
        {.options = getoptOptions("clLmw", gnu("bytes chars lines files0-from= max-line-length "
                                               "words total=")),
         .wordsMayExpand = true});
    add(table, "du",
        {.options = getoptOptions("0abB:cd:DhHkLlmPsSt:xX:",
                                  gnu("null all apparent-size block-size= bytes total "
                                      "max-depth= human-readable inodes dereference-args "
                                      "dereference count-links no-dereference summarize "
                                      "separate-dirs si threshold= time? time-style= "
                                      "exclude-from= exclude= one-file-system")),
         .wordsMayExpand = true});
    add(table, "df",
        {.options =
             getoptOptions("aB:hHiklPt:Tvx:", gnu("all block-size= human-readable si inodes local "
                                                  "no-sync sync output? portability total type= "
                                                  "print-type exclude-type=")),
         .wordsMayExpand = true});
    for (const char* tool : {"basename", "dirname"})
        add(table, tool,
            {.options = getoptOptions("as:z", gnu("multiple suffix= zero")),
             .wordsMayExpand = true});
    add(table, "readlink",
        {.options = getoptOptions("efmnqsvz", gnu("canonicalize canonicalize-existing "
                                                  "canonicalize-missing no-newline quiet silent "
                                                  "verbose zero")),
         .wordsMayExpand = true});
    add(table, "realpath",
        {.options = getoptOptions("eLmPqsz", gnu("canonicalize-existing canonicalize-missing "
                                                 "logical physical quiet relative-to= "
                                                 "relative-base= strip no-symlinks zero")),
         .wordsMayExpand = true});
    for (const char* sum :
         {"md5sum", "sha1sum", "sha256sum", "sha512sum", "sha224sum", "sha384sum", "b2sum"})
        add(table, sum,
            {.options = getoptOptions("bctwz", gnu("binary check tag text zero ignore-missing "
                                                   "quiet status strict warn")),
             .wordsMayExpand = true});
    add(table, "shasum",
        {.options = getoptOptions("a:bcUp0st",
                                  "algorithm= binary check tag text 01 "
                                  "ignore-missing quiet status strict warn help "
                                  "version"),
         .wordsMayExpand = true});
    add(table, "cksum",
        {.options = getoptOptions("a:l:z", gnu("algorithm= base64 check length= raw tag "
                                               "untagged zero")),
         .wordsMayExpand = true});
    add(table, "echo",
        {.placement = OptionPlacement::beforeOperands,
         .options = getoptOptions("neE"),
         .wordsMayExpand = true});
    add(table, "printf",
        {.placement = OptionPlacement::beforeOperands,
         .wordsMayExpand = true,
         .check = readonly::printfBuiltin});
    for (const char* nothing : {"true", "false", "pwd"})
        add(table, nothing, {.options = getoptOptions("LP"), .maxOperands = 0});

    // ---- text filters ----
    add(table, "sort",
        {.options = getoptOptions("bcCdfghik:MmnrRsS:t:uVz",
                                  gnu("ignore-leading-blanks check? dictionary-order "
                                      "ignore-case general-numeric-sort human-numeric-sort "
                                      "ignore-nonprinting key= month-sort merge numeric-sort "
                                      "random-sort random-source= reverse sort= stable "
                                      "buffer-size= field-separator= unique version-sort "
                                      "zero-terminated debug parallel="))});
    add(table, "uniq",
        {.options = getoptOptions("cdDf:is:uw:z", gnu("count repeated all-repeated? "
                                                      "skip-fields= ignore-case skip-chars= "
                                                      "unique zero-terminated check-chars= "
                                                      "group?")),
         .maxOperands = 1});
    add(table, "cut",
        {.options =
             getoptOptions("b:c:d:f:nsz", gnu("bytes= characters= delimiter= fields= complement "
                                              "only-delimited output-delimiter= zero-terminated")),
         .wordsMayExpand = true});
    add(table, "tr",
        {.options = getoptOptions("cCdst", gnu("complement delete squeeze-repeats "
                                               "truncate-set1"))});
    add(table, "column",
        {.options = getoptOptions("c:d:eEHJlLnN:o:O:rR:s:tTW:xS:",
                                  gnu("columns= table table-columns= table-noheadings "
                                      "table-header-repeat table-right= output-separator= "
                                      "separator= table-name= json keep-empty-lines fillrows")),
         .wordsMayExpand = true});
    add(table, "nl",
        {.options = getoptOptions("b:d:f:h:i:l:n:ps:v:w:",
                                  gnu("body-numbering= section-delimiter= footer-numbering= "
                                      "header-numbering= line-increment= join-blank-lines= "
                                      "number-format= no-renumber number-separator= "
                                      "starting-line-number= number-width=")),
         .wordsMayExpand = true});
    add(table, "od",
        {.options = getoptOptions("A:j:N:S:t:vw::abcdfilosx",
                                  gnu("address-radix= endian= skip-bytes= read-bytes= "
                                      "strings? format= output-duplicates width? traditional")),
         .wordsMayExpand = true});
    add(table, "strings",
        {.options = getoptOptions("afdn:t:e:sw", gnu("all data bytes= radix= encoding= "
                                                     "print-file-name output-separator= "
                                                     "include-all-whitespace unicode=")),
         .numberOptions = true,
         .wordsMayExpand = true});
    // xxd reads whole-word options before its operands; a second operand is its output file.
    add(table, "xxd",
        {.placement = OptionPlacement::wholeWords,
         .options = wordOptions("-a -autoskip -b -bits -C -capitalize -c= -cols= "
                                "-E -EBCDIC -e -g= -groupsize= -h -help -i "
                                "-include -l= -len= -n= -name= -o= -offset= -p "
                                "-ps -postscript -plain -s= -seek= -u -v -version"),
         .maxOperands = 1});
    add(table, "diff",
        {.options = getoptOptions(
             "abBdeEfhiI:nNpqrsS:tTuU:vwWx:X:yC:D:F:",
             gnu("normal brief report-identical-files context? unified? ed rcs side-by-side "
                 "width= left-column suppress-common-lines show-c-function show-function-line= "
                 "label= expand-tabs initial-tab tabsize= suppress-blank-empty "
                 "new-file unidirectional-new-file ignore-case "
                 "ignore-file-name-case no-ignore-file-name-case ignore-tab-expansion "
                 "ignore-trailing-space ignore-space-change ignore-all-space "
                 "ignore-blank-lines ignore-matching-lines= text strip-trailing-cr minimal "
                 "speed-large-files horizon-lines= exclude= exclude-from= recursive "
                 "starting-file= from-file= to-file= no-dereference color? palette= "
                 "line-format= old-line-format= new-line-format= unchanged-line-format= "
                 "old-group-format= new-group-format= changed-group-format= "
                 "unchanged-group-format= ifdef=")),
         .numberOptions = true});
    add(table, "cmp",
        {.options = getoptOptions("bi:ln:s", gnu("print-bytes ignore-initial= "
                                                 "verbose bytes= quiet silent")),
         .maxOperands = 4});
    add(table, "sed",
        {.options = getoptOptions("ne:El:rsuz",
                                  gnu("quiet silent expression= regexp-extended line-length= "
                                      "separate null-data zero-terminated unbuffered posix "
                                      "debug sandbox")),
         .check = readonly::sed});
    add(table, "awk",
        {.placement = OptionPlacement::beforeOperands,
         .options = getoptOptions("F:v:", gnu("field-separator= assign= posix traditional "
                                              "re-interval characters-as-bytes sandbox")),
         .check = readonly::awk});
    add(table, "find", {.placement = OptionPlacement::checkerReads, .check = readonly::find});
    add(table, "test",
        {.placement = OptionPlacement::checkerReads, .check = readonly::testExpression});
    add(table, "[",
        {.placement = OptionPlacement::checkerReads, .check = readonly::bracketExpression});
    add(table, "tar", {.placement = OptionPlacement::checkerReads, .check = readonly::tarListing});
    add(table, "jq",
        {.options = getoptOptions("cnrjaSCMesf:L:",
                                  gnu("compact-output null-input raw-input raw-output "
                                      "raw-output0 join-output ascii-output sort-keys "
                                      "color-output monochrome-output tab indent= unbuffered "
                                      "stream stream-errors seq slurp exit-status from-file= "
                                      "args jsonargs"))});

    // ---- programs that change local files, for Always Allow ----
    const auto changes = [&](const std::string& name, std::string_view shortOptions,
                             std::string_view longOptions) {
        add(table, name,
            {.effect = Effect::changes,
             .options = getoptOptions(shortOptions, gnu(longOptions)),
             .wordsMayExpand = true});
    };
    changes("rm", "fiIrRdv",
            "force interactive? one-file-system preserve-root recursive dir "
            "verbose");
    changes("rmdir", "pv", "ignore-fail-on-non-empty parents verbose");
    changes("mkdir", "m:pv", "mode= parents verbose");
    changes("touch", "acd:fhmr:t:", "no-create date= no-dereference reference= time=");
    changes("cp", "abdfHilLnPprRsS:t:Tuvx",
            "archive attributes-only backup? copy-contents force interactive link dereference "
            "no-clobber no-dereference preserve? no-preserve= parents recursive reflog? "
            "remove-destination sparse= strip-trailing-slashes symbolic-link suffix= "
            "target-directory= no-target-directory update? verbose one-file-system debug");
    changes("mv", "bfinS:t:Tuv",
            "backup? force interactive no-clobber no-copy "
            "strip-trailing-slashes suffix= target-directory= "
            "no-target-directory update? verbose debug exchange");
    changes("ln", "bdfinrsS:t:TvLP",
            "backup? directory force interactive no-dereference "
            "relative symbolic suffix= target-directory= "
            "no-target-directory verbose logical physical");
    changes("chmod", "cfvR", "changes silent quiet verbose preserve-root reference= recursive");
    for (const char* owner : {"chown", "chgrp"})
        changes(owner, "cfvhRHLP",
                "changes silent quiet verbose dereference no-dereference "
                "from= preserve-root reference= recursive");
}

}  // namespace tables

ProgramTable programTable() {
    ProgramTable table;
    tables::addFileTools(table);
    tables::addSystemTools(table);
    tables::addGit(table);
    return table;
}

}  // namespace quorvel
