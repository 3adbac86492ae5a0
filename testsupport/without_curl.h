#pragma once

// A test of the program where libcurl cannot be opened runs twice. In the test run it starts
// its own binary again, for itself alone, with a library of libcurl's name that holds none of
// its functions first on the library path; there it does its checks:
//
//   if (!testsupport::without_curl()) return testsupport::expect_passes_without_curl();
//   ... the checks ...

namespace korvane::testsupport {

// True in the run started again, where libcurl's name finds the stand-in.
bool without_curl();

// In the test run: runs the current test again without curl and fails it when that run fails.
void expect_passes_without_curl();

}  // namespace korvane::testsupport
