#pragma once

// An item planned again (its source was a folder, or it changed kind) is replaced in its
// batch by the items of its fresh plan: the totals lose its share and gain theirs.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/saturating.h"

namespace korvane::ssh::sftp {

// The indices the fresh items take in `plan`.
template <class Plan>
std::vector<std::size_t> take_replanned_items(Plan& plan, Plan&& fresh, std::uint64_t file_id, std::uint64_t size) {
  plan.tracker.progress_remove_file(file_id);
  auto& f = plan.tracker.fields();
  f.total_files = (f.total_files > 0 ? f.total_files - 1 : 0) + fresh.items.size();
  f.total_bytes =
      base::saturating_add(f.total_bytes > size ? f.total_bytes - size : 0, fresh.tracker.fields().total_bytes);
  std::vector<std::size_t> added;
  for (auto& item : fresh.items) {
    added.push_back(plan.items.size());
    plan.items.push_back(std::move(item));
  }
  return added;
}

}  // namespace korvane::ssh::sftp
