#include "base/secure.h"

#include <cstring>

namespace korvane::base {

void secure_zero(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  explicit_bzero(data, size);
}

}  // namespace korvane::base
