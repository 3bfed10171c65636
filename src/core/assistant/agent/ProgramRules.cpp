#include "core/assistant/agent/ProgramRules.h"

#include <algorithm>
#include <map>

#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramTables.h"

namespace quorvel {

bool ReadArguments::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const Option& option) { return option.name == name; });
}

std::vector<const ReadArguments::Option*> ReadArguments::uses(
    std::initializer_list<std::string_view> names) const {
    std::vector<const Option*> found;
    for (const auto& option : options)
        if (std::find(names.begin(), names.end(), option.name) != names.end())
            found.push_back(&option);
    return found;
}

namespace {

using Effect = ProgramReading::Effect;

const std::map<std::string, ProgramRule, std::less<>>& table() {
    static const std::map<std::string, ProgramRule, std::less<>> kTable = programTable();
    return kTable;
}

bool startsWithWords(const std::vector<shelltext::ShellWord>& words, std::size_t from,
                     const std::vector<std::string>& expected) {
    if (words.size() - std::min(from, words.size()) < expected.size()) return false;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto& word = words[from + k];
        if (word.text != expected[k] || word.expandsInQuotes || shelltext::isUnreadable(word))
            return false;
    }
    return true;
}

bool readingKnows(const ProgramRule& rule, const ProgramReading& reading,
                  const ArgumentWords& arguments, std::size_t start) {
    if (!reading.wordsMayExpand &&
        std::any_of(arguments.begin(), arguments.end(), shelltext::isUnreadable))
        return false;
    std::optional<ReadArguments> read;
    if (rule.verbAmongOperands) {
        read = reading::readArguments(reading, arguments, start);
        if (!read || !startsWithWords(read->operands, 0, reading.subcommand)) return false;
        read->operands.erase(
            read->operands.begin(),
            read->operands.begin() + static_cast<std::ptrdiff_t>(reading.subcommand.size()));
    } else {
        if (!startsWithWords(arguments, start, reading.subcommand)) return false;
        read = reading::readArguments(reading, arguments, start + reading.subcommand.size());
        if (!read) return false;
    }
    if (reading.maxOperands >= 0 &&
        read->operands.size() > static_cast<std::size_t>(reading.maxOperands))
        return false;
    return !reading.check || reading.check(*read);
}

}  // namespace

const ProgramRule* programRule(std::string_view name) {
    auto entry = table().find(name);
    return entry == table().end() ? nullptr : &entry->second;
}

std::optional<Effect> knownEffect(std::string_view program, const ArgumentWords& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule) return std::nullopt;
    std::size_t start = 0;
    if (!rule->leadingOptions.empty()) {
        auto first = reading::skipLeadingOptions(rule->leadingOptions, arguments);
        if (!first) return std::nullopt;
        start = *first;
    }
    std::optional<Effect> effect;
    for (const auto& reading : rule->readings) {
        if (!readingKnows(*rule, reading, arguments, start)) continue;
        if (reading.effect == Effect::reads) return Effect::reads;
        effect = reading.effect;
    }
    return effect;
}

std::vector<KnownReading> knownReadOnlyReadings() {
    std::vector<KnownReading> known;
    for (const auto& [program, rule] : table()) {
        for (const auto& reading : rule.readings) {
            if (reading.effect != Effect::reads) continue;
            KnownReading entry{program, reading.subcommand, {}};
            for (const auto& option : reading.options)
                entry.options.push_back(
                    {option.name, option.value == OptionRule::Value::required ||
                                          option.value == OptionRule::Value::nextIfValue
                                      ? 1
                                      : 0});
            known.push_back(std::move(entry));
        }
    }
    return known;
}

}  // namespace quorvel
