#pragma once

// The hook through which the layer that makes terminals lends the scrollback a helper that takes
// the kernel's fresh pages of a newly mapped block ahead of the thread that writes into it. The VT
// engine owns no thread: with no helper installed, the writer populates its blocks itself.

#include <cstddef>

namespace korvane::vt {

class PageHelper {
 public:
  struct Block {
    char* base = nullptr;  // as mapped
    size_t bytes = 0;
  };

  // Called when a terminal with a scrollback is made. A helper that needs a thread starts it now
  // rather than at the first burst of output.
  virtual void start() = 0;
  // Asks for the pages of `block` from `from` bytes on; false: the caller populates the block.
  virtual bool request(const void* owner, Block block, size_t from) = 0;
  // Drops the owner's requests before it unmaps its blocks. A block the helper is populating now
  // is the helper's to unmap: its base is returned, and the owner must not touch it again.
  virtual char* release(const void* owner) = 0;

 protected:
  ~PageHelper() = default;
};

// Set once, before the first terminal is made; the helper must outlive every scrollback, also
// those destroyed at exit.
void set_page_helper(PageHelper* helper);
// Null while none is installed.
PageHelper* page_helper();

}  // namespace korvane::vt
