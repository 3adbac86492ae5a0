/*
 * Holds one process-wide atomic pointer; release store and acquire load let readers see the helper
 * fully constructed.
 */
#include "vt/page_helper.h"

#include <atomic>

namespace korvane::vt {
namespace {

std::atomic<PageHelper*> installed{nullptr};

}  // namespace

void set_page_helper(PageHelper* helper) {
  installed.store(helper, std::memory_order_release);
}

PageHelper* page_helper() {
  return installed.load(std::memory_order_acquire);
}

}  // namespace korvane::vt
