#include "ui/app/ApplicationMain.h"

#include <glibmm/main.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "core/app/AppContext.h"
#include "core/app/StoreOpenFailure.h"
#include "core/store/Persistence.h"
#include "core/store/StoreError.h"
#include "platform/FreeHeapPages.h"
#include "platform/HugePageHeap.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/LinkCommandsHandler.h"
#include "ui/app/StoreFailureApplication.h"

namespace {

// The program cannot run without its store. A store that will not open ends it, with the
// reason on standard error and, where there is a display, in an alert shown instead of the
// first window.
std::unique_ptr<quorvel::AppContext> openContext(std::optional<quorvel::StoreOpenFailure>& failed) {
    try {
        return quorvel::AppContext::openStandard();
    } catch (const quorvel::StoreError& error) {
        failed = quorvel::StoreOpenFailure::from(error, quorvel::defaultStoreLocation());
        std::cerr << failed->line << std::endl;
        return nullptr;
    }
}

// Room for what the first window is built from: every saved host is read into memory, and
// the sidebar's lines are made from them; a large store takes about twelve times its file's
// size, most of it in small blocks.
std::unique_ptr<quorvel::HugePageHeap> heapForLaunch() {
    std::error_code error;
    const auto storeBytes = std::filesystem::file_size(quorvel::defaultStoreLocation(), error);
    return std::make_unique<quorvel::HugePageHeap>(error ? 0 : storeBytes * 12);
}

// Changes still waiting for the end of a main-loop turn are written before the program ends.
void saveDataStore(quorvel::AppContext& context) {
    try {
        context.store().mainContext().saveBeforeExit();
    } catch (const quorvel::StoreError& error) {
        std::cerr << quorvel::compose(_("Could not save the Quorvel data store: %1"),
                                      {error.description()})
                  << std::endl;
    }
}

}  // namespace

extern "C" int quorvel_application_main(int argc, char** argv) {
    quorvel::mapLargeBlocksApart();
    auto launchHeap = heapForLaunch();
    std::optional<quorvel::StoreOpenFailure> failed;
    auto context = openContext(failed);
    if (!context) {
        launchHeap.reset();
        return failed ? quorvel::StoreFailureApplication(*failed).run(argc, argv) : EXIT_FAILURE;
    }
    int status = 0;
    {
        // The main loop's first idle turn comes after the first window is built and drawn.
        quorvel::ScopedConnection launched = Glib::signal_idle().connect([&launchHeap] {
            launchHeap.reset();
            return false;
        });
        // Outlives the windows, whose tabs still start work as they close, and ends (cancelling
        // and joining what still runs) before the store is saved and the program returns.
        quorvel::WorkerPool workers;
        workers.makeCurrent();
        quorvel::AppDelegate delegate(*context);
        // quorvel:// and ssh:// links, routed by the delegate once launch has finished.
        quorvel::LinkCommandsHandler links(delegate.application(), delegate.windowManager());
        delegate.signal_open_url().connect(
            [&links](const std::string&, const std::string& url) { links.route(url); });
        status = delegate.run(argc, argv);
    }
    saveDataStore(*context);
    return status;
}
