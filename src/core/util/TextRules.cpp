/*
 * Provides locale-aware comparison, sort keys and substring search through ICU collators, plus
 * grapheme counting and cutting, and lowercasing. TextRules::current builds one instance from the
 * collate locale on first use. The constructor resolves the locale once and makes three collators
 * from it. It also records whether a primary-strength search over printable ASCII behaves like a
 * plain case-blind search. Substring search uses a per-thread clone of the primary collator and a
 * StringSearch kept for the last instance and pattern. Grapheme functions walk a root-locale
 * character break iterator over the UTF-8 bytes.
 */
#include "core/util/TextRules.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>
#include <unicode/utext.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

// ICU reads "C" and "POSIX" as en_US_POSIX, whose collation sorts every capital before
// every small letter; that would break the case-blind rules, so those get the root rules.
icu::Locale resolveLocale(const std::string& name) {
    // A locale with no language, which covers a name ICU cannot read into one, gets the root rules
    // too.
    icu::Locale locale = icu::Locale::createCanonical(name.c_str());
    if (locale.isBogus() || *locale.getLanguage() == '\0' ||
        std::string_view(locale.getVariant()) == "POSIX")
        return icu::Locale::getRoot();
    return locale;
}

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale,
                                            icu::Collator::ECollationStrength strength,
                                            bool numeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // A failure here throws out of the TextRules constructor, so no instance exists with a missing
    // collator.
    if (U_FAILURE(status) || !collator) throw std::runtime_error("no collator for locale");
    collator->setStrength(strength);
    // With normalization on, canonically equivalent texts, such as a precomposed "é" and "e" plus
    // a combining accent, compare as equal.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    // Numeric collation compares digit runs by value, so "file2" sorts before "file10".
    if (numeric) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::weak_ordering compareWith(const icu::Collator& collator, std::string_view a,
                               std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                             icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // Equivalent means equal at the collator's strength: "a" and "A" are equivalent under the
    // secondary collator, because case is a tertiary difference.
    if (result == UCOL_LESS) return std::weak_ordering::less;
    if (result == UCOL_GREATER) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// Grapheme boundaries of a UTF-8 text, as byte offsets, walked by the caller.
class GraphemeWalker {
  public:
    // The UText reads the caller's bytes in place, so the viewed text must stay alive as long as
    // the walker.
    explicit GraphemeWalker(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text.data(), static_cast<int64_t>(text.size()), &status);
        iterator_.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator_) throw std::runtime_error("no grapheme iterator");
        iterator_->setText(&utext_, status);
    }
    ~GraphemeWalker() { utext_close(&utext_); }
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    icu::BreakIterator& iterator() { return *iterator_; }

  private:
    UText utext_ = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

bool isPrintableAsciiCharacter(char32_t c) { return c >= 0x20 && c <= 0x7e; }

char32_t asciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Whether a primary-strength search in printable ASCII is a case-blind plain search: no
// contraction made of those characters alone, each character one collation element that is
// not ignored, and two characters equal exactly when they are the same letter in either case.
bool primaryAsciiIsCaseBlind(const icu::Collator& collator) {
    // A collator that is not rule-based cannot be inspected, so it counts as not case-blind.
    const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
    if (!rules) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet contractions;
    icu::UnicodeSet expansions;
    ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(),
                                      expansions.toUSet(), true, &status);
    if (U_FAILURE(status)) return false;
    // Any contraction made only of printable ASCII, such as "ch" in a locale that sorts it as one
    // letter, disqualifies the plain search.
    for (icu::UnicodeSetIterator it(contractions); it.next();) {
        if (!it.isString()) continue;
        const auto& text = it.getString();
        bool ascii = true;
        for (int32_t i = 0; i < text.length(); ++i)
            ascii = ascii && isPrintableAsciiCharacter(text.charAt(i));
        if (ascii) return false;
    }
    // The array is indexed by code point; 0x7f entries cover the indices up to 0x7e.
    std::int32_t primaries[0x7f] = {};
    for (char32_t c = 0x20; c <= 0x7e; ++c) {
        std::unique_ptr<icu::CollationElementIterator> elements(
            rules->createCollationElementIterator(icu::UnicodeString(static_cast<UChar32>(c))));
        if (!elements) return false;
        int count = 0;
        for (auto element = elements->next(status);
             U_SUCCESS(status) && element != icu::CollationElementIterator::NULLORDER;
             element = elements->next(status)) {
            const auto primary = icu::CollationElementIterator::primaryOrder(element);
            if (primary == 0) continue;
            primaries[c] = primary;
            ++count;
        }
        // Each character must give exactly one non-ignorable primary. A character made only of
        // ignorable elements (count 0) fails, and so does one that expands to two primaries.
        if (U_FAILURE(status) || count != 1) return false;
    }
    // For every pair, equal primaries must mean the same letter in either case: "A" and "a" must
    // share a primary, while "-" and "_" must not.
    for (char32_t a = 0x20; a <= 0x7e; ++a)
        for (char32_t b = a + 1; b <= 0x7e; ++b)
            if ((primaries[a] == primaries[b]) != (asciiLower(a) == asciiLower(b))) return false;
    return true;
}

// The first serial is 1, so the search cache's initial owner of 0 matches no instance.
std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

// standard (tertiary, numeric) serves compare and sort keys, caseInsensitive serves the case-blind
// compare, and primary serves the substring search and the ASCII check.
struct TextRules::Collators {
    // Tells instances apart for the per-thread search cache, even at a reused address.
    std::uint64_t serial = nextSerial();
    std::unique_ptr<icu::Collator> standard;
    std::unique_ptr<icu::Collator> caseInsensitive;
    std::unique_ptr<icu::Collator> primary;
};

