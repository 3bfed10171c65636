// Writes a store for the start-up benchmark: N hosts spread over G groups, and S snippets.
//
// usage: bench_fill_store STORE_FILE HOSTS GROUPS SNIPPETS
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"

using namespace quorvel;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: " << argv[0] << " STORE_FILE HOSTS GROUPS SNIPPETS\n";
        return 2;
    }
    const int hostCount = std::atoi(argv[2]);
    const int groupCount = std::atoi(argv[3]);
    const int snippetCount = std::atoi(argv[4]);
    ModelContainer container(argv[1]);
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
    return 0;
}
