#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace korvane::vt {

// Where one grid's rows keep their cells. Fresh memory costs more than the row written into it
// (each small page is a fault the kernel must clear and account), so blocks of the row size come
// from chunks that the kernel may back with huge pages; the first fill of the scrollback then
// costs about what reusing its rows does. Other sizes go to the heap. Freed blocks are kept for
// the next row; everything goes back with the store.
class RowStore final : public std::pmr::memory_resource {
 public:
  explicit RowStore(size_t row_bytes) : row_bytes_(row_bytes) {}
  ~RowStore() override;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

 private:
  struct Chunk {
    void* base;
    size_t bytes;
  };

  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* p, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  void add_chunk();

  size_t row_bytes_;
  std::vector<Chunk> chunks_;
  char* next_ = nullptr;  // unused part of the newest chunk
  char* end_ = nullptr;
  void* free_ = nullptr;  // freed blocks, each holding the address of the next
};

}  // namespace korvane::vt
