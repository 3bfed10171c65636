/*
 * Checks links from outside against byte limits, and strips characters that change how a label is
 * drawn while keeping every other character's bytes exactly as given.
 */
#include "core/app/LinkLimits.h"

#include "base/Translation.h"
#include "core/app/URLCommands.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// U+2028 and U+2029 break lines, U+202A to U+202E embed or override direction, and U+2066 to
// U+2069 isolate it.
bool changesHowTextLooks(char32_t c) {
    const bool lineBreak = c == 0x2028 || c == 0x2029;
    const bool embeddingOrOverride = c >= 0x202A && c <= 0x202E;
    const bool isolate = c >= 0x2066 && c <= 0x2069;
    return Utf8Text::isControl(c) || lineBreak || embeddingOrOverride || isolate;
}

}  // namespace

std::optional<std::string> LinkLimits::linkProblem(std::string_view url) {
    if (url.size() > kMaxLinkBytes) return _("The link is longer than 8 KB.");
    return std::nullopt;
}

std::optional<std::string> LinkLimits::hostProblem(const LinkedHost& link) {
    // Limits count bytes, not characters: a 255-byte name passes and a 256-byte one fails.
    if (link.host.size() > kMaxNameBytes)
        return _("The link’s host name is longer than 255 bytes.");
    if (link.user && link.user->size() > kMaxNameBytes)
        return _("The link’s user name is longer than 255 bytes.");
    if (link.label && link.label->size() > kMaxNameBytes)
        return _("The link’s name for the host is longer than 255 bytes.");
    return std::nullopt;
}

std::string LinkLimits::cleanedLabel(std::string_view label) {
    std::string cleaned;
    cleaned.reserve(label.size());
    Utf8Text::forEachCharacter(label, [&](char32_t c, std::size_t offset, std::size_t length) {
        // Kept characters are appended as slices of the original text, so their encoding is never
        // rebuilt.
        if (!changesHowTextLooks(c)) cleaned.append(label.substr(offset, length));
    });
    return cleaned;
}

}  // namespace quorvel
