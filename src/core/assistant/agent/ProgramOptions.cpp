/*
 * Tests single option words: whether a word is a short-option cluster, whether it holds given
 * letters, its long name, and whether it could be a prefix of a long option.
 */
#include "core/assistant/agent/ProgramOptions.h"

#include <algorithm>

namespace quorvel::options {

bool isShortCluster(std::string_view word) {
    // "-" alone and "--x" are not clusters; "-a" is.
    return word.size() >= 2 && word[0] == '-' && word[1] != '-';
}

bool clusterHasAny(std::string_view word, std::string_view letters) {
    return isShortCluster(word) && word.substr(1).find_first_of(letters) != std::string_view::npos;
}

// With no '=', find gives npos and substr keeps the whole word.
std::string_view longName(std::string_view word) { return word.substr(0, word.find('=')); }

bool abbreviates(std::string_view word, std::initializer_list<std::string_view> options) {
    if (!word.starts_with("--")) return false;
    auto name = longName(word);
    // "--" and "--x" abbreviate nothing; "--rot=5" gives "--rot", which "--rotate" starts with,
    // and one such option suffices.
    if (name.size() < 3) return false;
    return std::any_of(options.begin(), options.end(),
                       [&](std::string_view option) { return option.starts_with(name); });
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), word) != options.end();
}

}  // namespace quorvel::options
