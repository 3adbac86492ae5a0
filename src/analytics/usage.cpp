/*
 * Maps each usage counter to its fixed text name and back, using one table indexed by the
 * enumerator's value.
 */
#include "analytics/usage.h"

#include <array>

namespace korvane::analytics {
namespace {

// The order must match UsageCounter exactly, since position is the only link: UsageCounter::Sftp
// has the value 8, and entry 8 is "sftp". Swapping two entries would still compile but would count
// one feature under another's name.
constexpr std::array<std::string_view, kUsageCounterCount> kNames{
    "ssh",
    "ssh_jump",
    "ssh_proxy",
    "ssh_proxy_command",
    "ssh_credential",
    "ssh_no_password",
    "ssh_temporary",
    "ssh_external",
    "sftp",
    "sftp_temporary",
    "sftp_external",
    "sftp_find",
    "local_terminal",
    "serial",
    "telnet",
    "forward_local",
    "forward_remote",
    "forward_dynamic",
    "upload",
    "download",
    "zmodem_upload",
    "zmodem_download",
    "editor_local",
    "editor_remote",
    "preview_image",
    "preview_markdown",
    "open_with_default",
    "external_editor",
    "tool_snippets",
    "tool_history",
    "tool_files",
    "tool_docker",
    "tool_kubernetes",
    "tool_services",
    "tool_processes",
    "tool_netstat",
    "tool_monitor",
    "tool_gpu",
    "tool_tmux",
    "tool_projects",
    "tool_assistant",
    "assistant_message",
    "assistant_command_background",
    "assistant_command_terminal",
    "command_snippet",
    "command_history",
    "find",
    "notice_program",
    "notice_bell",
    "notice_keyword",
    "cli_exec",
    "cli_exec_terminal",
    "cli_upload",
    "cli_download",
    "cli_sync",
    "cli_hosts",
    "cli_credentials",
    "highlight_on",
    "highlight_off",
    "external_cli_on",
    "external_cli_off",
    "import_ssh_config",
    "import_known_hosts",
    "import_tabby",
    "import_xshell",
    "import_mobaxterm",
    "import_securecrt",
    "export_ssh_config",
    "project_terminal",
};
// Ties the table's size to the last enumerator. A counter added after ProjectTerminal must replace
// it here, along with a new kUsageCounterCount.
static_assert(static_cast<std::size_t>(UsageCounter::ProjectTerminal) + 1 == kUsageCounterCount);

}  // namespace

std::string_view usage_counter_name(UsageCounter counter) {
  // at() throws std::out_of_range for a value cast from outside the enum, instead of reading past
  // the table.
  return kNames.at(static_cast<std::size_t>(counter));
}

std::optional<UsageCounter> find_usage_counter(std::string_view name) {
  // An exact, case-sensitive match: "ssh" is found, "SSH" gives nullopt.
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<UsageCounter>(i);
  return std::nullopt;
}

}  // namespace korvane::analytics
