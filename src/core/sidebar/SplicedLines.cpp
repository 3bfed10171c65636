#include "core/sidebar/SplicedLines.h"

#include <utility>

namespace quorvel {

void SplicedLines::show(Lines lines) {
    std::size_t prefix = 0;
    while (prefix < lines.size() && prefix < lines_.size() && lines[prefix] == lines_[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < lines.size() - prefix && suffix < lines_.size() - prefix &&
           lines[lines.size() - 1 - suffix] == lines_[lines_.size() - 1 - suffix])
        ++suffix;
    Lines added(lines.begin() + static_cast<long>(prefix), lines.end() - static_cast<long>(suffix));
    auto removed = static_cast<guint>(lines_.size() - prefix - suffix);
    lines_ = std::move(lines);
    if (removed > 0 || !added.empty()) store_->splice(static_cast<guint>(prefix), removed, added);
}

}  // namespace quorvel
