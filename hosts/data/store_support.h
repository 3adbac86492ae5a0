#pragma once

// Helpers that the store operations share: the write-through step and small list tools.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/data/host_edit.h"
#include "hosts/data/store_ops.h"
#include "hosts/database/sqlite.h"
#include "hosts/model/ids.h"

namespace korvane::hosts::store_detail {

// Runs a writer when the data has a connection; a failure becomes a not-saved notice.
template <class W>
void write_through(HostData& d, StoreOperation op, W&& writer) {
  if (!d.db) return;
  auto r = writer(*d.db);
  if (!r) finish_data_change(d, NotSavedNotice{op, r.error().message});
}

inline void changed(HostData& d) {
  ++d.change_counter;
  queue_change(d);
}

template <class T>
T* find_by_id(std::vector<T>& items, Id id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& t) { return t.id == id; });
  return it == items.end() ? nullptr : &*it;
}

template <class T>
bool erase_by_id(std::vector<T>& items, Id id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& t) { return t.id == id; });
  if (it == items.end()) return false;
  items.erase(it);
  return true;
}

template <class T>
std::int64_t next_sort_order(const std::vector<T>& items) {
  std::int64_t max = -1;
  for (const auto& t : items) max = std::max(max, t.sort_order);
  return max + 1;
}

// Runs a change with the notice collector set and gives what it collected; an outer
// collector is put back afterwards.
template <class F>
std::vector<DataEvent> collecting_notices(HostData& d, F&& change) {
  auto outer = std::exchange(d.notice_collector, std::vector<DataEvent>{});
  change();
  auto notices = std::move(*d.notice_collector);
  d.notice_collector = std::move(outer);
  return notices;
}

inline std::int64_t fresh_stamp() {
  return std::max<std::int64_t>(now_ms(), 1);
}

inline bool has_space(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// A sync id that no record of the list holds. It walks the list rather than building a set,
// since a set would be built anew for every new record.
template <class T>
std::string new_unique_sync_id(const std::vector<T>& items) {
  for (;;) {
    std::string id = new_public_id();
    if (std::none_of(items.begin(), items.end(), [&](const T& t) { return t.sync_id == id; })) return id;
  }
}

}  // namespace korvane::hosts::store_detail
