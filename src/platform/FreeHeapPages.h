#pragma once

namespace quorvel {

// Hands the heap's free whole pages back to the system. A block taken from such pages stays
// out of resident memory until it is written, as a block from the heap's fresh top does.
void releaseFreeHeapPages();

// Gives every large block pages of its own, handed back as soon as it is freed, and keeps the
// free room at the top of each heap to a frame's buffers. Otherwise the C library raises its
// thresholds each time a large block is freed, and from then on its heaps keep up to twice the
// largest block in free room for good: a big folder's listing would stay in the program's
// memory after the browser left it. For the start of main, before other threads run.
void mapLargeBlocksApart();

}  // namespace quorvel
