/*
 * Classifies a local file for the preview window from its first bytes. inspect opens the file
 * without blocking, gives up unless the descriptor is a regular file, reads up to kHeadBytes, and
 * asks GIO for a content type from the name and those bytes. The result is image, text or none.
 * looksLikeText decides text with a zero-byte check over the first kTextWindowBytes and a UTF-8
 * walk. withoutCutTail trims a character split by the read limit, so both the walk and the kept
 * text end on a whole character.
 */
#include "core/files/FilePreview.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/util/Utf8Text.h"
#include "platform/FileDescriptor.h"

namespace quorvel {

namespace {

// The length without an incomplete UTF-8 character at the very end.
std::size_t withoutCutTail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    // Walks back over at most four bytes. Continuation bytes (10xxxxxx) are passed over until a
    // lead byte decides. For text ending in E2 82, the first two bytes of a three-byte character,
    // back reaches 2 at E2 with one byte after it, fewer than the two it needs, so the length
    // drops by 2.
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t after = back - 1;
        if ((byte & 0xE0) == 0xC0 && after < 1) return size - back;
        if ((byte & 0xF0) == 0xE0 && after < 2) return size - back;
        if ((byte & 0xF8) == 0xF0 && after < 3) return size - back;
        // An ASCII byte, or a lead byte with all its continuation bytes present, keeps the whole
        // length.
        return size;
    }
    return size;
}

std::string guessType(const std::filesystem::path& file, std::string_view head) {
    // The guessed type is freed with g_free; a null guess falls back to the generic data type.
    std::unique_ptr<gchar, decltype(&g_free)> type(
        g_content_type_guess(file.filename().c_str(), reinterpret_cast<const guchar*>(head.data()),
                             head.size(), nullptr),
        g_free);
    return type ? type.get() : "application/octet-stream";
}

}  // namespace

bool FilePreview::looksLikeText(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (bytes.substr(0, kTextWindowBytes).find('\0') != std::string_view::npos) return false;
    // Zero bytes past the window are valid UTF-8 too, which g_utf8_validate would refuse.
    const auto text = bytes.substr(0, withoutCutTail(bytes));
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        // Only a replacement char read from a single byte counts as invalid, so an encoded U+FFFD,
        // which is three bytes long, still passes.
        if (utf8CharacterAt(text, i, length) == Utf8Text::kReplacement && length == 1) return false;
        i += length;
    }
    return true;
}

PreviewContent FilePreview::inspect(const std::filesystem::path& file) {
    PreviewContent content;
    // Opened without waiting and checked on the descriptor itself, so a pipe or device put
    // in the file's place never blocks the read.
    const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // The check runs on the open descriptor, not the path, so what is read is what was checked. A
    // pipe, device or unreadable path returns kind none with size -1.
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return content;
    content.size = static_cast<std::int64_t>(info.st_size);
    std::string head(static_cast<std::size_t>(kHeadBytes), '\0');
    std::size_t filled = 0;
    // Reads until the head is full, the file ends or an error occurs. Short reads keep filling,
    // and an interrupted read is retried.
    while (filled < head.size()) {
        const auto count = ::read(in.get(), head.data() + filled, head.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    head.resize(filled);
    content.contentType = guessType(file, head);
    // The image check runs before the text check, so an image whose head happens to be valid UTF-8
    // is still shown as an image.
    if (g_str_has_prefix(content.contentType.c_str(), "image/")) {
        content.kind = PreviewContent::Kind::image;
    } else if (looksLikeText(head)) {
        content.kind = PreviewContent::Kind::text;
        // For a 300000-byte file only 262144 bytes are read, so the text is marked as partial.
        // This is worked out before the tail is trimmed, so trimming a cut character never marks a
        // fully read file as partial.
        content.partial = content.size > static_cast<std::int64_t>(head.size());
        head.resize(withoutCutTail(head));
        content.text = std::move(head);
    }
    return content;
}

}  // namespace quorvel
