#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace quorvel {

// Shift+Ctrl accelerators on digit and punctuation keys, matched by the key pressed rather
// than by the symbol Shift makes of it: on a US layout Shift+Ctrl+2 arrives as "at", which
// GTK's own matching never takes for "<Shift><Control>2".
class HardwareKeyAccelerators {
  public:
    // The menu action whose accelerator is this key press, if it is such an accelerator.
    static std::optional<std::string> actionFor(GdkDisplay* display, guint keycode,
                                                GdkModifierType state, int layout);
};

}  // namespace quorvel
