/*
 * Maps a keychain entry to the sync records it stands for and marks each of them as edited once
 * the store job has succeeded. Password and proxy entries share one id scheme, derived from user,
 * host and port, and are told apart by record kind alone. A passphrase is looked up by path in the
 * host data.
 */
#include "hosts/data/sync_marks.h"

#include "hosts/data/store_ops.h"
#include "hosts/secrets/host_secrets.h"
#include "sync/hex.h"
#include "sync/record_data.h"

namespace korvane::hosts {

namespace {

std::vector<PendingMark> marks_of(const HostData& d, const keychain::SecretId& entry) {
  using Kind = keychain::SecretId::Kind;
  auto one = [](std::string_view kind, std::string id) {
    return std::vector<PendingMark>{{RecordKind{std::string(kind)}, std::move(id)}};
  };
  switch (entry.kind) {
    case Kind::Password: return one("secret.password", sync::derive_id(entry.user, entry.host, entry.port));
    case Kind::Proxy: return one("secret.proxy", sync::derive_id(entry.user, entry.host, entry.port));
    case Kind::Passphrase: return passphrase_keys_of_path(d, entry.name);
    case Kind::Credential: return one("secret.credential", entry.name);
    case Kind::Totp: return one("secret.totp", entry.name);
    case Kind::LoginRule: return one("secret.login_rule", sync::format_record_ref(entry.owner, entry.rule));
    case Kind::AiKey: return one("secret.ai_key", entry.name);
    // These kinds yield no marks, yet a successful job on one still reaches queue_change.
    case Kind::Temporary:
    case Kind::SyncKeyring:
    case Kind::SyncLogin: break;
  }
  return {};
}

}  // namespace

void record_secret_outcome(HostData& d, const keychain::SecretId& entry, bool succeeded) {
  if (!succeeded) return;  // nothing changed on this computer
  for (const auto& mark : marks_of(d, entry)) mark_sync_edit(d, mark.kind, mark.id);
  queue_change(d);
}

}  // namespace korvane::hosts
