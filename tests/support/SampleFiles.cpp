#include "support/SampleFiles.h"

#include <fstream>
#include <sstream>

namespace quorvel::test {

const std::string& tinyPng() {
    static const std::string png(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
        "IDATx\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae\x42\x60"
        "\x82",
        70);
    return png;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Inserting the buffer catches a failed read and sets failbit instead of throwing.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace quorvel::test
