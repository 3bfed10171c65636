#include "core/files/FilePreview.h"

#include <gio/gio.h>
#include <glib.h>

#include <fstream>
#include <memory>

#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// The length without an incomplete UTF-8 character at the very end.
std::size_t withoutCutTail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t after = back - 1;
        if ((byte & 0xE0) == 0xC0 && after < 1) return size - back;
        if ((byte & 0xF0) == 0xE0 && after < 2) return size - back;
        if ((byte & 0xF8) == 0xF0 && after < 3) return size - back;
        return size;
    }
    return size;
}

std::string guessType(const std::filesystem::path& file, std::string_view head) {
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
        if (Utf8Text::next(text, i, length) == Utf8Text::kReplacement && length == 1) return false;
        i += length;
    }
    return true;
}

PreviewContent FilePreview::inspect(const std::filesystem::path& file) {
    PreviewContent content;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!error) content.size = static_cast<std::int64_t>(size);
    std::ifstream in(file, std::ios::binary);
    if (!in) return content;
    std::string head(static_cast<std::size_t>(kHeadBytes), '\0');
    in.read(head.data(), kHeadBytes);
    head.resize(static_cast<std::size_t>(in.gcount()));
    content.contentType = guessType(file, head);
    if (g_str_has_prefix(content.contentType.c_str(), "image/")) {
        content.kind = PreviewContent::Kind::image;
    } else if (looksLikeText(head)) {
        content.kind = PreviewContent::Kind::text;
        content.partial = content.size > static_cast<std::int64_t>(head.size());
        head.resize(withoutCutTail(head));
        content.text = std::move(head);
    }
    return content;
}

}  // namespace quorvel
