#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace korvane::vt {

// Where one grid's rows keep their cells. Fresh memory costs more than the row written into it
// (each small page is a fault the kernel must clear and account), so blocks of the row size come
// from chunks that the kernel may back with huge pages, and freed blocks are kept for the next row:
// a row packed as it enters the scrollback gives its block to the row entering the screen, so
// whole blocks are about one per screen row. Other sizes go to the heap. Everything goes back with
// the store.
//
// It also holds the packed rows of the scrollback (see RowCells), cut in turn from chunks of their
// own: the scrollback takes and drops its lines in order, so a chunk empties as a whole and is
// reused without a fault, and no packed row costs a heap allocation. A new chunk's pages are taken
// on a helper thread ahead of the rows written into it (page_helper.h), so that the scrollback's
// first fill costs its writer what a full one does; no memory is taken before it is needed.
class RowStore final : public std::pmr::memory_resource {
 public:
  explicit RowStore(size_t row_bytes) : row_bytes_(row_bytes) {}
  ~RowStore() override;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // The largest packed block; larger rows stay whole.
  static constexpr size_t kMaxPackedBytes = size_t(32) << 10;
  void* allocate_packed(size_t bytes);  // bytes <= kMaxPackedBytes
  // Gives back the end of the block just allocated, which keeps `to` of its `bytes`.
  void shrink_last_packed(void* p, size_t bytes, size_t to);
  // Needs neither the store nor the size, so it reads nothing of a block long out of the cache:
  // a block's address gives its chunk, and the chunk knows its store.
  static void deallocate_packed(void* p);

 private:
  struct PackedChunk;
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

  void next_packed_chunk();
  void recycle(PackedChunk* chunk);
  std::vector<PackedChunk*> packed_chunks_;  // all of them, to unmap
  PackedChunk* packed_current_ = nullptr;
  PackedChunk* packed_spare_ = nullptr;  // emptied chunks, each holding the next
  char* packed_next_ = nullptr;
  char* packed_end_ = nullptr;
  bool paged_ahead_ = false;  // a chunk's pages were asked of the helper (page_helper.h)
};

}  // namespace korvane::vt
