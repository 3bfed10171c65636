#include "platform/FreeHeapPages.h"

#include <malloc.h>

namespace quorvel {

namespace {

// The C library's own starting threshold, now kept.
constexpr int kLargeBlockBytes = 128 * 1024;

}  // namespace

void releaseFreeHeapPages() { malloc_trim(0); }

void mapLargeBlocksApart() { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); }

}  // namespace quorvel
