#pragma once

// The scrollback's page helper (vt/page_helper.h) for the terminals this process makes: it takes
// the kernel's fresh pages of a newly mapped block on a thread of its own ("korvane-vt-pages"),
// ahead of the thread that writes into the block from its start: a fresh page costs a fault of a
// few microseconds, which a block's writer would otherwise pay for each. The block stays its
// owner's, who writes it meanwhile, and nothing is held in advance: the helper only populates
// (MADV_POPULATE_WRITE, which changes no byte), a few pages a call, so the process's mapping lock
// is never held for long. When the helper falls behind, the writer faults the page itself as it
// would without it; it never waits for the helper. A process that may run on one processor only
// has no helper: its work would be the writer's.
//
// One thread for the process, started when the first terminal with a scrollback is made (a
// thread's start costs about 100 microseconds, which that terminal pays better then than at its
// first burst of output), and idle in a wait otherwise. It is never stopped: it uses nothing but
// its own state, which is never destroyed, so an owner may go at any point of exit, even after
// static destruction, and exit does not wait for it.

namespace korvane::terminal::pages_ahead {

// Installs the helper as the VT engine's, once; later calls do nothing.
void install();

}  // namespace korvane::terminal::pages_ahead
