#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/DirectoryLister.h"
#include "core/files/LongListingParser.h"

namespace quorvel {

// Reads a remote listing's output (the folder's path between NUL bytes, then
// folderListingCommand's: ls -lA, after the exact names where ls shows names rather than
// escaping them) as it arrives, so that a folder costs its entries and never its whole text.
// What comes before the path (what a host's start-up files print) is passed over; each line
// after it that reads as an entry is kept, up to maxEntries: the first entry past them ends the
// reading. A line longer than any real one is skipped, not gathered. One thread at a time.
class ListingOutputReader {
  public:
    ListingOutputReader(FileEntry::Time now, std::size_t maxEntries);

    // Takes the next bytes; false once the listing holds more than maxEntries entries, when
    // the rest of the output is not wanted.
    bool read(std::string_view bytes);
    bool full() const { return full_; }
    // The listing once the output has ended, its last line taken even without a line
    // break. Throws ListingError when no path line came.
    DirectoryListing finish();

    // Longer than a name and a link target with every byte escaped, and the facts.
    static constexpr std::size_t kLongestLine = 64 * 1024;
    // What the exact names of one listing may take, in bytes.
    static constexpr std::size_t kMostExactNameBytes = 32 * 1024 * 1024;

  private:
    // A line, or while exact names come (each ended by a NUL byte) a name.
    void take(std::string_view piece);
    void takeLine(std::string_view line);

    FileEntry::Time now_;
    std::size_t maxEntries_;
    // The start of a line whose break has not come yet.
    std::string pending_;
    bool skippingLine_ = false;
    // Before the path: what the host printed first is passed over.
    bool pastLeadingText_ = false;
    std::optional<std::string> path_;
    std::optional<LongListingReader> parser_;
    // Gathered while the exact names of a listing that shows its names come.
    std::optional<std::vector<std::string>> exactNames_;
    std::size_t exactNamesBytes_ = 0;
    std::vector<FileEntry> entries_;
    bool full_ = false;
};

}  // namespace quorvel
