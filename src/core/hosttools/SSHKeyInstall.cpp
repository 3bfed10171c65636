/*
 * Finds the user's public keys, describes the chooser dialog, builds the remote install script and
 * reads its result. publicKeys reads each visible *.pub file, keeps its first line with an
 * accepted type and a strict Base64 body, and sorts the keys by file name. keyChooser turns that
 * list into dialog text, preselecting id_ed25519.pub when present. installScript fills the host
 * script template with the key line, the Base64 body and the two markers. outcome maps the
 * command's result back by reading its last non-empty output line for one of those markers.
 */
#include "core/hosttools/SSHKeyInstall.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "HostScripts.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/ssh/HostScript.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel::SSHKeyInstall {

namespace {

bool isLineEnd(char32_t c) {
    // Besides LF and CR, the Unicode line endings VT, FF, NEL, LS and PS also split a key file
    // into lines.
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// Non-empty pieces of text between characters that match the test.
template <class Test>
std::vector<std::string_view> piecesBetween(std::string_view text, Test separates) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Separators never appear in the pieces, and empty runs are dropped: "a\r\nb" yields "a" and
    // "b", because offset equals start at the '\n'.
    Utf8Text::forEachCharacter(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (!separates(c)) return;
        if (offset > start) pieces.push_back(text.substr(start, offset - start));
        start = offset + length;
    });
    // Takes the text after the last separator, which has no separator after it.
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Standard alphabet with its padding and nothing else, as a strict decoder accepts it.
bool isValidBase64(std::string_view text) {
    // The length must be a multiple of four: "AAAA" passes and "AAA" fails.
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                       isBase64Character);
}

std::optional<std::string> readUtf8(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, fails while being read or is not valid UTF-8 yields nothing,
    // and publicKeys then skips it.
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = buffer.str();
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    return text;
}

std::string lastNonEmptyLine(std::string_view text) {
    auto lines = piecesBetween(text, isLineEnd);
    // Only empty pieces are dropped, so a last line made of spaces still counts and matches
    // neither marker.
    return lines.empty() ? std::string() : std::string(lines.back());
}

}  // namespace

const std::set<std::string, std::less<>>& acceptedKeyTypes() {
    // The std::less<> comparator lets contains() take the string_view pieces directly.
    static const std::set<std::string, std::less<>> types = {"ssh-ed25519",
                                                             "sk-ssh-ed25519@openssh.com",
                                                             "ecdsa-sha2-nistp256",
                                                             "ecdsa-sha2-nistp384",
                                                             "ecdsa-sha2-nistp521",
                                                             "sk-ecdsa-sha2-nistp256@openssh.com",
                                                             "ssh-rsa"};
    return types;
}

std::optional<PublicKey> parsePublicKey(const std::string& fileName, std::string_view text) {
    for (auto line : piecesBetween(text, isLineEnd)) {
        const std::string trimmed = std::string(trimmedText(line, Utf8Text::isWhiteSpace));
        // Example: "ssh-ed25519 AAAAC3Nz… me@host" gives the type and the body as the first two
        // words; the whole trimmed line is kept for the script. A line with only a type has fewer
        // than two pieces and is skipped.
        auto pieces = piecesBetween(trimmed, Utf8Text::isWhiteSpace);
        if (pieces.size() < 2 || !acceptedKeyTypes().contains(pieces[0]) ||
            !isValidBase64(pieces[1]))
            continue;
        return PublicKey{fileName, trimmed, std::string(pieces[1])};
    }
    return std::nullopt;
}

std::vector<PublicKey> publicKeys(const std::filesystem::path& folder) {
    std::vector<PublicKey> keys;
    std::error_code error;
    // Uses the error-code overload, so an unreadable folder yields an empty list instead of an
    // exception.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return keys;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Hidden files and any name whose last extension is not ".pub" are skipped; "id.pub.bak"
        // has the extension ".bak".
        if (name.starts_with('.') || entry.path().extension() != ".pub") continue;
        // An entry whose type cannot be determined is skipped like one that is not a regular file.
        if (!entry.is_regular_file(error)) continue;
        if (auto text = readUtf8(entry.path()))
            if (auto key = parsePublicKey(name, *text)) keys.push_back(std::move(*key));
    }
    const auto& rules = TextRules::current();
    // The sort is stable, so names that compare equal keep their directory order.
    std::stable_sort(keys.begin(), keys.end(), [&](const PublicKey& a, const PublicKey& b) {
        return rules.localizedStandardCompare(a.fileName, b.fileName) < 0;
    });
    return keys;
}

KeyChooser keyChooser(const std::string& hostName, const std::vector<PublicKey>& keys) {
    KeyChooser chooser;
    chooser.message = compose(_("Install your SSH key on “%1”?"), {visibleLineText(hostName)});
    for (const auto& key : keys) chooser.items.push_back(key.fileName);
    // Preselects id_ed25519.pub when listed; otherwise selectedIndex stays 0, the first key.
    auto preferred = std::find(chooser.items.begin(), chooser.items.end(), "id_ed25519.pub");
    if (preferred != chooser.items.end())
        chooser.selectedIndex = static_cast<std::size_t>(preferred - chooser.items.begin());
    // With one key there is no popup and the text names that key; an empty list would leave the
    // name blank.
    chooser.showsPopup = keys.size() > 1;
    chooser.informativeText =
        chooser.showsPopup
            ? _("Choose a public key from ~/.ssh. Quorvel adds it to ~/.ssh/authorized_keys on "
                "the host over this tab’s connection, so later logins can use the key instead of "
                "a password.")
            : compose(_("Quorvel adds ~/.ssh/%1 to ~/.ssh/authorized_keys on the host over this "
                        "tab’s connection, so later logins can use the key instead of a password."),
                      {keys.empty() ? std::string() : keys.front().fileName});
    chooser.buttons = {_("Install Key"), _("Cancel")};
    return chooser;
}

std::string installScript(const PublicKey& key) {
    // Each template placeholder is replaced by its value: the trimmed key line, the Base64 body
    // and the two marker strings.
    return hostScript(hostscripts::kSSHKeyInstall, {{"quorvel_key_line", key.line},
                                                    {"quorvel_key_blob", key.blob},
                                                    {"quorvel_present", kPresentMarker},
                                                    {"quorvel_added", kAddedMarker}});
}

Outcome outcome(const CommandOutcome& result) {
    using Kind = Outcome::Kind;
    // A timeout counts as failure whatever the status says.
    if (result.timedOut) return {Kind::failed, _("The host didn’t answer in time.")};
    // Success needs both status 0 and a marker as the last non-empty line; status 0 without one
    // falls through to the failure texts.
    if (result.status == 0) {
        const auto last = lastNonEmptyLine(result.standardOutput);
        if (last == kAddedMarker) return {Kind::added, {}};
        if (last == kPresentMarker) return {Kind::alreadyPresent, {}};
    }
    // Failure text, in order of preference: standard error as received, then trimmed standard
    // output, then the exit status.
    if (!result.standardError.empty()) return {Kind::failed, result.standardError};
    if (auto output = std::string(trimmedText(result.standardOutput, Utf8Text::isWhiteSpace));
        !output.empty())
        return {Kind::failed, output};
    return {Kind::failed, compose(_("The install command exited with status %1."),
                                  {std::to_string(result.status)})};
}

}  // namespace quorvel::SSHKeyInstall
