#pragma once

#include <cstddef>

namespace korvane::vt::pages_ahead {

// Takes the kernel's fresh pages of a newly mapped block on a helper thread ("korvane-vt-pages"),
// ahead of the thread that writes into the block from its start: a fresh page costs a fault of a
// few microseconds, which a block's writer would otherwise pay for each. The block stays its
// owner's, who writes it meanwhile, and nothing is held in advance: the helper only populates
// (MADV_POPULATE_WRITE, which changes no byte), a few pages a call, so the process's mapping lock
// is never held for long. When the helper falls behind, the writer faults the page itself as it
// would without it; it never waits for the helper. A process that may run on one processor only
// has no helper: its work would be the writer's.
//
// One thread for the process, started on first need and idle in a wait otherwise. It is never
// stopped: it uses nothing but its own state, which is never destroyed, so an owner may go at any
// point of exit, even after static destruction, and exit does not wait for it.

struct Block {
  char* base = nullptr;  // as mapped
  size_t bytes = 0;
};

// Starts the helper where it has not started: a thread's start costs about 100 microseconds, which
// a terminal with a scrollback pays better when it is made than at its first burst of output.
void start();

// Asks for the pages of `block` from `from` bytes on to be populated. An owner has at most one block
// waiting: a newer one takes the place of the one not begun, which its writer has filled meanwhile.
// False when there is no helper or its lock is held; the caller then populates the block itself.
bool request(const void* owner, Block block, size_t from);

// Drops the owner's requests before it unmaps its blocks. When the helper is populating one of them
// now, it stops after the pages of that call and unmaps the block itself: that block's base is
// returned and the caller must not unmap it (nor touch it again). Otherwise returns null.
char* release(const void* owner);

// Waits until every request made so far is done or dropped (tests and benchmarks).
void wait_idle();

}  // namespace korvane::vt::pages_ahead
