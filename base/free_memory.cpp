#include "base/free_memory.h"

#include <malloc.h>

namespace korvane::base {

void return_large_blocks_at_once() {
#ifdef __GLIBC__
  // glibc's own first bound, kept fixed.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void return_free_memory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace korvane::base
