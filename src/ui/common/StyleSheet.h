#pragma once

#include <string_view>

namespace quorvel {

// Adds the style text to the default display once: later calls with the same text do
// nothing, since each provider on the display costs memory and a restyle of every widget.
void installStyleSheet(std::string_view css);

}  // namespace quorvel
