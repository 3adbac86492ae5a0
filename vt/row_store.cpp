#include "vt/row_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "vt/page_helper.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ROW_STORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ROW_STORE_ASAN 1
#endif
#endif
#ifdef KORVANE_ROW_STORE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace korvane::vt {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// The first chunk holds a screen or two in small pages, so that a terminal without scrollback
// takes no huge page.
constexpr size_t kFirstChunk = size_t(256) << 10;
constexpr size_t kAlignment = alignof(std::max_align_t);

// Under the address sanitizer, blocks not handed out stay poisoned, with a gap between blocks, so
// that a row overrun is caught here as it is on the heap.
#ifdef KORVANE_ROW_STORE_ASAN
constexpr size_t kGap = kAlignment;
void poison(void* p, size_t n) {
  ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(void* p, size_t n) {
  ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr size_t kGap = 0;
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

constexpr size_t kPackedChunk = size_t(256) << 10;
constexpr size_t kPackedAlignment = 8;
constexpr size_t packed_step(size_t bytes) {
  return ((bytes + kPackedAlignment - 1) & ~(kPackedAlignment - 1)) + kGap;
}

// Maps `bytes` (a power of two), aligned to their own size when asked. When `hint` (aligned) is
// free, this takes one call there. Otherwise it maps twice the size and keeps the aligned half,
// which takes three times as long.
char* map_chunk(size_t bytes, bool aligned, char* hint = nullptr) {
  if (hint != nullptr) {
    void* at = mmap(hint, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (at == hint) return hint;
    if (at != MAP_FAILED) munmap(at, bytes);  // a kernel that takes the address only as a hint
  }
  const size_t mapped = aligned ? 2 * bytes : bytes;
  void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  if (!aligned) return static_cast<char*>(base);
  uintptr_t a = (reinterpret_cast<uintptr_t>(base) + bytes - 1) & ~(bytes - 1);
  char* start = reinterpret_cast<char*>(a);
  size_t before = size_t(start - static_cast<char*>(base));
  if (before > 0) munmap(base, before);
  size_t after = mapped - before - bytes;
  if (after > 0) munmap(start + bytes, after);
  return start;
}

}  // namespace

struct RowStore::PackedChunk {
  RowStore* owner;
  size_t live = 0;  // blocks handed out and not yet given back
  PackedChunk* next_spare = nullptr;
};

RowStore::~RowStore() {
  for (const Chunk& c : chunks_) {
    unpoison(c.base, c.bytes);
    munmap(c.base, c.bytes);
  }
  for (PackedChunk* c : packed_chunks_) unpoison(c, kPackedChunk);
  // The helper unmaps the chunk whose pages it is taking now, so that chunk is skipped here.
  PageHelper* const helper = page_helper();
  char* const helpers = paged_ahead_ && helper ? helper->release(this) : nullptr;
  for (PackedChunk* c : packed_chunks_) {
    if (reinterpret_cast<char*>(c) != helpers) munmap(c, kPackedChunk);
  }
}

void RowStore::recycle(PackedChunk* chunk) {
  poison(reinterpret_cast<char*>(chunk) + sizeof(PackedChunk), kPackedChunk - sizeof(PackedChunk));
  chunk->next_spare = packed_spare_;
  packed_spare_ = chunk;
}

void RowStore::next_packed_chunk() {
  if (packed_current_ != nullptr && packed_current_->live == 0) recycle(packed_current_);
  PackedChunk* chunk = packed_spare_;
  if (chunk != nullptr) {
    packed_spare_ = chunk->next_spare;
  } else {
    // Ask for the place just below the last chunk, where the kernel would put it anyway.
    char* below = packed_chunks_.empty() ? nullptr : reinterpret_cast<char*>(packed_chunks_.back()) - kPackedChunk;
    char* start = map_chunk(kPackedChunk, true, below);
    packed_chunks_.push_back(reinterpret_cast<PackedChunk*>(start));
    chunk = new (start) PackedChunk{this};
    poison(start + sizeof(PackedChunk), kPackedChunk - sizeof(PackedChunk));
    // The chunk fills from its start at once, so the helper takes its pages ahead of the rows,
    // all but the first, which the header has just taken. Without a helper, taking the pages in
    // one call would still cost less than a fault for each.
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (PageHelper* helper = page_helper(); helper && helper->request(this, {start, kPackedChunk}, page)) {
      paged_ahead_ = true;
    } else {
      madvise(start, kPackedChunk, MADV_POPULATE_WRITE);
    }
  }
  chunk->next_spare = nullptr;
  packed_current_ = chunk;
  packed_next_ =
      reinterpret_cast<char*>(chunk) + ((sizeof(PackedChunk) + kPackedAlignment - 1) & ~(kPackedAlignment - 1));
  packed_end_ = reinterpret_cast<char*>(chunk) + kPackedChunk;
}

void* RowStore::allocate_packed(size_t bytes) {
  static_assert(kMaxPackedBytes <= kPackedChunk / 8, "no chunk is left mostly unused");
  const size_t step = packed_step(bytes);
  if (packed_current_ == nullptr || size_t(packed_end_ - packed_next_) < step) next_packed_chunk();
  void* p = packed_next_;
  packed_next_ += step;
  ++packed_current_->live;
  unpoison(p, bytes);
  return p;
}

void RowStore::shrink_last_packed(void* p, size_t bytes, size_t to) {
  char* const block = static_cast<char*>(p);
  if (block + packed_step(bytes) != packed_next_ || to > bytes) return;
  packed_next_ = block + packed_step(to);
  poison(block + to, bytes - to);
}

void RowStore::deallocate_packed(void* p) {
  // The block stays readable until its chunk is emptied and poisoned again.
  auto* chunk = reinterpret_cast<PackedChunk*>(reinterpret_cast<uintptr_t>(p) & ~(kPackedChunk - 1));
  if (--chunk->live == 0 && chunk != chunk->owner->packed_current_) chunk->owner->recycle(chunk);
}

void RowStore::add_chunk() {
  const bool huge = !chunks_.empty();
  size_t bytes = huge ? kHugePage : kFirstChunk;
  while (bytes < row_bytes_) bytes *= 2;
  // A huge page must start on its own boundary. No MADV_HUGEPAGE: on fragmented memory the
  // kernel compacts before it hands out a huge page, and a new terminal's first screenful then
  // stalls for tens of milliseconds.
  char* start = map_chunk(bytes, huge);
  poison(start, bytes);
  chunks_.push_back({start, bytes});
  next_ = start;
  end_ = start + bytes;
}

void* RowStore::do_allocate(size_t bytes, size_t alignment) {
  if (bytes != row_bytes_ || alignment > kAlignment) {
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  if (free_ != nullptr) {
    void* p = free_;
    unpoison(p, bytes);
    free_ = *static_cast<void**>(p);
    return p;
  }
  const size_t step = ((bytes + kAlignment - 1) & ~(kAlignment - 1)) + kGap;
  if (size_t(end_ - next_) < step) add_chunk();
  void* p = next_;
  next_ += step;
  unpoison(p, bytes);
  return p;
}

void RowStore::do_deallocate(void* p, size_t bytes, size_t alignment) {
  if (bytes != row_bytes_ || alignment > kAlignment) {
    std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    return;
  }
  *static_cast<void**>(p) = free_;
  free_ = p;
  poison(p, bytes);
}

}  // namespace korvane::vt
