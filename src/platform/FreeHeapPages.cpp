#include "platform/FreeHeapPages.h"

#include <malloc.h>

namespace quorvel {

void releaseFreeHeapPages() { malloc_trim(0); }

}  // namespace quorvel
