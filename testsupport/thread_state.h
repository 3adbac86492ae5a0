#pragma once

// What a thread of this process is doing, as the kernel tells it: lets a test wait until
// another thread is parked in a blocking call before it acts on it.

#include <sys/types.h>

#include <string>

namespace korvane::testsupport {

// Whether thread `tid` of this process sleeps in the kernel (a futex, a poll, a read).
bool thread_sleeps(pid_t tid);

// The id of this process's thread named `name`, or 0 when there is none. The kernel keeps
// 15 bytes of a name: a longer one is compared by those, so that it is never missed.
pid_t thread_named(const std::string& name);

}  // namespace korvane::testsupport
