#pragma once

namespace korvane::base {

// Hands back to the kernel the pages that freed blocks leave inside the allocator's heaps.
// glibc keeps them until a heap's top block is free, and each thread's arena keeps its own,
// so a process that let go of a large structure built on several threads stays as large as
// it was at its peak. The call walks every free block: for after a large free, off the UI
// thread.
void return_free_memory();

}  // namespace korvane::base
