#include "core/assistant/agent/ProgramReading.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvel::reading {

using Value = OptionRule::Value;
using shelltext::ShellWord;

namespace {

const OptionRule* find(const std::vector<OptionRule>& options, std::string_view name) {
    auto it = std::find_if(options.begin(), options.end(),
                           [&](const OptionRule& option) { return option.name == name; });
    return it == options.end() ? nullptr : &*it;
}

bool isOptionWord(std::string_view text) { return text.size() > 1 && text.front() == '-'; }

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool isNegativeNumber(std::string_view text) {
    return text.starts_with('-') && isDigits(text.substr(1));
}

bool unsure(const ShellWord& word) { return word.expandsInQuotes || shelltext::isUnreadable(word); }

class Reader {
  public:
    Reader(const ProgramReading& reading, const ArgumentWords& words, std::size_t from)
        : reading_(reading), words_(words), i_(from) {}

    std::optional<ReadArguments> read() {
        bool onlyOperands = false;
        for (; i_ < words_.size(); ++i_) {
            const ShellWord& word = words_[i_];
            const std::string& text = word.text;
            if (!onlyOperands && text == "--") {
                onlyOperands = true;
                sawEndOfOptions_ = true;
                continue;
            }
            if (onlyOperands || !isOptionWord(text)) {
                if (read_.operands.empty()) firstOperand_ = i_;
                read_.operands.push_back(word);
                if (reading_.placement != OptionPlacement::anywhere) onlyOperands = true;
                continue;
            }
            bool known = reading_.placement == OptionPlacement::wholeWords ? readWholeWord(word)
                         : text.starts_with("--")                          ? readLong(word)
                                                                           : readCluster(word);
            if (!known) return std::nullopt;
        }
        return std::move(read_);
    }

    // After read(): where the first operand stood (the end when none did), and whether "--"
    // ended the options.
    std::size_t firstOperand() const { return firstOperand_.value_or(words_.size()); }
    bool sawEndOfOptions() const { return sawEndOfOptions_; }

  private:
    // The value in the next word, which must not look like an option unless it is a number
    // ("-b -1"): a program whose option takes no value after all would read it as an option.
    bool takeNextWord(const OptionRule& option) {
        const bool valueFollows = i_ + 1 < words_.size() && (!isOptionWord(words_[i_ + 1].text) ||
                                                             isNegativeNumber(words_[i_ + 1].text));
        if (!valueFollows) {
            if (option.value != Value::nextIfValue) return false;
            read_.options.push_back({option.name, std::nullopt, false});
            return true;
        }
        const ShellWord& next = words_[++i_];
        read_.options.push_back({option.name, next.text, unsure(next)});
        return true;
    }

    bool readWholeWord(const ShellWord& word) {
        const OptionRule* option = find(reading_.options, word.text);
        if (!option) return false;
        if (option->value == Value::none) {
            read_.options.push_back({option->name, std::nullopt, false});
            return true;
        }
        return takeNextWord(*option);
    }

    bool readLong(const ShellWord& word) {
        std::string_view text = word.text;
        auto equals = text.find('=');
        const OptionRule* option = find(reading_.options, text.substr(0, equals));
        if (!option) return false;
        if (equals == std::string_view::npos) {
            if (option->value == Value::required || option->value == Value::nextIfValue)
                return takeNextWord(*option);
            read_.options.push_back({option->name, std::nullopt, false});
            return true;
        }
        if (option->value == Value::none) return false;
        read_.options.push_back({option->name, std::string(text.substr(equals + 1)), unsure(word)});
        return true;
    }

    bool readCluster(const ShellWord& word) {
        std::string_view text = word.text;
        if (reading_.numberOptions && isDigits(text.substr(1))) {
            read_.options.push_back({"-", std::string(text.substr(1)), false});
            return true;
        }
        for (std::size_t k = 1; k < text.size(); ++k) {
            const std::string name{'-', text[k]};
            const OptionRule* option = find(reading_.options, name);
            if (!option) return false;
            if (option->value == Value::none) {
                read_.options.push_back({name, std::nullopt, false});
                continue;
            }
            // A letter that takes a value swallows the rest of the word.
            if (k + 1 < text.size()) {
                read_.options.push_back({name, std::string(text.substr(k + 1)), unsure(word)});
                return true;
            }
            if (option->value == Value::optional) {
                read_.options.push_back({name, std::nullopt, false});
                return true;
            }
            return takeNextWord(*option);
        }
        return true;
    }

    const ProgramReading& reading_;
    const ArgumentWords& words_;
    std::size_t i_;
    ReadArguments read_;
    std::optional<std::size_t> firstOperand_;
    bool sawEndOfOptions_ = false;
};

std::vector<std::string_view> blankSeparated(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        auto end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        if (end > i) pieces.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return pieces;
}

}  // namespace

std::optional<ReadArguments> readArguments(const ProgramReading& reading,
                                           const ArgumentWords& words, std::size_t from) {
    if (reading.placement == OptionPlacement::checkerReads) {
        ReadArguments read;
        read.operands.assign(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
        return read;
    }
    return Reader(reading, words, from).read();
}

std::optional<std::size_t> skipLeadingOptions(const std::vector<OptionRule>& options,
                                              const ArgumentWords& words) {
    ProgramReading leading;
    leading.placement = OptionPlacement::beforeOperands;
    leading.options = options;
    Reader reader(leading, words, 0);
    if (!reader.read() || reader.sawEndOfOptions()) return std::nullopt;
    return reader.firstOperand();
}

std::vector<OptionRule> getoptOptions(std::string_view shortOptions, std::string_view longOptions) {
    std::vector<OptionRule> options;
    for (std::size_t i = 0; i < shortOptions.size(); ++i) {
        OptionRule option{std::string{'-', shortOptions[i]}, Value::none};
        if (i + 1 < shortOptions.size() && shortOptions[i + 1] == ':') {
            ++i;
            option.value = Value::required;
            if (i + 1 < shortOptions.size() && shortOptions[i + 1] == ':') {
                ++i;
                option.value = Value::optional;
            } else if (i + 1 < shortOptions.size() && shortOptions[i + 1] == '.') {
                ++i;
                option.value = Value::nextIfValue;
            }
        }
        options.push_back(std::move(option));
    }
    for (std::string_view name : blankSeparated(longOptions)) {
        Value value = Value::none;
        if (name.ends_with('=')) value = Value::required;
        if (name.ends_with('?')) value = Value::optional;
        if (name.ends_with("=.")) {
            value = Value::nextIfValue;
            name.remove_suffix(1);
        }
        if (value != Value::none) name.remove_suffix(1);
        options.push_back({"--" + std::string(name), value});
    }
    return options;
}

std::vector<OptionRule> wordOptions(std::string_view words) {
    std::vector<OptionRule> options;
    for (std::string_view name : blankSeparated(words)) {
        Value value = name.ends_with('=') ? Value::required : Value::none;
        if (value != Value::none) name.remove_suffix(1);
        options.push_back({std::string(name), value});
    }
    return options;
}

}  // namespace quorvel::reading
