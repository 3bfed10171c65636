#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/app/CommandLineInfo.h"
#include "platform/RunningInstance.h"

namespace {

using ApplicationMain = int (*)(int, char**);

// The application module sits beside the executable in the build tree and in the program's
// library folder once installed.
ApplicationMain loadApplication() {
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::array<std::filesystem::path, 2> candidates{folder / QUORVEL_MODULE_NAME,
                                                          folder / QUORVEL_INSTALLED_MODULE};
    for (const auto& path : candidates) {
        if (!std::filesystem::exists(path, error)) continue;
        // Lazily: of the toolkit's thousands of functions a start calls few, and binding each
        // at its first call spares the start the rest.
        void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            std::cerr << "Could not load " << path.string() << ": " << dlerror() << std::endl;
            return nullptr;
        }
        return reinterpret_cast<ApplicationMain>(dlsym(module, "quorvel_application_main"));
    }
    std::cerr << "Could not find " << QUORVEL_MODULE_NAME << " beside " << folder.string()
              << std::endl;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    quorvel::setUpTranslations();
    // Answered before the store or the display is touched, so they work anywhere.
    if (auto answer =
            quorvel::CommandLineInfo::answer(std::vector<std::string>(argv + 1, argv + argc))) {
        std::cout << answer->text;
        return answer->exitStatus;
    }
    // A second launch only hands over to the running instance: it loads no toolkit, and a
    // store held by the running instance cannot stop it.
    if (auto status = quorvel::RunningInstance::forward(argc, argv)) return *status;
    auto application = loadApplication();
    return application ? application(argc, argv) : EXIT_FAILURE;
}
