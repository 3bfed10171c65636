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

}  // namespace quorvel::test
