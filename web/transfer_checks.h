#pragma once

// What every libcurl request of the program sets alike: the server's certificate and host
// name checked (against `ca_file` when given), only the schemes allowed, no redirects, no
// signals (the requests run on threads of their own), the time limits and the user agent.
// A caller that follows redirects turns them on after; its redirects keep to the same
// schemes.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

typedef void CURL;

namespace korvane::web {

struct TransferChecks {
  // libcurl's list: "https" for the program's own services, "http,https" for a server the
  // user names (a model on this machine, a WebDAV server of their own).
  const char* schemes = "https";
  std::optional<std::filesystem::path> ca_file;
  std::string user_agent;
  std::chrono::milliseconds connect_limit{0};
  // 0 sets none: a streamed answer may last as long as it keeps coming.
  std::chrono::milliseconds overall_limit{0};
  // A server on this machine is reached around the environment's proxy (base::no_proxy_hosts):
  // a key or login for it would otherwise cross the network in clear. Off, libcurl reads the
  // environment's no_proxy alone.
  bool this_machine_direct = false;
};

void apply_transfer_checks(CURL* curl, const TransferChecks& checks);

}  // namespace korvane::web
