#pragma once

// The checks of a host change before the hosts store makes it, over the hosts data as it
// is on the UI thread.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "cli/reply.h"
#include "hosts/data/host_data.h"

namespace korvane::cli {

// A saved host by its trimmed ID: unknown IDs and temporary hosts are refused.
std::expected<const hosts::Host*, CliError> find_saved_host_by_id(const hosts::HostData& data,
                                                                  std::string_view requested);

struct HostDeletion {
  hosts::Id id = 0;
  reply::HostDeleted reply;  // the host as it was, and what its deletion touches
};

// What deleting the host would do. Other saved hosts that jump through it would be left
// with a deleted hop: without `force` that is refused as "host_in_use".
std::expected<HostDeletion, CliError> plan_host_deletion(const hosts::HostData& data, std::string_view requested,
                                                         bool force);

struct CredentialDeletion {
  hosts::Id id = 0;
  CliCredential credential;  // as it was
};
// The credential by its trimmed ID, letter case counting.
std::expected<CredentialDeletion, CliError> plan_credential_deletion(const hosts::HostData& data,
                                                                     std::string_view requested);

// The summaries of the released hosts, saved or temporary, in the order given; a host no
// longer there is left out.
std::vector<CliHostSummary> released_summaries(const hosts::HostData& data, const std::vector<hosts::Id>& ids);

}  // namespace korvane::cli
