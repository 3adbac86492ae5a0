#pragma once

// The export of hosts as an OpenSSH client configuration. Every SSH host becomes a "Host"
// block under a "# Korvane group:" line (which the import reads back); telnet and serial
// hosts cannot be written and are counted instead, and a proxy that the format has no
// setting for becomes a comment. Passwords are never written.

#include <QString>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/data/host_data.h"

class QWidget;

namespace korvane::host {

struct SshConfigExport {
  std::string text;
  std::size_t written = 0;
  std::size_t left_out = 0;  // telnet and serial hosts
  std::size_t proxied = 0;   // HTTP or SOCKS proxies, written as comments
};

// The hosts of `group` and its subgroups (none: every host), in the tree's order; `date`
// goes into the header.
SshConfigExport export_ssh_config(const hosts::HostData& data, std::optional<hosts::Id> group, const QString& date);

// Asks for a file (starting in `folder` when given), writes it and says how it went.
void run_ssh_config_export(const hosts::HostData& data, std::optional<hosts::Id> group, QWidget* window,
                           const std::optional<std::filesystem::path>& folder);

}  // namespace korvane::host
