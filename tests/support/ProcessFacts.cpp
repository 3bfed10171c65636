#include "support/ProcessFacts.h"

#include <filesystem>
#include <sstream>

#include "support/SampleFiles.h"

namespace quorvel::test {

std::vector<std::string> statFields(pid_t pid) {
    auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

std::set<std::string> openDescriptors(pid_t pid) {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        names.insert(entry.path().filename());
    return names;
}

std::vector<pid_t> liveProcessesInGroup(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = readFile(entry.path() / "stat");  // empty when gone meanwhile
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent, processGroup;
        rest >> state >> parent >> processGroup;
        if (state != "Z" && processGroup == std::to_string(group))
            members.push_back(std::stoi(name));
    }
    return members;
}

}  // namespace quorvel::test
