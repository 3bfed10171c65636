#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Why a copy or a step on the host failed, said in words. scp and ssh write raw lines (their
// own program names, full paths, protocol words) where the user needs the cause.
class TransferCause {
  public:
    enum class Kind {
        noSpace,
        quotaExceeded,
        readOnly,
        noPermission,
        connectionLost,
        unreachable,
        // The host wants a password, which work in the background never asks for.
        loginRefused,
        other,
    };

    static Kind kindOf(std::string_view complaint);
    static std::string sentence(Kind kind);
    // The sentence for what the complaint says, or for other kinds the complaint itself on
    // one line, without the program names in front of its lines.
    static std::string describe(std::string_view complaint);
    // The complaint on one line: trimmed lines joined by blanks, "scp: " and the like dropped.
    static std::string oneLine(std::string_view complaint);
};

}  // namespace quorvel
