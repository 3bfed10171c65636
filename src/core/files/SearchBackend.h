#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The tool that searches a machine's file names, fastest first.
enum class SearchBackend { spotlight, plocate, locate, find };

std::string rawValue(SearchBackend backend);
// Exact, case-sensitive match of a raw value.
std::optional<SearchBackend> searchBackendFromRaw(std::string_view text);

}  // namespace quorvel
