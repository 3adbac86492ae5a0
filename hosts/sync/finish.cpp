/*
 * Carries out the secret changes that a round brought and then seals this computer's snapshot. The
 * three helpers share one SecretsReport: finished keys go to its stored list and failures to its
 * notices, so an item that fails does not keep the next from being tried. Secret values are
 * cleared from the job as soon as they have been used.
 */
#include "hosts/sync/finish.h"

#include <system_error>

#include "hosts/kept_keys/key_files.h"

namespace korvane::hosts::sync_worker {

namespace {

using keychain::SecretId;

using Reason = SyncSecretNotSavedNotice::Reason;

SyncSecretNotSavedNotice store_failure(const Secrets& secrets, const std::string& text) {
  // Availability is asked only after a failure, and then replaces the store's own text with a
  // reason of its own.
  if (!secrets.available()) return {{}, Reason::KeychainUnavailable};
  return {text, Reason::Failed};
}

SyncSecretNotSavedNotice failed(std::string text) {
  return {std::move(text), Reason::Failed};
}

void store_secret_writes(std::vector<SecretWrite>& writes, Secrets& secrets, SecretsReport& report) {
  for (auto& write : writes) {
    // A write without a value is a deletion; it too is reported under stored when it succeeds.
    auto done = write.value ? secrets.store(write.entry, *write.value) : secrets.forget(write.entry);
    if (write.value) write.value->clear();
    if (done) {
      report.stored.push_back(write.key);
    } else {
      report.notices.push_back(store_failure(secrets, done.error()));
    }
  }
}

void write_key_files(std::vector<KeyFileWrite>& writes, Secrets& secrets,
                     const std::optional<std::filesystem::path>& keys_folder, SecretsReport& report) {
  for (auto& write : writes) {
    if (!keys_folder) {
      report.notices.push_back({{}, Reason::NoKeyFolder});
    } else {
      const keys::SecretBytes bytes(write.key_text.view().begin(), write.key_text.view().end());
      std::optional<std::filesystem::path> existing;
      // With a path to overwrite, the key replaces that file; otherwise the writer gets only the
      // folder.
      if (write.overwrite) existing = *write.overwrite;
      auto path = kept_keys::write_key_file_atomically(*keys_folder, existing, bytes);
      if (!path) {
        report.notices.push_back(failed(path.error().message));
      } else {
        report.stored.push_back({sync::RecordKind{"secret.private_key"}, write.keychain_id});
        if (write.passphrase) {
          // The passphrase entry is named after the final path, so it can be stored only once the
          // file is written.
          if (auto stored = secrets.store(SecretId::passphrase(path->string()), *write.passphrase)) {
            report.stored.push_back({sync::RecordKind{"secret.passphrase"}, write.keychain_id});
          } else {
            report.notices.push_back(store_failure(secrets, stored.error()));
          }
        }
        // Reported even when the passphrase could not be stored, because the key file itself is in
        // place.
        report.key_paths.emplace_back(write.keychain_id, path->string());
      }
    }
    // Reached on every branch, so a missing folder or failed write does not leave the key text
    // behind.
    write.key_text.clear();
    if (write.passphrase) write.passphrase->clear();
  }
}

void remove_key_files(const std::vector<KeyFileRemoval>& removals, Secrets& secrets, SecretsReport& report) {
  for (const auto& removal : removals) {
    std::error_code error;
    std::filesystem::remove(removal.path, error);
    // A file that is already missing counts as removed, so repeating a removal succeeds.
    const bool gone = !error || error == std::errc::no_such_file_or_directory;
    if (!gone) report.notices.push_back(failed(error.message()));
    auto forgotten = secrets.forget(SecretId::passphrase(removal.path));
    if (!forgotten) report.notices.push_back(store_failure(secrets, forgotten.error()));
    // The passphrase is forgotten even if the file stays, but the key counts as done only when
    // both are gone.
    if (gone && forgotten) report.stored.push_back(removal.key);
  }
}

}  // namespace

SecretsReport store_synced_secrets(SyncApplied applied, Secrets& secrets,
                                   const std::optional<std::filesystem::path>& keys_folder) {
  SecretsReport report;
  store_secret_writes(applied.secret_writes, secrets, report);
  write_key_files(applied.key_file_writes, secrets, keys_folder, report);
  remove_key_files(applied.key_file_removals, secrets, report);
  return report;
}

Finished finish_sync_round(FinishJob job, const sync::SystemSource& system) {
  // Secrets are stored before sealing starts. The empty second member only holds the place until
  // the seal result is assigned.
  Finished out{store_synced_secrets(std::move(job.applied), *job.secrets, job.keys_folder), {}};
  out.seal = sync::seal_snapshot(*job.store, job.key_ring, job.device, std::move(job.state), system);
  return out;
}

}  // namespace korvane::hosts::sync_worker
