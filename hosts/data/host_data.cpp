#include "hosts/data/host_data.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvane::hosts {

namespace {

constexpr std::array<std::string_view, 46> kOperationNames = {"new_host",
                                                              "save_host",
                                                              "delete_host",
                                                              "duplicate_host",
                                                              "host_order",
                                                              "new_group",
                                                              "save_group",
                                                              "add_bookmark",
                                                              "delete_bookmark",
                                                              "bookmark_order",
                                                              "new_forward",
                                                              "save_forward",
                                                              "delete_forward",
                                                              "new_credential",
                                                              "save_credential",
                                                              "delete_credential",
                                                              "group_expanded",
                                                              "all_groups_expanded",
                                                              "move_node",
                                                              "delete_group",
                                                              "recent",
                                                              "host_os",
                                                              "sidebar_tool",
                                                              "directory_follow",
                                                              "sync_browsing",
                                                              "history_file",
                                                              "legacy_server",
                                                              "new_snippet",
                                                              "save_snippet",
                                                              "delete_snippet",
                                                              "new_snippet_category",
                                                              "save_snippet_category",
                                                              "delete_snippet_category",
                                                              "move_snippet_node",
                                                              "new_ai_provider",
                                                              "save_ai_provider",
                                                              "delete_ai_provider",
                                                              "new_terminal_group",
                                                              "save_terminal_group",
                                                              "delete_terminal_group",
                                                              "new_saved_terminal",
                                                              "save_saved_terminal",
                                                              "delete_saved_terminal",
                                                              "move_terminal_node",
                                                              "saved_terminal_tabs",
                                                              "batch"};

}  // namespace

std::string_view store_operation_name(StoreOperation op) {
  return kOperationNames[static_cast<size_t>(op)];
}

const Host* HostData::find_host(Id id) const {
  auto at = host_index.position(hosts, id);
  return at ? &hosts[*at] : nullptr;
}

Host* HostData::find_host(Id id) {
  return const_cast<Host*>(static_cast<const HostData*>(this)->find_host(id));
}

const Credential* HostData::find_credential(Id id) const {
  auto it = std::find_if(credentials.begin(), credentials.end(), [&](const Credential& c) { return c.id == id; });
  return it == credentials.end() ? nullptr : &*it;
}

const Host* HostData::find_any_host(Id id) const {
  // The few temporary hosts are searched first, because asking the index for an id it does
  // not hold makes it look through the whole list. Saved and temporary hosts never share an id.
  auto it = std::find_if(temporary_hosts.begin(), temporary_hosts.end(), [&](const Host& h) { return h.id == id; });
  if (it != temporary_hosts.end()) return &*it;
  return find_host(id);
}

Host* HostData::find_any_host(Id id) {
  return const_cast<Host*>(static_cast<const HostData*>(this)->find_any_host(id));
}

bool HostData::is_temporary_host(Id id) const {
  return std::any_of(temporary_hosts.begin(), temporary_hosts.end(), [&](const Host& h) { return h.id == id; });
}

HostData empty_hosts_data() {
  return HostData{};
}

}  // namespace korvane::hosts
