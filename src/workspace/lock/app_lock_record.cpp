#include "workspace/lock/app_lock_record.h"

#include <sodium.h>

#include "app/startup/strict_json.h"

namespace korvane::workspace {
namespace {

constexpr std::uint64_t kRecordVersion = 1;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<AppLockRecord, AppLockRecordError> parse_app_lock_record(std::string_view text) {
  if (text.empty()) return AppLockRecord{};
  auto json = startup::parse_json_strict(text);
  if (!json || !json->is_object()) return std::unexpected(AppLockRecordError::Damaged);
  const auto version = json->find("version");
  if (version == json->end() || !version->is_number_unsigned()) return std::unexpected(AppLockRecordError::Damaged);
  if (version->get<std::uint64_t>() != kRecordVersion) return std::unexpected(AppLockRecordError::UnknownVersion);
  AppLockRecord record;
  if (const auto verifier = json->find("verifier"); verifier != json->end() && !verifier->is_null()) {
    if (!verifier->is_string()) return std::unexpected(AppLockRecordError::Damaged);
    std::string value = verifier->get<std::string>();
    // A verifier of another kind would never match: the lock could not be opened at all.
    if (value.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0 || value.size() >= crypto_pwhash_STRBYTES)
      return std::unexpected(AppLockRecordError::Damaged);
    record.verifier = std::move(value);
  }
  return record;
}

base::SecretString write_app_lock_record(const AppLockRecord& record) {
  startup::Json json;
  json["version"] = kRecordVersion;
  if (record.verifier) json["verifier"] = *record.verifier;
  return base::SecretString(json.dump());
}

std::expected<std::string, AppLockRecordError> make_app_lock_verifier(const base::SecretString& password) {
  if (!sodium_ready()) return std::unexpected(AppLockRecordError::OutOfMemory);
  char out[crypto_pwhash_STRBYTES] = {};
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::unexpected(AppLockRecordError::OutOfMemory);
  return std::string(out);
}

bool verify_app_lock_password(const AppLockRecord& record, const base::SecretString& password) {
  if (!record.verifier || !sodium_ready()) return false;
  return crypto_pwhash_str_verify(record.verifier->c_str(), password.data(), password.size()) == 0;
}

}  // namespace korvane::workspace
