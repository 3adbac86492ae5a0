#include "base/secure.h"

#include <cstring>
#include <limits>
#include <new>

namespace korvane::base {

void secure_zero(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  explicit_bzero(data, size);
}

void* allocate_wiped_block(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::ptrdiff_t>::max() / size) throw std::bad_array_new_length();
  return ::operator new(count* size);
}

}  // namespace korvane::base
