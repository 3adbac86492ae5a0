#pragma once

#include <string>
#include <vector>

namespace korvane::testsupport {

// One test program holds the tests of a whole folder; CTest runs it once per group of
// sources (`--korvane_sources=a_test.cpp,b_test.cpp`, paths from the top of the tree), so
// that the groups still run in parallel, each in a process of its own.

// Takes `--korvane_sources=...` out of argv (before Qt or GoogleTest read it).
std::vector<std::string> take_source_selection(int& argc, char** argv);

// Narrows the run to the tests defined in `sources`; call after InitGoogleTest. A filter
// given on the command line wins. False, with the reason on stderr, when a listed test
// source defines no test: the group would pass without running what it names.
bool apply_source_selection(const std::vector<std::string>& sources);

}  // namespace korvane::testsupport
