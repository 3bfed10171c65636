#include "support/ScopedEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <ranges>

namespace quorvel::test {

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : std::views::reverse(saved_)) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

void ScopedEnvironment::remember(const std::string& name) {
    if (std::ranges::any_of(saved_, [&](const auto& entry) { return entry.first == name; })) return;
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace quorvel::test
