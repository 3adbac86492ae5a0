#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/model/records.h"

namespace korvane::hosts {

// A host as its row stores it, one member per column: many fields of a host are spread
// over several columns or kept only for some protocols, so a host is mapped to this form
// before it is written and put together from it after it is read.
struct HostRow {
  Id id = 0;
  std::optional<std::string> public_id;
  std::optional<Id> group_id;
  std::int64_t sort_order = 0;
  std::string name;
  std::string address;
  std::uint16_t port = 0;
  std::string auth;
  std::optional<std::string> username;
  std::optional<Id> credential_id;
  std::string route;
  std::optional<std::string> proxy_kind, proxy_host;
  std::optional<std::uint16_t> proxy_port;
  std::optional<std::string> proxy_username;
  std::string notes;
  std::optional<std::string> os;
  std::string protocol;
  std::optional<std::uint32_t> serial_baud;
  std::optional<std::int64_t> serial_data_bits;
  std::optional<std::string> serial_parity;
  std::optional<std::int64_t> serial_stop_bits;
  std::optional<std::string> serial_flow;
  std::optional<std::string> telnet_user_prompt, telnet_pass_prompt;
  std::optional<std::string> sidebar_tool;
  std::int64_t edited_ms = 0;
  std::optional<std::int64_t> directory_follow;
  std::optional<std::string> credential_username;
  bool one_time_code = false;
  std::optional<std::string> one_time_code_prompt;
  std::string login_commands;
  std::optional<std::string> proxy_command;
  bool sync_browsing = false;
  bool legacy_algorithms = false;
  std::string backspace;
  bool shell_only = false;
  std::uint32_t line_delay_ms = 0;
  std::uint32_t character_delay_ms = 0;
  std::optional<std::string> history_file;
};

HostRow host_row(const Host& host);
// Fills `host`, a fresh record, from its row. The jump chain and the login rules live in
// tables of their own; the load joins them afterwards.
void fill_host(HostRow&& row, Host& host);

}  // namespace korvane::hosts
