#pragma once

// The checks of a host change asked for from the command, over the hosts data as it is on
// the UI thread. They only read: the plan they give is what the save then makes.

#include <expected>
#include <optional>
#include <variant>

#include "cli/fields.h"
#include "cli/reply.h"
#include "hosts/data/companion_saves.h"
#include "hosts/data/host_data.h"
#include "hosts/model/host_drafts.h"

namespace korvane::cli {

// The secret saved under `from` now belongs under the plan's key; it is read before the
// save removes the entry that no longer applies.
struct MoveSecret {
  keychain::SecretId from;
};
using PasswordChange = std::variant<hosts::KeepSecret, base::SecretString, hosts::ClearSecret, MoveSecret>;
struct PasswordPlan {
  keychain::SecretId id;
  PasswordChange change;
};

struct HostChangePlan {
  hosts::HostInput draft;  // checked
  hosts::GroupTarget group;
  std::optional<PasswordPlan> password;
  std::optional<PasswordPlan> proxy_password;
};

// A refusal: an error as it stands, or a problem of the draft, whose text is the host
// form's.
using HostChangeError = std::variant<CliError, hosts::HostDraftError>;

std::expected<HostChangePlan, HostChangeError> validate_cli_host(const hosts::HostData& data, hosts::SaveMode mode,
                                                                 hosts::Id key, HostFields fields);

// A "/"-separated group path as the target to put a host in.
std::expected<hosts::GroupTarget, CliError> resolve_cli_group(const hosts::HostData& data, std::string_view path);

// The jump chain of host IDs, each a saved SSH host other than the one being updated.
std::expected<std::vector<std::optional<hosts::Id>>, HostChangeError> check_cli_jump_hosts(
    const std::vector<std::optional<std::string>>& items, hosts::SaveMode mode, hosts::Id key,
    const hosts::HostData& data);

}  // namespace korvane::cli
