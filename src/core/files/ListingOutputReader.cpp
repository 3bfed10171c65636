#include "core/files/ListingOutputReader.h"

#include <utility>

#include "base/Translation.h"
#include "core/files/StagedUpload.h"
#include "core/ssh/ListingError.h"

namespace quorvel {

ListingOutputReader::ListingOutputReader(FileEntry::Time now, std::size_t maxEntries)
    : now_(now), maxEntries_(maxEntries) {}

bool ListingOutputReader::read(std::string_view bytes) {
    while (!full_ && !bytes.empty()) {
        const auto end = bytes.find(!path_ || exactNames_ ? '\0' : '\n');
        const auto piece = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            if (!skippingLine_ && pending_.size() + piece.size() > kLongestLine) {
                skippingLine_ = true;
                std::string().swap(pending_);
            }
            if (!skippingLine_) pending_.append(piece);
            return true;
        }
        bytes.remove_prefix(end + 1);
        if (skippingLine_ || pending_.size() + piece.size() > kLongestLine) {
            skippingLine_ = false;
            pending_.clear();
            // Too long to keep, what the host printed before the path still went by.
            if (!path_) pastLeadingText_ = true;
        } else if (pending_.empty()) {
            take(piece);
        } else {
            pending_.append(piece);
            take(pending_);
            pending_.clear();
        }
    }
    return !full_;
}

void ListingOutputReader::take(std::string_view piece) {
    if (!path_) {
        if (std::exchange(pastLeadingText_, true) && piece.starts_with('/')) {
            path_ = std::string(piece);
            parser_.emplace(*path_, now_);
        }
        return;
    }
    if (!exactNames_) return takeLine(piece);
    if (piece == kShownNamesEnd) {
        // Beyond the budget none is kept: an incomplete list could fit a line to another
        // item's name, where no name leaves it uncertain.
        if (exactNamesBytes_ > kMostExactNameBytes) exactNames_->clear();
        parser_->expectShownNames(std::move(*exactNames_));
        exactNames_.reset();
    } else if ((exactNamesBytes_ += piece.size()) <= kMostExactNameBytes) {
        exactNames_->emplace_back(piece);
    }
}

void ListingOutputReader::takeLine(std::string_view line) {
    if (line.empty()) return;
    if (line == kShownNamesLine && entries_.empty() && !exactNames_) {
        exactNames_.emplace();
        return;
    }
    auto entry = parser_->read(line);
    // An upload in progress stages in a hidden folder of its own; it is not the user's until
    // it is moved into place.
    if (!entry || StagedUpload::isStagingName(entry->name)) return;
    if (entries_.size() == maxEntries_) {
        full_ = true;
        return;
    }
    entries_.push_back(std::move(*entry));
}

DirectoryListing ListingOutputReader::finish() {
    if (!full_ && !skippingLine_ && !pending_.empty() && path_ && !exactNames_) takeLine(pending_);
    std::string().swap(pending_);
    if (!path_) throw ListingError(_("Could not read the remote directory path"));
    // The list is kept as long as the folder is shown: without the slack of its growing.
    entries_.shrink_to_fit();
    return {*path_, std::move(entries_), full_};
}

}  // namespace quorvel
