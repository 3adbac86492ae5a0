#include "hosts/data/host_index.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace korvane::hosts {

void HostIndex::forget() {
  built_ = false;
}

namespace {
std::size_t hash_of(std::string_view public_id) {
  return std::hash<std::string_view>{}(public_id);
}
}  // namespace

void HostIndex::take(const Host& host, std::size_t at) {
  at_[host.id] = at;
  public_ids_.insert(hash_of(host.public_id));
  auto [it, fresh] = highest_.try_emplace(host.group_id, host.sort_order);
  if (!fresh) it->second = std::max(it->second, host.sort_order);
}

void HostIndex::catch_up(const std::vector<Host>& hosts) {
  // Hosts appended since the index last looked are simply added. Any other change to the
  // list's shape moves or removes the last host the index took in, and then the index is
  // built again from the start.
  const bool appended_only =
      built_ && covered_ <= hosts.size() && (covered_ == 0 || hosts[covered_ - 1].id == last_covered_);
  if (!appended_only) {
    at_.clear();
    public_ids_.clear();
    highest_.clear();
    at_.reserve(hosts.size());
    public_ids_.reserve(hosts.size());
    covered_ = 0;
    built_ = true;
  }
  for (; covered_ < hosts.size(); ++covered_) take(hosts[covered_], covered_);
  if (covered_ > 0) last_covered_ = hosts[covered_ - 1].id;
}

std::optional<std::size_t> HostIndex::position(const std::vector<Host>& hosts, Id id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    catch_up(hosts);
    auto it = at_.find(id);
    if (it != at_.end() && it->second < hosts.size() && hosts[it->second].id == id) return it->second;
    // A stale position, or an id the index may have missed: look at the whole list once.
    forget();
  }
  return std::nullopt;
}

bool HostIndex::public_id_taken(const std::vector<Host>& hosts, std::string_view public_id) {
  catch_up(hosts);
  const bool taken = public_ids_.contains(hash_of(public_id));
  assert(taken || std::none_of(hosts.begin(), hosts.end(), [&](const Host& h) { return h.public_id == public_id; }));
  return taken;
}

void HostIndex::note_public_id(std::string_view public_id) {
  public_ids_.insert(hash_of(public_id));
}

std::optional<std::int64_t> HostIndex::highest_order(const std::vector<Host>& hosts, const std::optional<Id>& group) {
  catch_up(hosts);
  auto it = highest_.find(group);
  std::optional<std::int64_t> highest;
  if (it != highest_.end()) highest = it->second;
#ifndef NDEBUG
  std::optional<std::int64_t> scanned;
  for (const auto& h : hosts)
    if (h.group_id == group && (!scanned || h.sort_order > *scanned)) scanned = h.sort_order;
  assert(highest == scanned && "a change of sort orders or groups did not forget the host index");
#endif
  return highest;
}

}  // namespace korvane::hosts
