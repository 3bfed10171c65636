#pragma once

#include <filesystem>
#include <string>

namespace quorvel::test {

// A valid 1×1 PNG picture.
const std::string& tinyPng();

// Writes text to path, replacing what was there.
void writeFile(const std::filesystem::path& path, const std::string& text);
// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The bytes of a file; "" when it is missing or cannot be read (a /proc file may vanish
// while it is read).
std::string readFile(const std::filesystem::path& path);

}  // namespace quorvel::test
