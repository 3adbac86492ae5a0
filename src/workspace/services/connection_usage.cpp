/*
 * Turns one host record into the ordered list of usage counters for a new connection to it. Telnet
 * and serial hosts leave early with a single counter. Other hosts build the list as protocol,
 * route, login and origin, while an SFTP connection counts just protocol and origin.
 */
#include "workspace/services/connection_usage.h"

#include <variant>

namespace korvane::workspace {
namespace {

using analytics::UsageCounter;

// A route holds one alternative at a time, so at most one counter is added; a route of another
// kind adds none.
void add_route(const hosts::Route& route, std::vector<UsageCounter>& out) {
  if (std::holds_alternative<hosts::RouteJump>(route)) out.push_back(UsageCounter::SshJump);
  if (std::holds_alternative<hosts::RouteProxy>(route)) out.push_back(UsageCounter::SshProxy);
  if (std::holds_alternative<hosts::RouteProxyCommand>(route)) out.push_back(UsageCounter::SshProxyCommand);
}

}  // namespace

std::vector<UsageCounter> connection_usage_features(const hosts::HostData& data, hosts::Id id, bool sftp) {
  const hosts::Host* host = data.find_any_host(id);
  if (!host) return {};
  if (host->is_telnet()) return {UsageCounter::Telnet};
  if (host->is_serial()) return {UsageCounter::Serial};
  // Should both flags hold, the link is tested first below, so a host never counts as external and
  // temporary together.
  const bool external = data.link_hosts.contains(id);
  const bool temporary = data.is_temporary_host(id);
  if (sftp) {
    std::vector<UsageCounter> out{UsageCounter::Sftp};
    if (external)
      out.push_back(UsageCounter::SftpExternal);
    else if (temporary)
      out.push_back(UsageCounter::SftpTemporary);
    return out;
  }
  std::vector<UsageCounter> out{UsageCounter::Ssh};
  add_route(host->route, out);
  // A credential id whose record is gone logs in as if none were set.
  if (host->credential_id && data.find_credential(*host->credential_id))
    out.push_back(UsageCounter::SshCredential);
  else if (host->no_password)
    out.push_back(UsageCounter::SshNoPassword);
  if (external)
    out.push_back(UsageCounter::SshExternal);
  else if (temporary)
    out.push_back(UsageCounter::SshTemporary);
  return out;
}

}  // namespace korvane::workspace
