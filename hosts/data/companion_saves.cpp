/*
 * Saves hosts and credentials for the command-line companion through change_all_or_nothing, then
 * turns the requested secret changes into jobs for the caller. The jobs are built only once the
 * save has held, so a refused save returns none. For a credential the key file comes first:
 * keep_key writes or copies it before the record is saved, and a refusal by the database hands the
 * new file to delete_orphaned_kept_key.
 */
#include "hosts/data/companion_saves.h"

#include <utility>

#include "base/try.h"
#include "hosts/data/all_or_nothing.h"
#include "hosts/data/store_support.h"

namespace korvane::hosts {

namespace {

// A value becomes a job that stores it, ClearSecret a job without a value, and KeepSecret no job
// at all.
void add_job(std::vector<SecretJob>& jobs, const keychain::SecretId& id, const SecretChange& change) {
  if (const auto* value = std::get_if<base::SecretString>(&change))
    jobs.push_back(SecretJob{id, *value});
  else if (std::holds_alternative<ClearSecret>(change))
    jobs.push_back(SecretJob{id, std::nullopt});
}

// The key path the credential keeps: unchanged, a new kept file, or the failure.
std::expected<std::optional<std::string>, CliCredentialFailure> keep_key(const HostData& data,
                                                                         std::optional<Id> editing,
                                                                         const CliCredentialChange& change) {
  if (change.draft.kind != CredentialKind::Key) return std::optional<std::string>{};
  // A pasted key wins over a chosen file when the change carries both.
  if (change.pasted_key) {
    auto written = kept_keys::write_kept_key(data, editing, *change.pasted_key);
    if (!written) return std::unexpected(CliCredentialFailure{CliCredentialProblem::KeyNotSaved, written.error()});
    return std::optional<std::string>(*written);
  }
  if (!change.draft.key_path) return std::optional<std::string>{};
  auto copied = kept_keys::copy_key_into_keys(data, editing, *change.draft.key_path);
  if (!copied) return std::unexpected(CliCredentialFailure{CliCredentialProblem::KeyNotCopied, copied.error()});
  if (const auto* path = std::get_if<std::string>(&*copied)) return std::optional<std::string>(*path);
  // The copy succeeded without giving a path, so the caller leaves the draft's own key_path as it
  // is.
  return std::optional<std::string>{};
}

}  // namespace

CliSave save_cli_host(HostData& data, CliHostChange change, SaveMode mode, Id id) {
  CliSave out;
  auto saved = change_all_or_nothing(data, [&] {
    // Done inside the change, so that a refused host takes its newly made groups with it.
    change.draft.group_id = create_group_chain(data, change.group);
    if (mode == SaveMode::Create)
      out.id = add_host(data, std::move(change.draft));
    else if (save_host(data, id, std::move(change.draft)))
      out.id = id;
  });
  out.notices = std::move(saved.notices);
  // Refused: the host is not kept, and neither is a secret queued for it.
  if (!saved.saved) {
    out.id.reset();
    out.refused = true;
  }
  // Also empty without a refusal when the host was not saved, for instance because its id is gone;
  // no secret may change then.
  if (!out.id) return out;
  if (change.password) add_job(out.jobs, change.password->id, change.password->change);
  if (change.proxy_password) add_job(out.jobs, change.proxy_password->id, change.proxy_password->change);
  return out;
}

std::expected<CliSave, CliCredentialFailure> save_cli_credential(HostData& data, SaveMode mode, Id id,
                                                                 CliCredentialChange change) {
  const std::optional<Id> editing = mode == SaveMode::Update ? std::optional<Id>(id) : std::nullopt;
  // Checked before a key file is written, so that a vanished credential leaves no file behind.
  if (editing && !data.find_credential(id))
    return std::unexpected(CliCredentialFailure{CliCredentialProblem::GoneAfterSave, std::nullopt});
  // A key that cannot be kept ends the save here, before the store is touched.
  KORVANE_TRY(kept, keep_key(data, editing, change));
  if (kept) change.draft.key_path = *kept;
  CliSave out;
  auto change_saved = change_all_or_nothing(data, [&] {
    if (mode == SaveMode::Create)
      out.id = add_credential(data, change.draft);
    else if (update_credential_record(data, id, change.draft))
      out.id = id;
  });
  out.notices = std::move(change_saved.notices);
  if (!change_saved.saved) {
    // A new key file kept for a credential that is not saved would be left behind.
    if (kept) kept_keys::delete_orphaned_kept_key(data, *kept);
    out.id.reset();
    out.refused = true;
    return out;
  }
  // Looked up after the change, because the jobs need the keychain id and key path of the record
  // as stored.
  const Credential* saved = out.id ? data.find_credential(*out.id) : nullptr;
  if (!saved) return std::unexpected(CliCredentialFailure{CliCredentialProblem::GoneAfterSave, std::nullopt});
  add_job(out.jobs, keychain::SecretId::credential(saved->keychain_id), change.password);
  // Filed under the path of the kept file, which can differ from the one the user chose.
  if (saved->key_path) add_job(out.jobs, keychain::SecretId::passphrase(*saved->key_path), change.passphrase);
  return out;
}

}  // namespace korvane::hosts
