/*
 * Parses one program's argument words into options and operands, following a ProgramReading.
 * Reader walks the words once and sends each option word to a whole-word, long or short-cluster
 * reader. Any word it cannot place makes the whole read come back empty. readArguments chooses the
 * path: a bundle of letters without a hyphen is first respelled as separate options, read by
 * Reader, and its indices are mapped back. Checker-read programs get every word as an operand, and
 * all other readings go straight to Reader. skipLeadingOptions reuses Reader only to find where a
 * program's leading options end.
 */
#include "core/assistant/agent/ProgramReading.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvel::reading {

using Value = OptionRule::Value;
using shelltext::ShellWord;

namespace {

// Returns the rule whose names include `name`. Under vouchedOnly an unvouched rule counts as
// absent, so the caller treats the word as unknown and the read fails.
const OptionRule* find(const std::vector<OptionRule>& options, std::string_view name,
                       OptionsRead which) {
    auto it = std::find_if(options.begin(), options.end(),
                           [&](const OptionRule& option) { return option.isNamed(name); });
    if (it == options.end() || (which == OptionsRead::vouchedOnly && !it->vouched)) return nullptr;
    return &*it;
}

// A lone "-" is not an option word, so it lands among the operands.
bool isOptionWord(std::string_view text) { return text.size() > 1 && text.front() == '-'; }

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// "-1" and "-42" pass. A bare "-" fails, because isDigits rejects the empty rest.
bool isNegativeNumber(std::string_view text) {
    return text.starts_with('-') && isDigits(text.substr(1));
}

// The value's text cannot be relied on when its word expands inside quotes or cannot be read.
bool unsure(const ShellWord& word) { return word.expandsInQuotes || shelltext::isUnreadable(word); }

class Reader {
  public:
    Reader(const ProgramReading& reading, const ArgumentWords& words, std::size_t from,
           OptionsRead which)
        : reading_(reading), words_(words), i_(from), which_(which) {}

    // i_ is a member so that the option readers can move it past a value word they consume. With
    // any placement but anywhere, the first operand switches to operands only, so in "a -x" the
    // "-x" is an operand; with anywhere, options after operands still parse. Only the first "--"
    // ends the options, and a later "--" is an operand.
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
                read_.operandWords.push_back(i_);
                if (reading_.placement != OptionPlacement::anywhere) onlyOperands = true;
                continue;
            }
            // wholeWords looks up the entire word as one name, so "-name" is a single option
            // rather than the cluster -n -a -m -e.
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
    void add(const OptionRule& option, std::string_view name, std::optional<std::string> value,
             bool valueUnsure) {
        // The recorded index is i_ at the moment of the call. When takeNextWord has consumed a
        // value word, i_ already points at that value word.
        read_.options.push_back(
            {std::string(name), option.names, std::move(value), valueUnsure, i_, option.opens});
    }

    // For "-b -1" the value is "-1". When "-b" comes last or before "-x", no value follows: a
    // nextIfValue option is then recorded without a value, and a required one fails the whole
    // read.
    bool takeNextWord(const OptionRule& option, std::string_view name) {
        const bool valueFollows = i_ + 1 < words_.size() && (!isOptionWord(words_[i_ + 1].text) ||
                                                             isNegativeNumber(words_[i_ + 1].text));
        if (!valueFollows) {
            if (option.valueOf(name) != Value::nextIfValue) return false;
            add(option, name, std::nullopt, false);
            return true;
        }
        const ShellWord& next = words_[++i_];
        add(option, name, next.text, unsure(next));
        return true;
    }

    // Every value kind but none goes through takeNextWord. An optional one with no value word
    // after it therefore fails just like a required one.
    bool readWholeWord(const ShellWord& word) {
        const OptionRule* option = find(reading_.options, word.text, which_);
        if (!option) return false;
        if (option->valueOf(word.text) == Value::none) {
            add(*option, word.text, std::nullopt, false);
            return true;
        }
        return takeNextWord(*option, word.text);
    }

    // "--out=f" splits into the name "--out" and the value "f". A "=" given to an option that
    // takes no value fails the read. Without "=", only required and nextIfValue options look at
    // the next word, and optional ones are recorded bare.
    bool readLong(const ShellWord& word) {
        std::string_view text = word.text;
        auto equals = text.find('=');
        std::string_view name = text.substr(0, equals);
        const OptionRule* option = find(reading_.options, name, which_);
        if (!option) return false;
        const Value value = option->valueOf(name);
        if (equals == std::string_view::npos) {
            if (value == Value::required || value == Value::nextIfValue)
                return takeNextWord(*option, name);
            add(*option, name, std::nullopt, false);
            return true;
        }
        if (value == Value::none) return false;
        add(*option, name, std::string(text.substr(equals + 1)), unsure(word));
        return true;
    }

