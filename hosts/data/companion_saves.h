#pragma once

// Saves as the command-line companion asks for them: notices come back to the caller,
// and the secret changes come back as jobs for the caller to run off the UI thread.

#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "hosts/data/group_paths.h"
#include "hosts/data/host_data.h"
#include "hosts/data/store_ops.h"
#include "hosts/kept_keys/key_files.h"
#include "hosts/secrets/secret_job.h"

namespace korvane::hosts {

enum class SaveMode : std::uint8_t { Create, Update };

struct KeepSecret {};
struct ClearSecret {};
// Leave the saved secret as it is, replace it with a value, or delete it.
using SecretChange = std::variant<KeepSecret, base::SecretString, ClearSecret>;

struct SecretPlan {
  keychain::SecretId id;
  SecretChange change;
};

struct CliHostChange {
  HostInput draft;  // already checked
  GroupTarget group;
  std::optional<SecretPlan> password;        // the host's own password
  std::optional<SecretPlan> proxy_password;  // only for a proxy with a user
};

struct CliSave {
  std::optional<Id> id;  // none when the host or credential could not be saved
  bool refused = false;  // the database refused it: nothing of it is kept, `notices` say why
  std::vector<DataEvent> notices;
  std::vector<SecretJob> jobs;  // in the order to run them
};

// Creates the draft's missing groups, then adds the host or changes the one with `id`.
CliSave save_cli_host(HostData& data, CliHostChange change, SaveMode mode, Id id);

struct CliCredentialChange {
  CredentialDraft draft;  // already normalised
  std::optional<keys::SecretBytes> pasted_key;
  SecretChange password;
  SecretChange passphrase;
};

enum class CliCredentialProblem : std::uint8_t { KeyNotCopied, KeyNotSaved, GoneAfterSave };
struct CliCredentialFailure {
  CliCredentialProblem problem = CliCredentialProblem::GoneAfterSave;
  std::optional<kept_keys::KeyFileError> error;  // for the two key problems
};

// Keeps the key file in the keys folder first (a pasted key is written there, a chosen
// file copied there); a key that cannot be kept saves nothing.
std::expected<CliSave, CliCredentialFailure> save_cli_credential(HostData& data, SaveMode mode, Id id,
                                                                 CliCredentialChange change);

}  // namespace korvane::hosts
