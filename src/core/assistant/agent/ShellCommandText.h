#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the approval rules read a command line. The shell is not run: these readings only have
// to be at least as strict as the shell, so anything they cannot read is reported as such.
namespace quorvel::shelltext {

// Command substitution, parameter expansion, process substitution, arithmetic, a line break or
// another control character (the shell is handed the text only up to a NUL): things that run
// or insert text that no rule can see.
bool hasHiddenCommandText(std::string_view text);

// Output redirection to anything but exactly /dev/null or a file descriptor. Quotes are not
// read, so a ">" inside a quoted argument counts too.
bool hasUnsafeRedirection(std::string_view text);

// A single "&" that ends a command (not "&&", nor part of ">&", "<&", "&>" or "|&"): the
// command goes on in the background after the shell, and the run, have ended. Quotes are not
// read, so a quoted "&" counts too.
bool startsBackgroundJob(std::string_view text);

// The segments between the list and pipe operators ("|", "||", "&", "&&", ";"), trimmed of
// blanks and tabs, empty ones dropped. Quotes and backslashes are not read.
std::vector<std::string> commandSegments(std::string_view text);

// A ";", "&" or "|" that quotes or a backslash keep from the shell: commandSegments splits
// there all the same.
bool hasQuotedOperator(std::string_view text);

// A word that reads as a variable assignment when taken as written, quotes and all.
bool looksLikeAssignment(std::string_view word);

// The text after the last "/", a trailing "/" ignored.
std::string lastPathComponent(std::string_view word);

// The name by which the rules know a program word: the last path component for a bare name or
// a path into the system's program directories, the whole word for any other path (./ls is
// not ls).
std::string programName(std::string_view word);

// One word as the shell would pass it to the program, with what the shell may still do to it.
// An expansion stands in the text as "${NAME}".
struct ShellWord {
    std::string text;
    std::string raw;               // the word as written, quotes and all
    bool assignment = false;       // NAME=value with a valid NAME, as the shell reads it
    bool expandsOpenly = false;    // an unquoted expansion whose value may split into words
    bool expandsInQuotes = false;  // an expansion or ~ whose value is not known, not split
    bool unknownValue = false;     // a variable an earlier command may have set, such as $_
    bool globs = false;            // unquoted *, ? or [: file names may take its place
    bool braces = false;           // unquoted { … }: the shell may make several words of it
    bool tilde = false;            // begins with an unquoted "~": a home
    // The variables it expands, in order ("?" and the like for the special ones).
    std::vector<std::string> variables;
    // Read leniently only (readSegment): a command or arithmetic substitution, an expansion
    // with operators, ANSI-C quoting: text that only the running command knows.
    bool substituted = false;
    // An unquoted "^" or "#" inside it, which zsh reads as a pattern.
    bool oddCharacters = false;

    // A word of the given text, written plainly.
    static ShellWord literal(std::string text);
};

// A glob, brace list or openly expanded or unknown value: the shell may still turn the word
// into other words (such as "-delete") that no rule saw.
bool isUnreadable(const ShellWord& word);

// The words of one segment as the shell reads them: quotes and backslashes removed,
// redirections and a trailing comment left out. None when the segment holds something this
// reading does not follow (an open quote, a subshell, ANSI-C quoting), or a redirection that
// no rule lets through: input from a connection to another host (/dev/tcp/…, /dev/udp/…) or
// from a name the shell fills in later, and "<>", which opens for writing too.
std::optional<std::vector<ShellWord>> shellWords(std::string_view segment);

// One redirection of a segment: the operator as written ("<", "2>", "<<<", "<&") and its
// target word.
struct Redirection {
    std::string op;
    ShellWord target;
    // It opens the target as a file to read: "<", "N<" or "<>" (a here-document, a here-string,
    // a descriptor copy or a process substitution is none).
    bool readsFile() const;
};

// A segment read leniently, the way the rules that look for what a command reads need it:
// every word, whatever the shell would do to it. Parentheses end words, substitutions are
// kept in their word's raw text and mark it, and an open quote runs to the end.
struct SegmentWords {
    std::vector<ShellWord> words;
    std::vector<Redirection> redirections;
    bool openQuote = false;  // a quote that the segment does not close: a piece of a larger text
};
SegmentWords readSegment(std::string_view segment);

// The commands of a line split where the shell splits them: at ";", "&", "|" and line breaks
// outside quotes, with each one's text as written.
std::vector<std::string> shellSegments(std::string_view text);

// A variable that changes which program runs or what it loads and runs (LD_PRELOAD, PATH,
// GIT_*…): an assignment of one of them makes the segment unreadable for the rules.
bool isLoaderVariable(std::string_view name);

// The program and arguments of a segment read as the shell does, leading assignments dropped.
struct SegmentCommand {
    ShellWord program;
    std::string name;  // programName of the program word
    std::vector<ShellWord> arguments;
};
std::optional<SegmentCommand> segmentCommand(std::string_view segment);

}  // namespace quorvel::shelltext
