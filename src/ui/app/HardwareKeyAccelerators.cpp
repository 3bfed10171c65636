/*
 * Finds the menu action for a Shift+Ctrl press on a digit or punctuation key by translating the
 * key with no modifiers and comparing that symbol with each Shift+Ctrl accelerator of the menu;
 * letters and keys with no character are left to GTK.
 */
#include "ui/app/HardwareKeyAccelerators.h"

#include <gtk/gtk.h>

#include "ui/app/MainMenu.h"

namespace quorvel {

namespace {

constexpr auto kChordMask =
    static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
constexpr auto kShiftControl = static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK);

// Letters keep their name under Shift (GTK matches them itself); the rest change.
bool changesUnderShift(guint keyval) {
    const gunichar character = gdk_keyval_to_unicode(keyval);
    return character != 0 && !g_unichar_isalpha(character);
}

}  // namespace

std::optional<std::string> HardwareKeyAccelerators::actionFor(GdkDisplay* display, guint keycode,
                                                              GdkModifierType state, int layout) {
    // Any other chord, such as one with Alt added, is not matched here; state bits outside the
    // mask, like Caps Lock, are ignored.
    if ((state & kChordMask) != kShiftControl) return std::nullopt;
    guint plain = 0;
    if (!gdk_display_translate_key(display, keycode, static_cast<GdkModifierType>(0), layout,
                                   &plain, nullptr, nullptr, nullptr) ||
        !changesUnderShift(plain))
        return std::nullopt;
    for (const auto& [action, accelerator] : MainMenu::accelerators()) {
        guint key = 0;
        GdkModifierType mods{};
        if (gtk_accelerator_parse(accelerator.c_str(), &key, &mods) && key == plain &&
            mods == kShiftControl)
            return action;
    }
    return std::nullopt;
}

}  // namespace quorvel
