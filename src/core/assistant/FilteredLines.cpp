#include "core/assistant/FilteredLines.h"

#include <cstdint>
#include <string>

#include "core/assistant/SecretDecoding.h"

namespace quorvel::FilteredLines {

namespace {

// As much of a file's start as tells a DER key from other DER (its version, or the algorithm
// of an encrypted key's password).
constexpr std::size_t kDerHead = 40;

struct Placed {
    std::uint64_t number;
    std::string_view text;
};

// "NAME:N:TEXT" or "NAME-N-TEXT" after the name: the line's number and its text.
std::optional<Placed> placed(std::string_view rest) {
    if (rest.empty() || (rest.front() != ':' && rest.front() != '-')) return std::nullopt;
    const char separator = rest.front();
    std::size_t at = 1;
    std::uint64_t number = 0;
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9' && at < 20)
        number = number * 10 + static_cast<std::uint64_t>(rest[at++] - '0');
    if (at == 1 || number == 0 || at >= rest.size() || rest[at] != separator) return std::nullopt;
    return Placed{number, rest.substr(at + 1)};
}

// A file's first line that opens as a DER key does but is cut (by a line break among its first
// bytes) before it shows what it holds: it cannot be told from a key.
bool isCutKey(std::string_view line) {
    if (line.size() >= kDerHead || line.size() < 2 || line.front() != '0') return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    const bool longForm = byte(1) >= 0x81 && byte(1) <= 0x84;
    const bool shortForm = line.size() >= 4 && byte(2) == 0x02 && byte(3) == 0x01;
    return (longForm || shortForm) &&
           SecretDecoding::keyData(line) != SecretDecoding::KeyData::privateKey;
}

class File {
  public:
    void add(const Placed& line) {
        if (!lines_)
            firstIsLineOne_ = line.number == 1;
        else
            text_ += line.number == last_ + 1 ? "\n" : "\n\n";
        if (!lines_ && firstIsLineOne_ && isCutKey(line.text)) cutKey_ = true;
        text_.append(line.text);
        last_ = line.number;
        ++lines_;
    }

    // What was added holds of secret material; the file is empty again after.
    std::optional<SecretScan::Kind> secret(const Judge& judge) {
        std::optional<SecretScan::Kind> secret;
        if (cutKey_)
            secret = SecretScan::Kind::privateKey;
        else if (lines_ > 0)
            secret = judge(text_);
        text_.clear();
        lines_ = 0;
        cutKey_ = false;
        return secret;
    }

  private:
    std::string text_;
    std::uint64_t last_ = 0;
    std::size_t lines_ = 0;
    bool firstIsLineOne_ = false;
    bool cutKey_ = false;
};

}  // namespace

Reading firstSecret(std::string_view grepOutput, const std::vector<std::string_view>& files,
                    const Judge& judge) {
    File file;
    std::size_t current = 0;
    while (!grepOutput.empty()) {
        const auto end = grepOutput.find('\n');
        if (end == std::string_view::npos) return {};
        const auto line = grepOutput.substr(0, end);
        grepOutput.remove_prefix(end + 1);
        if (line == "--") continue;
        // grep goes through the files in turn: the line is of this file or of a later one.
        std::optional<Placed> found;
        std::size_t which = current;
        for (; which < files.size() && !found; ++which)
            if (line.starts_with(files[which])) found = placed(line.substr(files[which].size()));
        if (!found) return {};
        if (which - 1 != current) {
            if (auto secret = file.secret(judge)) return {true, secret};
            current = which - 1;
        }
        file.add(*found);
    }
    return {true, file.secret(judge)};
}

}  // namespace quorvel::FilteredLines
