/*
 * Has glibc's malloc keep up to 256 MiB free at the heap top.
 */
#include "platform/os/allocator.h"

#include <malloc.h>

namespace qnl::os {

void tuneAllocator() {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

} // namespace qnl::os
