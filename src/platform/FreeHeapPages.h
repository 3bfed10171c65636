#pragma once

namespace quorvel {

// Hands the heap's free whole pages back to the system. A block taken from such pages stays
// out of resident memory until it is written, as a block from the heap's fresh top does.
void releaseFreeHeapPages();

}  // namespace quorvel
