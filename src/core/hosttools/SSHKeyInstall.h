#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ssh/CommandOutcome.h"

namespace quorvel::SSHKeyInstall {

// One of the user's public keys, as found in its .pub file.
struct PublicKey {
    std::string fileName;  // without folder, e.g. id_ed25519.pub
    std::string line;      // the key line, trimmed: type, Base64 body, comment
    std::string blob;      // the Base64 body

    bool operator==(const PublicKey&) const = default;
};

// OpenSSH's key types that are offered; ssh-dss and the like are not.
const std::set<std::string, std::less<>>& acceptedKeyTypes();

// The keys of the folder's visible *.pub files, sorted by file name as a file manager sorts
// them. A folder or file that cannot be read contributes nothing.
std::vector<PublicKey> publicKeys(const std::filesystem::path& folder);

// The first acceptable key line of the text, if any.
std::optional<PublicKey> parsePublicKey(const std::string& fileName, std::string_view text);

// What the key chooser shows for a host and a non-empty list of keys.
struct KeyChooser {
    std::string message;
    std::string informativeText;
    std::vector<std::string> items;  // the keys' file names, in list order
    std::size_t selectedIndex = 0;
    bool showsPopup = false;  // only with two or more keys
    std::vector<std::string> buttons;
};
KeyChooser keyChooser(const std::string& hostName, const std::vector<PublicKey>& keys);

// The script that appends the key to ~/.ssh/authorized_keys once and ends with a marker
// line. Both values travel as single shell words.
std::string installScript(const PublicKey& key);

inline constexpr const char* kAddedMarker = "quorvel-key-added";
inline constexpr const char* kPresentMarker = "quorvel-key-present";

struct Outcome {
    enum class Kind { added, alreadyPresent, failed };
    Kind kind = Kind::failed;
    std::string message;  // for failed only

    bool operator==(const Outcome&) const = default;
};
Outcome outcome(const CommandOutcome& result);

}  // namespace quorvel::SSHKeyInstall
