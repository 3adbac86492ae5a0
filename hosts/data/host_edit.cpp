#include "hosts/data/host_edit.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "hosts/database/host_writers.h"
#include "hosts/model/host_rules.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

bool same_group(const std::optional<Id>& a, const std::optional<Id>& b) {
  return a == b;
}

void clean_jump_chain(const HostData& d, Id host_id, HostInput& input) {
  auto* jump = std::get_if<RouteJump>(&input.route);
  if (!jump) return;
  std::vector<std::optional<Id>> chain;
  for (const auto& hop : jump->chain) {
    if (hop && *hop == host_id) continue;
    if (hop) {
      const Host* target = d.find_host(*hop);
      chain.push_back(target && target->is_ssh() ? hop : std::nullopt);
    } else {
      chain.push_back(std::nullopt);
    }
  }
  if (chain.empty())
    input.route = RouteDirect{};
  else
    jump->chain = std::move(chain);
}

bool still_needed_as_ssh(const HostData& d, Id host_id) {
  for (const auto& h : d.hosts) {
    if (h.id == host_id) continue;
    if (const auto* jump = std::get_if<RouteJump>(&h.route))
      for (const auto& hop : jump->chain)
        if (hop && *hop == host_id) return true;
  }
  return std::any_of(d.forwards.begin(), d.forwards.end(), [&](const Forward& f) { return f.host_id == host_id; });
}

}  // namespace

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : ms;
}

std::int64_t next_edit_stamp(std::int64_t previous) {
  auto now = static_cast<std::uint64_t>(now_ms());
  auto prev = static_cast<std::uint64_t>(previous);
  auto bumped = prev == UINT64_MAX ? prev : prev + 1;
  return static_cast<std::int64_t>(std::max(now, bumped));
}

std::string new_unique_host_public_id(const HostData& d) {
  for (;;) {
    std::string id = new_public_id();
    auto has = [&](const Host& h) { return h.public_id == id; };
    if (!d.host_index.public_id_taken(d.hosts, id) &&
        std::none_of(d.temporary_hosts.begin(), d.temporary_hosts.end(), has)) {
      // Mark the id as taken now, so that it cannot be handed out again before its host is in
      // the list.
      d.host_index.note_public_id(id);
      return id;
    }
  }
}

bool apply_host_input(HostData& d, Id host_id, HostInput input) {
  const Host* old = d.find_host(host_id);
  if (old && old->is_ssh() && !std::holds_alternative<ProtocolSsh>(input.protocol) && still_needed_as_ssh(d, host_id))
    return false;
  auto settled = settle_credential_link(d.credentials, std::move(input));
  clean_jump_chain(d, host_id, settled.input);
  if (!old) return false;
  const bool moved = !same_group(old->group_id, settled.input.group_id);
  // A host that moves goes last in its new group, which it is not in yet.
  const auto highest = moved ? d.host_index.highest_order(d.hosts, settled.input.group_id) : std::nullopt;
  Host record = new_host_record(std::move(settled.input), old->id);
  if (!check_host_addresses(record)) return false;
  record.public_id = old->public_id;
  record.sidebar_tool = old->sidebar_tool;
  record.os = old->os;
  record.sync_browsing = old->sync_browsing;
  record.directory_follow = old->directory_follow;
  if (record.is_ssh()) record.history_file = old->history_file;
  record.username_follows_credential = settled.username_follows_credential;
  record.sort_order = moved ? (highest ? *highest + 1 : 0) : old->sort_order;
  record.edited_ms = next_edit_stamp(old->edited_ms);
  *d.find_host(host_id) = std::move(record);
  if (moved) d.host_index.forget();
  ++d.change_counter;
  return true;
}

std::pair<bool, Id> duplicate_host_record(HostData& d, Id host_id, std::string name) {
  auto it = std::find_if(d.hosts.begin(), d.hosts.end(), [&](const Host& h) { return h.id == host_id; });
  if (it == d.hosts.end()) return {false, host_id};
  const Host& source = *it;
  HostInput input = clone_host_details(source);
  input.name = std::move(name);
  Id id = d.next.hosts++;
  Host copy = new_host_record(std::move(input), id);
  copy.public_id = new_unique_host_public_id(d);
  copy.sidebar_tool = source.sidebar_tool;
  copy.history_file = source.history_file;
  copy.os = source.os;
  copy.sync_browsing = source.sync_browsing;
  copy.directory_follow = source.directory_follow;
  copy.username_follows_credential = source.username_follows_credential;
  copy.sort_order = source.sort_order + 1;
  copy.edited_ms = std::max<std::int64_t>(now_ms(), 1);
  for (auto& h : d.hosts) {
    if (h.id == source.id || !same_group(h.group_id, copy.group_id)) continue;
    if (h.sort_order >= copy.sort_order) {
      h.sort_order += 1;
      h.edited_ms = next_edit_stamp(h.edited_ms);
    }
  }
  size_t at = static_cast<size_t>(it - d.hosts.begin()) + 1;
  d.hosts.insert(d.hosts.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  d.host_index.forget();
  ++d.change_counter;
  return {true, id};
}

}  // namespace korvane::hosts
