/*
 * Supplies the terminal's fixed colours. Each colour getter returns a reference to a
 * function-local static that is built on the first call, and ansiPalette rebuilds the sixteen
 * palette entries from the packed table on every call.
 */
#include "ui/terminal/TerminalColorScheme.h"

#include <cstdint>

namespace quorvel {

namespace {

// Each entry packs three 8-bit channels, which ansiPalette reads at shifts 16, 8 and 0, in that
// order, for the three PaletteColor fields.
constexpr std::array<std::uint32_t, 16> kAnsiPaletteRGB = {
    0x000000, 0xC23621, 0x25BC24, 0xADAD27, 0x492EE1, 0xD338D3, 0x33BBC8, 0xCBCCCD,
    0x818383, 0xFC391F, 0x31E722, 0xEAEC23, 0x5833FF, 0xF935F8, 0x14F0F0, 0xE9EBEB,
};

// Multiplying by 257 repeats the byte, so 0xFF becomes exactly 0xFFFF.
std::uint16_t widen(std::uint32_t rgb, int shift) {
    // Example: for 0xC23621 at shift 16 the byte is 0xC2 (194), and 194 × 257 = 49858 = 0xC2C2, so
    // every 8-bit value maps onto the full 16-bit range.
    return static_cast<std::uint16_t>(((rgb >> shift) & 0xFF) * 257);
}

}  // namespace

const TerminalColor& TerminalColorScheme::lightBackgroundColor() {
    static const TerminalColor color{0.984, 0.984, 0.98, 1.0};
    return color;
}

const TerminalColor& TerminalColorScheme::lightForegroundColor() {
    static const TerminalColor color{0.15, 0.15, 0.15, 1.0};
    return color;
}

const TerminalColor& TerminalColorScheme::darkBackgroundColor() {
    static const TerminalColor color{0.078, 0.086, 0.102, 1.0};
    return color;
}

const TerminalColor& TerminalColorScheme::darkForegroundColor() {
    static const TerminalColor color{0.89, 0.9, 0.91, 1.0};
    return color;
}

const TerminalColor& TerminalColorScheme::terminalBackgroundColor(bool dark) {
    return dark ? darkBackgroundColor() : lightBackgroundColor();
}

// The table is fixed, so every call gives equal palettes and the same palette serves both
// appearances.
std::array<PaletteColor, 16> TerminalColorScheme::ansiPalette() {
    std::array<PaletteColor, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto rgb = kAnsiPaletteRGB[i];
        palette[i] = PaletteColor{widen(rgb, 16), widen(rgb, 8), widen(rgb, 0)};
    }
    return palette;
}

}  // namespace quorvel
