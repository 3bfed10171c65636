/*
 * Holds the option-rule model and answers questions about one program invocation from a static
 * program table. A lookup goes from program name to ProgramRule. The rule's leading options are
 * skipped first, then its readings are tried in turn, each needing its subcommand words and
 * parsing the rest through reading::readArguments. knownEffect judges with vouched options only
 * and applies each reading's extra limits, while readByTable and readLeadingOptions accept every
 * known option and need only a parse. knownReadOnlyReadings flattens the read-only readings into
 * lists of names and value counts.
 */
#include "core/assistant/agent/ProgramRules.h"

#include <algorithm>
#include <map>

#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramTables.h"

namespace quorvel {

namespace {

// "-v  --verbose" gives {"-v", "--verbose"}. Empty slices between spaces are skipped, and an npos
// from find is clamped to the end, so the last name is kept.
std::vector<std::string> spellingsOf(std::string_view text) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        auto end = std::min(text.find(' ', i), text.size());
        if (end > i) names.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return names;
}

bool isNamedBy(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// One value kind serves both the short and the long spellings.
OptionRule::OptionRule(std::string_view spellings, Value value)
    : OptionRule(spellings, value, value) {}

OptionRule::OptionRule(std::string_view spellings, Value shortValue, Value longValue)
    : names(spellingsOf(spellings)), value(shortValue), longValue(longValue) {}

OptionRule::OptionRule(std::string_view spellings, NotVouched)
    : OptionRule(spellings, Value::none, NotVouched{}) {}

OptionRule::OptionRule(std::string_view spellings, Value value, NotVouched)
    : OptionRule(spellings, value, value) {
    vouched = false;
}

// operandLists takes no value, and every other opened kind takes a required value.
OptionRule::OptionRule(std::string_view spellings, Opens opens)
    : OptionRule(spellings, opens == Opens::operandLists ? Value::none : Value::required) {
    this->opens = opens;
}

OptionRule::OptionRule(std::string_view spellings, Opens opens, NotVouched)
    : OptionRule(spellings, opens) {
    vouched = false;
}

bool OptionRule::isNamed(std::string_view name) const { return isNamedBy(names, name); }

// Spellings starting with "--" get longValue; everything else, short letters and single-dash whole
// words alike, gets the short value.
OptionRule::Value OptionRule::valueOf(std::string_view name) const {
    return name.starts_with("--") ? longValue : value;
}

// Matching by any of the rule's names means has("-v") is true when the word was spelled
// "--verbose" under the same rule.
bool ReadArguments::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const Option& option) { return isNamedBy(option.names, name); });
}

// The pointers point into `options`, so they are valid only while this ReadArguments lives and its
// options are unchanged.
std::vector<const ReadArguments::Option*> ReadArguments::uses(
    std::initializer_list<std::string_view> names) const {
    std::vector<const Option*> found;
    for (const auto& option : options)
        if (std::any_of(names.begin(), names.end(),
                        [&](std::string_view name) { return isNamedBy(option.names, name); }))
            found.push_back(&option);
    return found;
}

namespace {

using Effect = ProgramReading::Effect;

// Built once on first use from programTable. std::less<> lets a lookup take a string_view without
// building a string.
const std::map<std::string, ProgramRule, std::less<>>& table() {
    static const std::map<std::string, ProgramRule, std::less<>> kTable = programTable();
    return kTable;
}

bool startsWithWords(const std::vector<shelltext::ShellWord>& words, std::size_t from,
                     const std::vector<std::string>& expected) {
    // Subtracting the clamped start avoids unsigned wraparound when `from` is past the end. An
    // empty `expected` always matches.
    if (words.size() - std::min(from, words.size()) < expected.size()) return false;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto& word = words[from + k];
        // Subcommand words must be literal: a word that expands in quotes or cannot be read never
        // matches, even when its text does.
        if (word.text != expected[k] || word.expandsInQuotes || shelltext::isUnreadable(word))
            return false;
    }
    return true;
}

// The words from `start` on by one reading, its subcommand words left out; none when they do
// not start with its subcommand or a word is not known.
std::optional<ReadArguments> readWith(const ProgramRule& rule, const ProgramReading& reading,
                                      const ArgumentWords& arguments, std::size_t start,
                                      reading::OptionsRead which) {
    std::optional<ReadArguments> read;
    const auto subcommandWords = static_cast<std::ptrdiff_t>(reading.subcommand.size());
    // Options may come before the subcommand here, so the whole tail is read first and the
    // subcommand must be the leading operands. Those are then cut from both operands and
    // operandWords, keeping the two aligned. For subcommand "image ls" and "-q image ls" with -q
    // known, the operands image and ls match and are removed, leaving none.
    if (rule.verbAmongOperands) {
        read = reading::readArguments(reading, arguments, start, which);
        if (!read || !startsWithWords(read->operands, 0, reading.subcommand)) return std::nullopt;
        read->operands.erase(read->operands.begin(), read->operands.begin() + subcommandWords);
        read->operandWords.erase(read->operandWords.begin(),
                                 read->operandWords.begin() + subcommandWords);
        return read;
    }
    // Otherwise the subcommand must sit right at `start`, and reading begins after it.
    if (!startsWithWords(arguments, start, reading.subcommand)) return std::nullopt;
    return reading::readArguments(reading, arguments, start + reading.subcommand.size(), which);
}

