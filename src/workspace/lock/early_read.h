#pragma once

// The app lock's record read once at the program's start, before the window: the read
// overlaps the toolkit's and the window's set-up, and the lock's first read takes its answer
// instead of starting one of its own.

#include <functional>
#include <optional>

#include "workspace/lock/app_lock.h"

namespace korvane::workspace {

// Runs `read` on the background executor; a second call while one is begun does nothing.
void begin_early_read(std::function<AppLockRead()> read);

// The begun read's answer, waited for; none when no read was begun or it was taken already,
// so that a later read (the unlock screen's Retry) reads the keychain again.
std::optional<AppLockRead> take_early_read();

// The same without waiting: none also while the begun read has not answered yet.
std::optional<AppLockRead> take_finished_early_read();

}  // namespace korvane::workspace
