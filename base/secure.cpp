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
  const std::size_t bytes = count * size;
  return ::operator new(bytes);
}

void free_wiped_block(void* block, std::size_t bytes) noexcept {
  secure_zero(block, bytes);
  // The unsized form: clang offers the sized one only with -fsized-deallocation.
  ::operator delete(block);
}

}  // namespace korvane::base
