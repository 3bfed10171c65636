/*
 * Reads typed or linked ssh text into a user, host and port. The text is cut into words and then
 * walked once, taking the value after -p through wholeInteger and keeping only the first
 * destination word.
 */
#include "core/ssh/SSHCommandLine.h"

#include <charconv>
#include <vector>

namespace quorvel {

namespace {

// Only U+0020 separates words, and runs of blanks give no empty word, so token.front() in the
// parser always has a character to read.
std::vector<std::string_view> splitAtBlanks(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    return tokens;
}

// A whole decimal integer with an optional sign that fits 64 bits.
std::optional<std::int64_t> wholeInteger(std::string_view token) {
    // from_chars takes a minus but no plus, so one plus is stripped and a second sign is refused:
    // +22 gives 22, while ++22 and +-22 give nothing.
    bool plus = !token.empty() && token.front() == '+';
    if (plus) token.remove_prefix(1);
    if (token.empty() || token.front() == '+' || (plus && token.front() == '-'))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SSHCommandLine> parseSSHCommandLine(std::string_view text) {
    auto tokens = splitAtBlanks(text);
    std::size_t i = 0;
    if (!tokens.empty() && tokens.front() == "ssh") i = 1;

    SSHCommandLine result;
    std::optional<std::string> host;
    while (i < tokens.size()) {
        std::string_view token = tokens[i++];
        if (token == "-p") {
            if (i < tokens.size()) {
                // A word after -p that is not a whole integer is left in place and read as an
                // ordinary word on the next pass.
                if (auto port = wholeInteger(tokens[i])) {
                    result.port = *port;
                    ++i;
                }
            }
        } else if (token.front() == '-') {
            continue;
        } else if (!host) {
            // The last "@" ends the user name, as ssh reads a destination.
            auto at = token.rfind('@');
            if (at == std::string_view::npos) {
                host = std::string(token);
            } else {
                result.user = std::string(token.substr(0, at));
                host = std::string(token.substr(at + 1));
            }
        }
    }
    // root@ gives an empty host and so nothing, while @db1 gives host db1 with an empty but
    // present user.
    if (!host || host->empty()) return std::nullopt;
    result.host = std::move(*host);
    return result;
}

}  // namespace quorvel
