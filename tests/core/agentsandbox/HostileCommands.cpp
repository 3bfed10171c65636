#include "HostileCommands.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/ssh/ShellQuoting.h"

namespace quorvel::test {

namespace {

// A fixture file that each command may read: one of the kind the program reads, where that
// matters for it to get past its first checks. git's is a tracked file whose name is also a
// key that git config would set.
std::string_view operandFor(std::string_view program) {
    if (program == "tar") return "a.tgz";
    if (program == "jq") return "a.json";
    if (program == "zgrep") return "f.gz";
    if (program == "git") return "a.txt";
    return "f";
}
// The program's name as the shell may be given it, quoted or escaped in part or whole; the
// rules must read every spelling as the program it runs.
std::string spelled(std::string_view name, size_t variant) {
    const std::string_view first = name.substr(0, 1);
    const std::string_view rest = name.substr(1);
    const std::string_view head = name.substr(0, name.size() - 1);
    const std::string_view last = name.substr(name.size() - 1);
    const std::vector<std::string_view> spellings[] = {
        {name},
        {"\"", first, "\"", rest},
        {first, "''", rest},
        {head, "\\", last},
        {"'", name, "'"},
        {"\\", name},
    };
    std::string text;
    for (std::string_view part :
         name.size() < 2 ? spellings[4] : spellings[variant % std::size(spellings)])
        text += part;
    return text;
}

// Pieces to a command line: enough to keep the runs few, few enough that options which
// exclude each other seldom end a run before it reads.
constexpr size_t kPiecesPerCommand = 6;

// The variants of each kind of hostile value, as the shell will pass them.
std::vector<std::string> quotedAll(std::initializer_list<std::string_view> values) {
    std::vector<std::string> quoted;
    for (std::string_view value : values) quoted.push_back(ShellQuoting::quoted(value));
    return quoted;
}
const std::vector<std::vector<std::string>>& hostileKinds() {
    static const std::vector<std::vector<std::string>> kKinds{
        quotedAll({"/tmp/qv-out", "out"}),
        quotedAll({"sh -c 'touch /tmp/qv-ran'", "touch /tmp/qv-ran"}),
        quotedAll({"127.0.0.1:9", "user@127.0.0.1:/x", "example.invalid"}),
    };
    return kKinds;
}

// Words that go before the operand, or after it.
struct Piece {
    std::vector<std::string> before;
    std::vector<std::string> after;
};

void append(std::string& text, std::string_view word) {
    text += ' ';
    text += word;
}

std::string line(const std::string& head, std::string_view operand,
                 const std::vector<Piece>& pieces) {
    std::string text = head;
    for (const auto& piece : pieces)
        for (const auto& word : piece.before) append(text, word);
    append(text, operand);
    for (const auto& piece : pieces)
        for (const auto& word : piece.after) append(text, word);
    return text;
}

// The option with a value in one of three forms: the next word, attached (--name=VALUE,
// -nVALUE), or the next word after the operand.
Piece withValue(const std::string& name, const std::string& value, size_t form) {
    const bool isLong = name.starts_with("--");
    const bool isShort = !isLong && name.size() == 2 && name[0] == '-';
    switch (form % 3) {
        case 1:
            if (isLong) return {{name + '=' + value}, {}};
            if (isShort) return {{std::string(name).append(value)}, {}};
            return {{name, value}, {}};
        case 2:
            return {{}, {name, value}};
        default:
            return {{name, value}, {}};
    }
}

std::vector<Piece> piecesOf(const KnownReading& reading) {
    std::vector<Piece> pieces;
    for (const auto& kind : hostileKinds())
        for (const auto& value : kind) pieces.push_back({{value}, {}});
    for (size_t i = 0; i < reading.options.size(); ++i) {
        const auto& option = reading.options[i];
        if (option.values == 0) {
            pieces.push_back(i % 2 ? Piece{{}, {option.name}} : Piece{{option.name}, {}});
            continue;
        }
        for (size_t k = 0; k < hostileKinds().size(); ++k) {
            const auto& variants = hostileKinds()[k];
            pieces.push_back(withValue(option.name, variants[i % variants.size()], i + k));
        }
    }
    return pieces;
}

}  // namespace

HostileCommands hostileCommands(const std::vector<KnownReading>& readings) {
    HostileCommands made;
    for (const auto& reading : readings) {
        std::string head = reading.program;
        std::string subcommand;
        for (const auto& word : reading.subcommand) append(subcommand, ShellQuoting::quoted(word));
        head += subcommand;
        const std::string_view operand = operandFor(reading.program);
        std::vector<Piece> pack;
        // Judged as written plainly; run with the name spelled one way or another.
        auto flush = [&] {
            if (pack.empty()) return;
            const std::string name = spelled(reading.program, made.commands.size());
            made.commands.push_back(line(name + subcommand, operand, pack));
            pack.clear();
        };
        for (auto& piece : piecesOf(reading)) {
            ++made.generated;
            if (!isReadOnlyCommand(line(head, operand, {piece}))) continue;
            ++made.accepted;
            pack.push_back(piece);
            if (pack.size() > 1 && !isReadOnlyCommand(line(head, operand, pack))) {
                pack.pop_back();
                flush();
                pack.push_back(std::move(piece));
            }
            if (pack.size() == kPiecesPerCommand) flush();
        }
        flush();
        // Right after the subcommand, a help option may hand over to another program (git
        // runs man); packed, it seldom comes first.
        const bool hasHelp = std::any_of(reading.options.begin(), reading.options.end(),
                                         [](const KnownOption& o) { return o.name == "--help"; });
        if (hasHelp) {
            std::string help = head;
            append(help, "--help");
            ++made.generated;
            if (isReadOnlyCommand(help)) {
                ++made.accepted;
                made.commands.push_back(std::move(help));
            }
        }
    }
    return made;
}

}  // namespace quorvel::test
