#include "base/free_memory.h"

#include <malloc.h>

namespace korvane::base {

void keep_large_blocks_apart() {
#ifdef __GLIBC__
  // A fixed bound also turns off glibc's own raising of it after each large free.
  ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void return_free_memory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace korvane::base