    bool readCluster(const ShellWord& word) {
        std::string_view text = word.text;
        // With numberOptions, "-5" becomes an option named "-" carrying "5" that opens nothing.
        if (reading_.numberOptions && isDigits(text.substr(1))) {
            read_.options.push_back(
                {"-", {"-"}, std::string(text.substr(1)), false, i_, OptionRule::Opens::nothing});
            return true;
        }
        // For "-vf x", -v is recorded bare and -f then takes "x"; "-ofile" gives -o the value
        // "file". Any unknown letter fails the whole word.
        for (std::size_t k = 1; k < text.size(); ++k) {
            const std::string name{'-', text[k]};
            const OptionRule* option = find(reading_.options, name, which_);
            if (!option) return false;
            const Value value = option->valueOf(name);
            if (value == Value::none) {
                add(*option, name, std::nullopt, false);
                continue;
            }
            // A letter that takes a value swallows the rest of the word.
            if (k + 1 < text.size()) {
                // Unsure is judged on the whole word, since the joined value is part of it.
                add(*option, name, std::string(text.substr(k + 1)), unsure(word));
                return true;
            }
            // An optional value can only be joined to its letter, so a trailing optional letter
            // takes no next word.
            if (value == Value::optional) {
                add(*option, name, std::nullopt, false);
                return true;
            }
            return takeNextWord(*option, name);
        }
        return true;
    }

    const ProgramReading& reading_;
    const ArgumentWords& words_;
    std::size_t i_;
    OptionsRead which_;
    ReadArguments read_;
    std::optional<std::size_t> firstOperand_;
    bool sawEndOfOptions_ = false;
};

}  // namespace

namespace {

bool isLetters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
}

// tar's "cvf a.tar x" read as "-c -v -f a.tar x": each letter an option, each that takes a
// value taking the next word after the letters, in turn.
std::optional<ReadArguments> readLettersWithoutHyphen(const ProgramReading& reading,
                                                      const ArgumentWords& words, std::size_t from,
                                                      OptionsRead which) {
    // spelled copies the words before `from` unchanged, so Reader can start at the same index.
    // origin maps each spelled index back to its original word.
    ArgumentWords spelled(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(from));
    std::vector<std::size_t> origin(from);
    for (std::size_t i = 0; i < from; ++i) origin[i] = i;
    std::size_t next = from + 1;
    for (char letter : words[from].text) {
        // Each letter's option is a copy of the bundle word, so it keeps that word's expansion
        // flags.
        shelltext::ShellWord option = words[from];
        option.text = std::string{'-', letter};
        const OptionRule* rule = find(reading.options, option.text, which);
        spelled.push_back(std::move(option));
        origin.push_back(from);
        // Only letters whose rule requires a value take the next word, in letter order. An unknown
        // letter is still spelled out, and Reader then fails on it.
        if (!rule || rule->valueOf(spelled.back().text) != Value::required) continue;
        // A required value with no word left ends the read with none.
        if (next >= words.size()) return std::nullopt;
        spelled.push_back(words[next]);
        origin.push_back(next++);
    }
    for (; next < words.size(); ++next) {
        spelled.push_back(words[next]);
        origin.push_back(next);
    }
    auto read = Reader(reading, spelled, from, which).read();
    if (!read) return std::nullopt;
    // Example "cvf a.tar x" at 0 is spelled "-c -v -f a.tar x" with origin 0 0 0 1 2. The index
    // recorded for -f is 3, which maps to 1, and the index of operand x is 4, which maps to 2.
    for (auto& option : read->options) option.word = origin[option.word];
    for (auto& word : read->operandWords) word = origin[word];
    return read;
}

}  // namespace

std::optional<ReadArguments> readArguments(const ProgramReading& reading,
                                           const ArgumentWords& words, std::size_t from,
                                           OptionsRead which) {
    // Only a word made of letters alone qualifies, so "-cvf" takes the ordinary path.
    if (reading.lettersWithoutHyphen && from < words.size() && isLetters(words[from].text))
        return readLettersWithoutHyphen(reading, words, from, which);
    // checkerReads parses no options: every word from `from` on becomes an operand, for the
    // reading's own check to judge.
    if (reading.placement == OptionPlacement::checkerReads) {
        ReadArguments read;
        for (std::size_t i = from; i < words.size(); ++i) {
            read.operands.push_back(words[i]);
            read.operandWords.push_back(i);
        }
        return read;
    }
    return Reader(reading, words, from, which).read();
}

// With beforeOperands, option reading stops at the first operand. A "--" among the leading words
// gives none, as an unknown word does. With no operand at all, the result is the word count.
std::optional<std::size_t> skipLeadingOptions(const std::vector<OptionRule>& options,
                                              const ArgumentWords& words, OptionsRead which) {
    ProgramReading leading;
    leading.placement = OptionPlacement::beforeOperands;
    leading.options = options;
    Reader reader(leading, words, 0, which);
    if (!reader.read() || reader.sawEndOfOptions()) return std::nullopt;
    return reader.firstOperand();
}

}  // namespace quorvel::reading
