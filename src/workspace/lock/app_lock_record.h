#pragma once

// The app lock's record in the system keychain: {"version":1,"verifier":"$argon2id$..."}.
// Only a verifier of the password is kept (Argon2id, salted), never the password; checking
// a password against it takes constant time in the password's bytes.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace korvane::workspace {

struct AppLockRecord {
  // None: the lock is off.
  std::optional<std::string> verifier;
  bool enabled() const { return verifier.has_value(); }
};

enum class AppLockRecordError { Damaged, UnknownVersion, OutOfMemory };

// An empty or missing entry is a lock that is off.
std::expected<AppLockRecord, AppLockRecordError> parse_app_lock_record(std::string_view text);
base::SecretString write_app_lock_record(const AppLockRecord& record);

// A new verifier for `password` (a fresh salt each time); slow on purpose.
std::expected<std::string, AppLockRecordError> make_app_lock_verifier(const base::SecretString& password);
bool verify_app_lock_password(const AppLockRecord& record, const base::SecretString& password);

}  // namespace korvane::workspace
