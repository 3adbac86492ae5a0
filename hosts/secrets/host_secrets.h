#pragma once

// Which saved secrets belong to hosts and credentials, and the jobs that change them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/secrets/secret_job.h"
#include "keychain/credential_store.h"

namespace korvane::hosts {

// The secrets a host owns itself: its own password (a temporary host's lives in memory),
// its proxy's password, its one-time-code seed and its hidden login rules.
std::vector<keychain::SecretId> host_secret_keys(const HostData& data, const Host& host);

// Queues deletes for the secrets `before` owned that `after` (none: the host is gone)
// no longer owns and no other host of the data still uses.
void queue_released_host_secrets(HostData& data, const Host& before, const Host* after);

// Queues the delete of a credential's own entries: its password, and its key's
// passphrase when no other credential names that key file.
void queue_credential_secret_deletes(HostData& data, const Credential& credential);

// The sync keys ("secret.passphrase", keychain id) of the credentials that name this
// key file, in list order.
std::vector<PendingMark> passphrase_keys_of_path(const HostData& data, std::string_view key_path);

// Hands the queued jobs to the caller, which runs them off the UI thread.
std::vector<SecretJob> take_secret_jobs(HostData& data);

// A job that failed: the message key ("host.store.secret.password_delete", ...) and the
// store's text for %{error}.
struct SecretJobFailure {
  std::string message_key;
  std::string error;
  bool operator==(const SecretJobFailure&) const = default;
};
std::string secret_job_message_key(const SecretJob& job);
std::optional<SecretJobFailure> run_secret_job(keychain::CredentialStore& store, const SecretJob& job);

}  // namespace korvane::hosts
