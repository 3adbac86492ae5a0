/*
 * Works out which keychain entries a host or credential owns and queues deletes for those no
 * longer needed. host_secret_keys is the single source of ownership: the release check runs it for
 * the old host, the new one and the other hosts, and compares the ids. Changes here only append
 * jobs to data.secret_jobs. take_secret_jobs empties that queue, and run_secret_job then carries
 * out one job against the store without touching HostData.
 */
#include "hosts/secrets/host_secrets.h"

#include <algorithm>

#include "hosts/target/connection_target.h"

namespace korvane::hosts {
namespace {

bool owns_password(const HostData& data, const Host& host) {
  if (host.no_password) return false;
  // A reference to a credential that no longer exists counts as none, so the host's own password
  // entry is still its own.
  return !host.credential_id || !data.find_credential(*host.credential_id) || host.is_serial();
}

// Skips the host by id, so the answer is the same whether or not data still contains it. Temporary
// hosts are searched too.
bool used_by_another_host(const HostData& data, Id except, const keychain::SecretId& id) {
  for (const auto* list : {&data.hosts, &data.temporary_hosts})
    for (const auto& h : *list) {
      if (h.id == except) continue;
      auto keys = host_secret_keys(data, h);
      if (std::find(keys.begin(), keys.end(), id) != keys.end()) return true;
    }
  return false;
}

void queue_delete(HostData& data, keychain::SecretId id) {
  // Only a queued delete counts as a duplicate; a queued write of the same id does not stop the
  // delete from being added.
  auto same = [&](const SecretJob& j) { return !j.value && j.id == id; };
  if (std::none_of(data.secret_jobs.begin(), data.secret_jobs.end(), same))
    data.secret_jobs.push_back(SecretJob{std::move(id), std::nullopt});
}

}  // namespace

std::vector<keychain::SecretId> host_secret_keys(const HostData& data, const Host& host) {
  std::vector<keychain::SecretId> out;
  // A serial line has no login of its own here, so even a leftover one-time-code setting yields no
  // key.
  if (host.is_serial()) return out;
  if (owns_password(data, host))
    out.push_back(data.is_temporary_host(host.id)
                      ? keychain::SecretId::temporary(static_cast<std::uint64_t>(host.id))
                      : keychain::SecretId::password(host.username, host.address, host.port));
  if (const auto* proxy = std::get_if<RouteProxy>(&host.route); proxy && proxy->username)
    out.push_back(keychain::SecretId::proxy(*proxy->username, proxy->host, proxy->port));
  if (host.is_ssh() && host.one_time_code.on) out.push_back(keychain::SecretId::totp(host.public_id));
  for (auto& rule : login_rule_secret_keys(host)) out.push_back(std::move(rule));
  return out;
}

// Moving a host from port 22 to 2222 gives a new password key. The old one is missing from kept
// and is deleted unless another host has the same user, address and port 22. Keys are computed
// against data as it stands at the call, including its credentials.
void queue_released_host_secrets(HostData& data, const Host& before, const Host* after) {
  const auto kept = after ? host_secret_keys(data, *after) : std::vector<keychain::SecretId>{};
  for (const auto& id : host_secret_keys(data, before)) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    // Hosts of the same user and address share one saved password.
    if (used_by_another_host(data, before.id, id)) continue;
    queue_delete(data, id);
  }
}

void queue_credential_secret_deletes(HostData& data, const Credential& credential) {
  queue_delete(data, keychain::SecretId::credential(credential.keychain_id));
  if (!credential.key_path) return;
  for (const auto& other : data.credentials)
    if (other.id != credential.id && other.key_path == credential.key_path) return;
  queue_delete(data, keychain::SecretId::passphrase(*credential.key_path));
}

std::vector<PendingMark> passphrase_keys_of_path(const HostData& data, std::string_view key_path) {
  std::vector<PendingMark> out;
  for (const auto& c : data.credentials)
    if (c.key_path && *c.key_path == key_path)
      out.push_back(PendingMark{RecordKind{"secret.passphrase"}, c.keychain_id});
  return out;
}

std::vector<SecretJob> take_secret_jobs(HostData& data) {
  // Leaves an empty queue behind, so no job is handed out twice.
  return std::exchange(data.secret_jobs, {});
}

// A proxy job without a value gives "host.store.secret.proxy_delete", with a value
// "host.store.secret.proxy_write". The two kinds that return early have one key for both
// directions.
std::string secret_job_message_key(const SecretJob& job) {
  using K = keychain::SecretId::Kind;
  const char* what = "password";
  switch (job.id.kind) {
    case K::Password:
    case K::SyncLogin: what = "password"; break;
    case K::Passphrase: what = "passphrase"; break;
    case K::Credential: what = "credential"; break;
    case K::Proxy: what = "proxy"; break;
    case K::Totp: what = "totp"; break;
    case K::LoginRule: what = "login_rule"; break;
    case K::AiKey: what = "ai_key"; break;
    case K::Temporary: return "host.store.secret.temporary";
    case K::SyncKeyring: return "host.store.secret.sync_keyring";
  }
  return std::string("host.store.secret.") + what + (job.value ? "_write" : "_delete");
}

std::optional<SecretJobFailure> run_secret_job(keychain::CredentialStore& store, const SecretJob& job) {
  // A job with a value writes it, even if the text is empty; a job without one deletes the entry.
  auto done = job.value ? store.store(job.id, *job.value) : store.forget(job.id);
  if (done) return std::nullopt;
  return SecretJobFailure{secret_job_message_key(job), done.error()};
}

}  // namespace korvane::hosts
