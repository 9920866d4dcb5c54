#pragma once
#include "common/datamodules.h"

namespace qnl::test {

// Turns the embedded engine's own ways (bound shapes, step caches) off or on
// while it lives, so a test can run a step both as a server gets it and as
// the embedded engine runs it.
struct BindShapes {
    explicit BindShapes(bool on) { gBindShapes = on; }
    ~BindShapes() { gBindShapes = true; }
    BindShapes(const BindShapes&) = delete;
    BindShapes& operator=(const BindShapes&) = delete;
};

} // namespace qnl::test
