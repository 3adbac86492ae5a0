#pragma once

// The export of hosts as an OpenSSH client configuration. Every SSH host becomes a "Host"
// block with its group as a "# Korvane group:" comment right after the Host line (where
// the import looks for it); the jump hosts they go through follow them. Telnet and serial
// hosts cannot be written and are counted instead, and a proxy that the format has no
// setting for becomes a comment. Passwords are never written.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/host_data.h"

class QWidget;

namespace korvane::host {

struct SshConfigExport {
  std::string text;
  std::size_t written = 0;
  std::size_t left_out = 0;  // telnet and serial hosts among the chosen ones
  std::size_t proxied = 0;   // HTTP or SOCKS proxies, written as comments
};

// Every saved host (none: no group) or those of `group` and the groups below it, in the
// store's order.
std::vector<hosts::Id> export_host_ids(const hosts::HostData& data, std::optional<hosts::Id> group);

// The hosts of `group` and its subgroups (none: every host); `date` goes into the header.
SshConfigExport export_ssh_config(const hosts::HostData& data, std::optional<hosts::Id> group, const QString& date);

// "korvane-<base>.conf": the group's name made safe for a file name, else "hosts".
std::string export_file_name(const hosts::HostData& data, std::optional<hosts::Id> group);

// What a written export says: the count as the title, then where it went and what it left
// out, as sentences of the current language.
struct ExportDone {
  QString title;
  QString message;
};
ExportDone export_done_texts(const SshConfigExport& result, const std::filesystem::path& path);

// Writes `result` to `path` off the UI thread, then says how it went in `window` (nothing
// when the window has gone by then) and runs `saved` on the UI thread once it is written.
void save_ssh_config_export(SshConfigExport result, std::filesystem::path path, QWidget* window,
                            std::function<void()> saved);

// Asks for a file (starting in `folder` with the suggested name) and saves the export
// there as above.
void run_ssh_config_export(const hosts::HostData& data, std::optional<hosts::Id> group, QWidget* window,
                           const std::filesystem::path& folder, std::function<void()> saved);

}  // namespace korvane::host