// The instance is built once, on the first call; a later change of the collate locale is not
// picked up.
const TextRules& TextRules::current() {
    static const TextRules rules(userLocaleName(LocaleCategory::collate));
    return rules;
}

TextRules::TextRules(const std::string& localeName) : collators_(std::make_unique<Collators>()) {
    icu::Locale locale = resolveLocale(localeName);
    collators_->standard = makeCollator(locale, icu::Collator::TERTIARY, true);
    collators_->caseInsensitive = makeCollator(locale, icu::Collator::SECONDARY, false);
    collators_->primary = makeCollator(locale, icu::Collator::PRIMARY, false);
    // The primary collator must exist before this check, since the check inspects it.
    asciiContainsIsPlain_ = primaryAsciiIsCaseBlind(*collators_->primary);
}

// Empty text counts as printable ASCII.
bool TextRules::isPrintableAscii(std::string_view text) {
    for (char c : text)
        if (!isPrintableAsciiCharacter(static_cast<unsigned char>(c))) return false;
    return true;
}

TextRules::~TextRules() = default;

bool TextRules::localizedStandardContains(std::string_view text, std::string_view search) const {
    // An empty search never matches, not even in an empty text.
    if (search.empty() || text.empty()) return false;
    // A search keeps state in its collator, so each thread searches with its own copy, kept
    // with the last pattern: a filter tests one pattern against many texts in a row.
    thread_local struct {
        std::uint64_t owner = 0;
        std::string pattern;
        std::unique_ptr<icu::Collator> collator;
        std::unique_ptr<icu::StringSearch> searcher;
    } cache;
    UErrorCode status = U_ZERO_ERROR;
    // The cache is rebuilt when the rules instance or the pattern differs, or when an earlier
    // failure left it without a searcher.
    if (cache.owner != collators_->serial || cache.pattern != search || !cache.searcher) {
        // The searcher holds the collator without owning it, so it must go before the collator it
        // uses is replaced.
        cache.searcher.reset();
        cache.collator.reset(collators_->primary->clone());
        auto* collator = dynamic_cast<icu::RuleBasedCollator*>(cache.collator.get());
        // Returning here leaves no searcher, so the next call rebuilds the cache.
        if (!collator) return false;
        cache.searcher = std::make_unique<icu::StringSearch>(unicode(search), unicode(text),
                                                             collator, nullptr, status);
        if (U_FAILURE(status)) {
            cache.searcher.reset();
            return false;
        }
        // Owner and pattern are written only after success, so a failed build never looks valid.
        cache.owner = collators_->serial;
        cache.pattern = search;
    } else {
        // For the same pattern, only the text is swapped and the searcher is reused.
        cache.searcher->setText(unicode(text), status);
        if (U_FAILURE(status)) return false;
    }
    // At primary strength, accents and case are ignored, so "resume" is found in "Résumé".
    int32_t at = cache.searcher->first(status);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}

std::weak_ordering TextRules::localizedStandardCompare(std::string_view a,
                                                       std::string_view b) const {
    return compareWith(*collators_->standard, a, b);
}

std::string TextRules::localizedStandardSortKey(std::string_view text) const {
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // getSortKey returns the length it needs, including the closing zero. A key needing 100 bytes
    // first returns 100 against 64, so the buffer grows to 100 and the second call fits.
    std::string key(64, '\0');
    for (;;) {
        const int32_t length = collators_->standard->getSortKey(
            unicode, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= static_cast<int32_t>(key.size())) {
            // The length counts the key's closing zero byte.
            key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

std::weak_ordering TextRules::localizedCaseInsensitiveCompare(std::string_view a,
                                                              std::string_view b) const {
    return compareWith(*collators_->caseInsensitive, a, b);
}

std::size_t TextRules::graphemeClusterCount(std::string_view text) {
    GraphemeWalker walker(text);
    std::size_t count = 0;
    // Each step to a following boundary is one cluster. Empty text gives 0, and "e" plus a
    // combining accent gives 1.
    for (auto& it = walker.iterator(); it.next() != icu::BreakIterator::DONE;) ++count;
    return count;
}

std::string TextRules::lastGraphemeClusters(std::string_view text, std::size_t n) {
    GraphemeWalker walker(text);
    auto& it = walker.iterator();
    // Stepping back from the end at most n times. For n = 0, start stays at the end and the result
    // is empty; an n above the cluster count yields the whole text.
    int32_t start = it.last();
    for (std::size_t taken = 0; taken < n; ++taken) {
        int32_t previous = it.previous();
        if (previous == icu::BreakIterator::DONE) break;
        start = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start)));
}

std::string TextRules::firstGraphemeClusters(std::string_view text, std::size_t n) {
    GraphemeWalker walker(text);
    auto& it = walker.iterator();
    // Stepping forward at most n times. For n = 0, the result is empty; an n past the last cluster
    // yields the whole text.
    int32_t end = it.first();
    for (std::size_t taken = 0; taken < n; ++taken) {
        int32_t next = it.next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

std::string TextRules::lowercased(std::string_view text) {
    // g_utf8_strdown reads invalid UTF-8 past its end and may answer null.
    auto length = static_cast<gssize>(text.size());
    // Invalid UTF-8, including text with a zero byte inside the given length, comes back unchanged
    // rather than partly lowercased.
    if (!g_utf8_validate(text.data(), length, nullptr)) return std::string(text);
    gchar* lower = g_utf8_strdown(text.data(), length);
    if (!lower) return std::string(text);
    // Copies GLib's lowercased text, then frees GLib's buffer.
    std::string result(lower);
    g_free(lower);
    return result;
}

}  // namespace quorvel
