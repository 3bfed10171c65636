#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/terminal/TerminalEngineView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel::test {

// The program passes only a few variables to its tabs; this view adds the test server's
// nss_wrapper setup, so ssh finds the throw-away home instead of the user's own ~/.ssh.
class TestHomeTerminalView : public QuorvelTerminalView {
  public:
    using QuorvelTerminalView::QuorvelTerminalView;
    void launchChild(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment,
                     const std::optional<std::string>& argv0,
                     const std::optional<std::string>& workingDirectory) override;
};

// For a WindowManager whose tabs reach the test server.
TerminalEngineFactory testHomeTerminals();

}  // namespace quorvel::test
