// Writes a store for the start-up benchmark: N hosts spread over G groups, and S snippets.
//
// usage: bench_fill_store STORE_FILE HOSTS GROUPS SNIPPETS
//
// Each insert reserves its row in the file in a transaction of its own, synced to disk: on a
// disk 100,000 hosts took minutes, nearly all of it waiting for the syncs. The store is written
// in memory-backed /dev/shm where there is one, and copied to STORE_FILE once complete.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

using namespace quorvel;

namespace {

void fill(const std::filesystem::path& file, int hostCount, int groupCount, int snippetCount) {
    ModelContainer container(file);
    auto& context = container.mainContext();
    std::vector<std::shared_ptr<HostGroup>> groups;
    for (int g = 0; g < groupCount; ++g) {
        groups.push_back(std::make_shared<HostGroup>("Group " + std::to_string(g)));
        context.insert(groups.back());
    }
    for (int i = 0; i < hostCount; ++i) {
        const std::string name = "host-" + std::to_string(i);
        auto group = groups.empty() ? nullptr : groups[static_cast<std::size_t>(i % groupCount)];
        context.insert(std::make_shared<SSHHost>(name, name + ".example.com", std::string("admin"),
                                                 22, i % 5 ? "" : "Rack " + std::to_string(i % 40),
                                                 group));
    }
    for (int i = 0; i < snippetCount; ++i)
        context.insert(std::make_shared<Snippet>("Snippet " + std::to_string(i),
                                                 "echo snippet " + std::to_string(i), ""));
    context.save();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " STORE_FILE HOSTS GROUPS SNIPPETS\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path target = argv[1];
    const fs::path memory = "/dev/shm";
    std::error_code error;
    if (!fs::is_directory(memory, error) || ::access(memory.c_str(), W_OK) != 0) {
        fill(target, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    const fs::path scratch = memory / ("quorvel-fill-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    try {
        fill(scratch / "store", std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        if (target.has_parent_path()) fs::create_directories(target.parent_path());
        fs::copy_file(scratch / "store", target, fs::copy_options::overwrite_existing);
    } catch (...) {
        fs::remove_all(scratch, error);
        throw;
    }
    fs::remove_all(scratch, error);
    return 0;
}
