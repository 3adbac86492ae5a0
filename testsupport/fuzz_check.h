#pragma once

// FUZZ_CHECK(cond) for fuzz targets: a broken invariant names itself and aborts, which the
// fuzzer reports as a crash and keeps with its input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)
