#pragma once

namespace korvane::base {

// Gives every block of 1 MiB or more pages of its own, handed back to the kernel when it is
// freed. glibc otherwise raises that bound to the largest block freed so far (up to 32 MiB),
// so that once a large folder's rows came and went, the next rows, indexes and scratch lists
// land inside the heaps between blocks that stay, where their pages outlive them. Smaller
// blocks, such as a transfer's buffers, stay in the heaps and are reused.
// Call it at the start of main, before a second thread starts.
void keep_large_blocks_apart();

// Hands back to the kernel the pages that freed blocks leave inside the allocator's heaps.
// glibc keeps them until a heap's top block is free, and each thread's arena keeps its own,
// so a process that let go of a large structure built on several threads stays as large as
// it was at its peak. The call walks every free block, so make it after a large free and
// off the UI thread.
void return_free_memory();

}  // namespace korvane::base