// The index of the first word after the program's own leading options.
std::optional<std::size_t> afterLeadingOptions(const ProgramRule& rule,
                                               const ArgumentWords& arguments,
                                               reading::OptionsRead which) {
    // With no leading options, readings start at word 0.
    if (rule.leadingOptions.empty()) return 0;
    return reading::skipLeadingOptions(rule.leadingOptions, arguments, which);
}

bool readingKnows(const ProgramRule& rule, const ProgramReading& reading,
                  const ArgumentWords& arguments, std::size_t start) {
    // Unless the reading lets words expand, a single unreadable word anywhere in the arguments
    // rejects it, even one among the leading options.
    if (!reading.wordsMayExpand &&
        std::any_of(arguments.begin(), arguments.end(), shelltext::isUnreadable))
        return false;
    auto read = readWith(rule, reading, arguments, start, reading::OptionsRead::vouchedOnly);
    if (!read) return false;
    // A negative maxOperands means there is no limit.
    if (reading.maxOperands >= 0 &&
        read->operands.size() > static_cast<std::size_t>(reading.maxOperands))
        return false;
    return !reading.check || reading.check(*read);
}

}  // namespace

const std::map<std::string, ProgramRule, std::less<>>& allProgramRules() { return table(); }

const ProgramRule* programRule(std::string_view name) {
    auto entry = table().find(name);
    return entry == table().end() ? nullptr : &entry->second;
}

std::optional<Effect> knownEffect(std::string_view program, const ArgumentWords& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule) return std::nullopt;
    const auto start = afterLeadingOptions(*rule, arguments, reading::OptionsRead::vouchedOnly);
    if (!start) return std::nullopt;
    std::optional<Effect> effect;
    // Unjudged readings are skipped. A matching reads reading returns at once, wherever it stands.
    // Among other matches the later one in the table overwrites the earlier, and no match gives
    // none.
    for (const auto& reading : rule->readings) {
        if (reading.effect == Effect::unjudged) continue;
        if (!readingKnows(*rule, reading, arguments, *start)) continue;
        if (reading.effect == Effect::reads) return Effect::reads;
        effect = reading.effect;
    }
    return effect;
}

// Takes every known option, vouched or not, and returns the first reading that parses. It skips
// the expansion, operand-count and check tests that knownEffect applies. The returned reading
// pointer points into the static table.
std::optional<TableReading> readByTable(std::string_view program, const ArgumentWords& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule) return std::nullopt;
    const auto start = afterLeadingOptions(*rule, arguments, reading::OptionsRead::all);
    if (!start) return std::nullopt;
    for (const auto& reading : rule->readings)
        if (auto read = readWith(*rule, reading, arguments, *start, reading::OptionsRead::all))
            return TableReading{&reading, std::move(*read)};
    return std::nullopt;
}

std::optional<LeadingRead> readLeadingOptions(std::string_view program,
                                              const ArgumentWords& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule || rule->leadingOptions.empty()) return std::nullopt;
    ProgramReading leading;
    leading.placement = OptionPlacement::beforeOperands;
    leading.options = rule->leadingOptions;
    // The first operand is taken as the subcommand's index, or the word count when there is no
    // operand. Unlike skipLeadingOptions, a "--" here does not give none.
    auto read = reading::readArguments(leading, arguments, 0, reading::OptionsRead::all);
    if (!read) return std::nullopt;
    const std::size_t subcommand =
        read->operandWords.empty() ? arguments.size() : read->operandWords.front();
    return LeadingRead{std::move(*read), subcommand};
}

std::vector<KnownReading> knownReadOnlyReadings() {
    std::vector<KnownReading> known;
    for (const auto& [program, rule] : table()) {
        for (const auto& reading : rule.readings) {
            if (reading.effect != Effect::reads) continue;
            KnownReading entry{program, reading.subcommand, {}};
            for (const auto& option : reading.options) {
                if (!option.vouched) continue;
                for (const auto& name : option.names) {
                    const auto value = option.valueOf(name);
                    // Each vouched spelling is listed with 1 when its value comes as a separate
                    // word (required or nextIfValue) and 0 otherwise, optional values included.
                    // Entries follow the map's sorted order of program names.
                    entry.options.push_back({name, value == OptionRule::Value::required ||
                                                           value == OptionRule::Value::nextIfValue
                                                       ? 1
                                                       : 0});
                }
            }
            known.push_back(std::move(entry));
        }
    }
    return known;
}

}  // namespace quorvel
