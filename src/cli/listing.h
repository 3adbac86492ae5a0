#pragma once

// The server's own lists of the hosts and credentials, built from the hosts data on the
// UI thread and read by the request threads: a listing never waits on the UI. The
// records are the replies' (reply.h); an entry adds what a remote operation and the
// saved-secret look-up need.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/reply.h"
#include "hosts/data/host_data.h"
#include "keychain/secret_id.h"
#include "net/connect_plan.h"

namespace korvane::cli {

class CliBackend;

struct CliHostEntry {
  hosts::Host host;
  CliHostSummary summary;
  CliHost details;  // the saved flags still unknown
  std::optional<net::ConnectPlan> ssh_target;
  std::optional<keychain::SecretId> password_ref;
  std::optional<keychain::SecretId> proxy_password_ref;
};
// A deep copy: the target's jump hops are owned.
CliHostEntry copy_entry(const CliHostEntry& entry);

struct CliCredentialEntry {
  CliCredential credential;
  std::optional<keychain::SecretId> password_ref;
  std::optional<keychain::SecretId> passphrase_ref;
};

// Saved hosts in the data's order, then the temporary ones.
std::vector<CliHostEntry> build_cli_host_list(const hosts::HostData& data);
CliHostEntry build_cli_host_entry(const hosts::HostData& data, const hosts::Host& host);
CliCredentialEntry build_cli_credential_entry(const hosts::HostData& data, const hosts::Credential& credential);
std::vector<CliCredentialEntry> build_cli_credential_list(const hosts::HostData& data);

CliHostSummary build_cli_host_summary(const hosts::HostData& data, const hosts::Host& host);
CliHost build_cli_host(const hosts::HostData& data, const hosts::Host& host);
CliCredential build_cli_credential(const hosts::HostData& data, const hosts::Credential& credential);

// The list query: trimmed and lower-cased; empty or none matches everything.
bool host_entry_matches(const CliHostEntry& entry, const std::optional<std::string>& query);
bool credential_entry_matches(const CliCredentialEntry& entry, const std::optional<std::string>& query);

// The first entry whose ID equals the trimmed text, letter case counting.
const CliHostEntry* find_host_entry(const std::vector<CliHostEntry>& list, std::string_view id);
const CliCredentialEntry* find_credential_entry(const std::vector<CliCredentialEntry>& list, std::string_view id);

// The refusals of an unknown ID: the ID as the request gave it.
CliError host_not_found_error(std::string_view requested);
CliError credential_not_found_error(std::string_view requested);

// The saved flags from the keychain; a failed read counts as not saved.
void fill_host_saved_flags(CliHost& host, const CliHostEntry& entry, CliBackend& backend);
void fill_credential_saved_flags(CliCredential& credential, const CliCredentialEntry& entry, CliBackend& backend);

}  // namespace korvane::cli
