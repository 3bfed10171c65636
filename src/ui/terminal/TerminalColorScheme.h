#pragma once

#include <array>

#include "core/terminal/TerminalEngineView.h"

namespace quorvel {

// The program's terminal colours: one text/background pair per appearance, one palette
// for both.
struct TerminalColorScheme {
    static const TerminalColor& lightBackgroundColor();
    static const TerminalColor& lightForegroundColor();
    static const TerminalColor& darkBackgroundColor();
    static const TerminalColor& darkForegroundColor();
    // The colour painted around the terminal for the given appearance.
    static const TerminalColor& terminalBackgroundColor(bool dark);
    static std::array<PaletteColor, 16> ansiPalette();
};

}  // namespace quorvel
