#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class EntityKind { host, group, snippet };

// The identity of a stored object. It is the object's row in the store file, so it survives
// restarts; a row is never handed out twice. Its text form ("SSHHost/12") travels in drag
// payloads.
class PersistentIdentifier {
  public:
    PersistentIdentifier() = default;
    PersistentIdentifier(EntityKind kind, std::int64_t row) : kind_(kind), row_(row) {}

    // False for an object that was never inserted into a context.
    bool isValid() const { return row_ > 0; }
    EntityKind kind() const { return kind_; }
    std::int64_t row() const { return row_; }

    std::string toString() const;
    static std::optional<PersistentIdentifier> fromString(std::string_view text);

    friend bool operator==(const PersistentIdentifier&, const PersistentIdentifier&) = default;

  private:
    EntityKind kind_ = EntityKind::host;
    std::int64_t row_ = 0;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::PersistentIdentifier> {
    std::size_t operator()(const quorvel::PersistentIdentifier& id) const noexcept {
        return std::hash<std::int64_t>()(id.row()) * 3 + static_cast<std::size_t>(id.kind());
    }
};
