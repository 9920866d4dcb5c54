#pragma once

namespace qnl::os {
// The batch executors build and drop multi-megabyte texts many times a run.
// With glibc's defaults every such text is mapped fresh and the heap top is
// trimmed after it, so each batch pays its page faults again; keep them.
void tuneAllocator();
}
