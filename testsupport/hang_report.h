#pragma once

// A test program that is still running shortly before CTest's time limit prints the stack
// of every one of its threads (with gdb) to standard error, once, and runs on: a hang that
// CTest ends leaves what each thread waited on in the log, where it otherwise leaves only
// "Timeout". The limit comes from KORVANE_TEST_TIMEOUT (seconds, set per test by
// korvane_test); without it nothing is watched.

namespace korvane::testsupport {

void start_hang_report();

}  // namespace korvane::testsupport
