/*
 * Finds the host or credential a request names and works out what a deletion would touch; it only
 * reads the hosts data. plan_host_deletion looks the host up with find_saved_host_by_id, so an
 * unknown or temporary host is refused before anything is counted. The plans pair the internal id
 * with a reply built while the entry still exists.
 */
#include "cli/host_changes.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"
#include "cli/listing.h"
#include "i18n/i18n.h"

namespace korvane::cli {
namespace {

// False for a route that is not a jump; an empty entry in the chain matches no id.
bool jumps_through(const hosts::Host& host, hosts::Id id) {
  const auto* jump = std::get_if<hosts::RouteJump>(&host.route);
  return jump && std::ranges::find(jump->chain, std::optional<hosts::Id>(id)) != jump->chain.end();
}

}  // namespace

std::expected<const hosts::Host*, CliError> find_saved_host_by_id(const hosts::HostData& data,
                                                                  std::string_view requested) {
  const std::string_view wanted = base::trim_unicode_white(requested);
  // The pointer leads into `data.hosts` and holds only while that list stays unchanged. Temporary
  // hosts are searched just to give a refusal of their own.
  for (const auto& host : data.hosts)
    if (host.public_id == wanted) return &host;
  for (const auto& host : data.temporary_hosts)
    if (host.public_id == wanted)
      return std::unexpected(CliError{CliErrorCode::BadRequest,
                                      i18n::localize("cli.host.temporary", {{"name", host.name}}).toStdString()});
  return std::unexpected(host_not_found_error(requested));
}

std::expected<HostDeletion, CliError> plan_host_deletion(const hosts::HostData& data, std::string_view requested,
                                                         bool force) {
  auto found = find_saved_host_by_id(data, requested);
  if (!found) return std::unexpected(found.error());
  const hosts::Host& host = **found;
  HostDeletion plan{host.id, {build_cli_host(data, host), 0, 0}};
  plan.reply.forwards = static_cast<std::uint64_t>(
      std::ranges::count_if(data.forwards, [&](const hosts::Forward& f) { return f.host_id == host.id; }));
  // Counts hosts, not hops, and leaves out the host itself. With 2 such hosts the plan is refused,
  // or with `force` returned with jump_users 2; forwards are reported but never refuse.
  plan.reply.jump_users = static_cast<std::uint64_t>(std::ranges::count_if(
      data.hosts, [&](const hosts::Host& h) { return h.id != host.id && jumps_through(h, host.id); }));
  if (plan.reply.jump_users > 0 && !force) {
    const std::string count = std::to_string(plan.reply.jump_users);
    const std::string key = i18n::plural_key("cli.host.in_use", plan.reply.jump_users);
    return std::unexpected(
        CliError{CliErrorCode::HostInUse,
                 i18n::localize(key, {{"name", host.name}, {"id", host.public_id}, {"count", count}}).toStdString()});
  }
  return plan;
}

std::expected<CredentialDeletion, CliError> plan_credential_deletion(const hosts::HostData& data,
                                                                     std::string_view requested) {
  const std::string_view wanted = base::trim_unicode_white(requested);
  for (const auto& credential : data.credentials)
    if (credential.keychain_id == wanted)
      return CredentialDeletion{credential.id, build_cli_credential(data, credential)};
  return std::unexpected(credential_not_found_error(requested));
}

std::vector<CliHostSummary> released_summaries(const hosts::HostData& data, const std::vector<hosts::Id>& ids) {
  std::vector<CliHostSummary> out;
  // An id given twice gives two summaries.
  for (hosts::Id id : ids)
    if (const hosts::Host* host = data.find_any_host(id)) out.push_back(build_cli_host_summary(data, *host));
  return out;
}

}  // namespace korvane::cli
