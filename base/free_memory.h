#pragma once

namespace korvane::base {

// Makes every block of 128 KiB or more a mapping of its own, handed back to the kernel as
// soon as it is freed. glibc otherwise raises that bound to the size of the largest block
// freed so far (up to 32 MiB), after which the large arrays of a big folder's rows, and
// those made while they are arranged, stay in the heaps once freed. Called once at the
// start, before other threads.
void return_large_blocks_at_once();

// Hands back to the kernel the pages that freed blocks leave inside the allocator's heaps.
// glibc keeps them until a heap's top block is free, and each thread's arena keeps its own,
// so a process that let go of a large structure built on several threads stays as large as
// it was at its peak. The call walks every free block: for after a large free, off the UI
// thread.
void return_free_memory();

}  // namespace korvane::base
