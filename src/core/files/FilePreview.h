#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

// What the preview window shows of a local file: its text, its picture, or neither.
struct PreviewContent {
    enum class Kind { text, image, none };
    Kind kind = Kind::none;
    std::string text;      // valid UTF-8, for text
    bool partial = false;  // the text is only the file's start
    std::string contentType;
    std::int64_t size = -1;  // -1 when unknown
};

class FilePreview {
  public:
    // A file this large or larger is previewed by its start alone.
    static constexpr std::int64_t kLargeFileBytes = 16777217;
    static constexpr std::int64_t kHeadBytes = 262144;
    static constexpr std::size_t kTextWindowBytes = 8000;

    // No zero byte in the first 8000 bytes, and valid UTF-8 once a character cut off at
    // the very end is dropped. Empty data is text.
    static bool looksLikeText(std::string_view bytes);
    // Reads at most the head of a regular file; never fails and never waits on a pipe or a
    // device (anything but a readable regular file shows as none). It reads the disk, so
    // callers run it off the main thread.
    static PreviewContent inspect(const std::filesystem::path& file);
};

}  // namespace quorvel
