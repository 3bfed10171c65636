#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// The localized text comparisons that lists, filters and name matching use, over ICU.
// Texts are UTF-8. The compare and contains rules are safe to call from several threads.
class TextRules {
  public:
    // Rules for the user's locale as the environment sets it, made once.
    static const TextRules& current();

    // localeName is an ICU or POSIX locale name such as "de_DE" or "sv".
    explicit TextRules(const std::string& localeName);
    ~TextRules();
    TextRules(const TextRules&) = delete;
    TextRules& operator=(const TextRules&) = delete;

    // Whether search occurs in text, ignoring case, accents and width ("cafe" finds
    // "Café"). An empty search text is found nowhere.
    bool localizedStandardContains(std::string_view text, std::string_view search) const;
    // Whether, in this locale, localizedStandardContains of a text and a search that are both
    // printable ASCII is a plain search of their lowercase forms: true where the locale has no
    // rules of its own for those characters (English), false where it has (Turkish i,
    // Czech ch). Lets a filter over many texts skip the collator.
    bool asciiContainsIsPlain() const { return asciiContainsIsPlain_; }
    static bool isPrintableAscii(std::string_view text);

    // The order in which a file manager lists names: case does not split the list and runs
    // of digits compare by value ("file2" before "file10"). Only texts that differ in no
    // way that the locale sees compare equal.
    std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b) const;

    // A byte string whose plain byte order is localizedStandardCompare's order: made once
    // per text, it spares a sort of many texts the collator's work on every comparison.
    std::string localizedStandardSortKey(std::string_view text) const;

    // Ignores letter case only; accents still count.
    std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a,
                                                       std::string_view b) const;

    // User-perceived characters (extended grapheme clusters).
    static std::size_t graphemeClusterCount(std::string_view text);
    // The last n user-perceived characters of text; all of it when it has n or fewer.
    static std::string lastGraphemeClusters(std::string_view text, std::size_t n);
    // The first n user-perceived characters of text; all of it when it has n or fewer.
    static std::string firstGraphemeClusters(std::string_view text, std::size_t n);

    // Full Unicode lower case, for comparing names apart from letter case. Text that is
    // not valid UTF-8 comes back unchanged.
    static std::string lowercased(std::string_view text);

  private:
    struct Collators;
    std::unique_ptr<Collators> collators_;
    bool asciiContainsIsPlain_ = false;
};

}  // namespace quorvel
