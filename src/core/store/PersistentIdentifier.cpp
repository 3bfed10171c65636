/*
 * Converts identifiers to and from their text form, the entity name and the row joined by a slash;
 * parsing accepts only a known entity name followed by a positive decimal row.
 */
#include "core/store/PersistentIdentifier.h"

#include <charconv>

namespace quorvel {

namespace {

// Indexed by EntityKind's value, so its order must match the enum's order: host, group, snippet.
constexpr std::string_view kEntityNames[] = {"SSHHost", "HostGroup", "Snippet"};

}  // namespace

std::string PersistentIdentifier::toString() const {
    return std::string(kEntityNames[static_cast<int>(kind_)]) + "/" + std::to_string(row_);
}

std::optional<PersistentIdentifier> PersistentIdentifier::fromString(std::string_view text) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view entity = text.substr(0, slash);
    std::string_view digits = text.substr(slash + 1);
    std::int64_t row = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    // Rejects empty or overlong digits, trailing text as in "SSHHost/12x", and zero or negative
    // rows: "Snippet/-4" parses as -4 and then fails.
    if (error != std::errc() || end != digits.data() + digits.size() || row <= 0)
        return std::nullopt;
    for (int kind = 0; kind < 3; ++kind) {
        if (kEntityNames[kind] == entity)
            return PersistentIdentifier(static_cast<EntityKind>(kind), row);
    }
    return std::nullopt;
}

}  // namespace quorvel
