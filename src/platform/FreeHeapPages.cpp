#include "platform/FreeHeapPages.h"

#include <malloc.h>

namespace quorvel {

namespace {

// Above what one frame of a window draws into: the renderer takes a buffer the size of the
// terminal for every frame, and mapping each one apart faulted it in and zeroed it anew (some
// 300 pages a buffer in a window of 1080x680, thousands for a new tab). The C library's own
// threshold climbs no higher than this either.
constexpr int kLargeBlockBytes = 32 * 1024 * 1024;
// The free room a heap keeps at its top: a frame's buffers, freed, are there for the next.
constexpr int kKeptTopBytes = 16 * 1024 * 1024;

}  // namespace

void releaseFreeHeapPages() { malloc_trim(0); }

void mapLargeBlocksApart() {
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

}  // namespace quorvel
