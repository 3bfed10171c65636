#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// The texts of an alert that core asks the toolkit layer to show.
struct AlertText {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // in order; the first is the default
    // A check box under the text when not empty; its state is written to checked before
    // the completion runs.
    std::string checkLabel = {};
    std::shared_ptr<bool> checked = {};
    // The first button is the step the user came for and shows in the suggested style.
    bool firstSuggested = false;
    // Return presses the last button (Cancel) instead of the first: for a question whose
    // action is not what a stray Return should do.
    bool returnCancels = false;

    bool operator==(const AlertText&) const = default;
};

// Receives the index of the chosen button, or -1 when the alert went away without one.
using AlertCompletion = std::function<void(int button)>;

}  // namespace quorvel
