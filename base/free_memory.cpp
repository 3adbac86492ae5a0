#include "base/free_memory.h"

#include <malloc.h>

namespace korvane::base {

void return_free_memory() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

}  // namespace korvane::base
