#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assistant/SecretScan.h"

// The forms a secret takes in text, each read at one place: the secret scan finds the places.
namespace quorvel::SecretForms {

using SecretScan::Kind;

// A value longer than this is taken as meant; only a shorter one can be a stand-in.
inline constexpr std::size_t kShortValue = 64;

struct Match {
    Kind kind;
    std::size_t end;
};

// A well-known token at pos, the start of a word: a cloud access key, an API key, a GitHub,
// GitLab, Slack, npm or PyPI token, an age key.
std::optional<Match> tokenAt(std::string_view text, std::size_t pos);

// Each token form's opening, the bytes of its tail as a bracket expression of a POSIX regular
// expression, and how long its tail is.
struct TokenShape {
    std::string_view prefix;
    std::string_view tailPattern;
    std::size_t least;
    std::size_t most;
};
std::vector<TokenShape> tokenShapes();

// Whether a setting's name says its value is secret, and what kind of secret.
std::optional<Kind> kindOfName(std::string_view name, bool quoted);
// What such a name ends in, its letters and digits folded to lower case (a quoted "auth"
// besides): every name that kindOfName takes for a secret ends in one of them.
std::vector<std::string_view> secretNameEndings();

// Whether the text at a value's start already shows that it stands for one kept elsewhere
// ($VAR, {{ var }}, <your key>, %(var)s, one of our markers).
bool opensReference(std::string_view rest);

// Whether a short value (at most kShortValue bytes) of a setting named name holds no secret:
// an empty word, a placeholder (changeme, your-api-key-here, xxxx, …), a help text's
// metavariable, a type, or a reference to a name (self.password, os.environ).
bool isStandIn(std::string_view value, std::string_view name);

// The password of a .netrc, .pgpass, shadow or htpasswd line [start, end), as [begin, end).
// netrcEntry tells, from line to line, whether a .netrc entry is open.
std::optional<std::pair<std::size_t, std::size_t>> linePassword(std::string_view text,
                                                                std::size_t start, std::size_t end,
                                                                bool& netrcEntry);

// Whether a value, of which head is the start, is an expression of code rather than a value:
// a call or subscript (getpass.getpass(), os.environ["X"]), a scope (std::move, a->b), a
// bracket closed that it did not open, or a statement (endsStatement: its line ends in ";").
bool isExpression(std::string_view head, bool endsStatement);

// Whether the start of a value is prose: three words or more of letters, as a comment has them
// ("the token: it is short, and …").
bool isProse(std::string_view head);

enum class MarkerSide { begin, end };

struct KeyMarker {
    MarkerSide side;
    bool isPrivate;
    std::size_t end;
};

// A "-----BEGIN LABEL-----" or "-----END LABEL-----" marker at pos, its first dash, within
// [pos, lineEnd): also in any letter case, reversed (rev) or in rot13 (tr).
std::optional<KeyMarker> keyMarkerAt(std::string_view text, std::size_t pos, std::size_t lineEnd);

}  // namespace quorvel::SecretForms
