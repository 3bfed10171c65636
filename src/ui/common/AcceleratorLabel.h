#pragma once

#include <string>

namespace quorvel {

// How GTK prints an accelerator ("<Shift><Control>t" reads "Shift+Ctrl+T"); empty when it
// cannot be parsed.
std::string acceleratorLabel(const std::string& accelerator);

// The label of the first accelerator the running application gives an action ("app.quit"),
// or empty when it has none.
std::string actionAcceleratorLabel(const std::string& action);

}  // namespace quorvel
