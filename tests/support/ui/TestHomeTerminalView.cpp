/*
 * A terminal view that adds the shared test server's environment variables to what its child
 * process gets, and a factory with which a window manager builds such views.
 */
#include "support/ui/TestHomeTerminalView.h"

#include <memory>
#include <utility>

#include "support/SshdFixture.h"

namespace quorvel::test {

void TestHomeTerminalView::launchChild(const std::string& executable,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       const std::optional<std::string>& argv0,
                                       const std::optional<std::string>& workingDirectory) {
    auto withTestHome = environment;
    // Each name/value pair is appended as NAME=value after the entries the program passed; the
    // caller's environment vector itself is left unchanged.
    for (const auto& [name, value] : SshdFixture::shared().environment())
        withTestHome.push_back(name + "=" + value);
    QuorvelTerminalView::launchChild(executable, arguments, withTestHome, argv0, workingDirectory);
}

TerminalEngineFactory testHomeTerminals() {
    return [](FileDropHandler onFileDrop) {
        return std::make_unique<TestHomeTerminalView>(std::move(onFileDrop));
    };
}

}  // namespace quorvel::test
