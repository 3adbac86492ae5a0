#pragma once

// The app lock's record in the system keychain, compact JSON with its keys in this order:
//   {"version":1,"state":"disabled"}
//   {"version":1,"state":{"enabled":{"verifier":{"version":1,"salt":[16 bytes],"hash":[32 bytes]}}}}
// Only a verifier of the password is kept (Argon2id, t=3, m=64 MiB, p=1, over a fresh
// salt), never the password; checking a password compares all 32 bytes in constant time.
// The first form, {"version":1,"verifier":"$argon2id$..."}, is still read; a record in it
// is rewritten once the password is known.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace korvane::workspace {

struct AppLockVerifier {
  std::uint8_t version = 1;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 32> hash{};
  bool operator==(const AppLockVerifier&) const = default;
};

struct AppLockRecord {
  // None (and no first-form verifier): the lock is off.
  std::optional<AppLockVerifier> verifier;
  // A verifier text of the first form, checked as it was made.
  std::optional<std::string> first_form;
  // Read in the first form: the next write puts it in the current one.
  bool outdated = false;
  bool enabled() const { return verifier.has_value() || first_form.has_value(); }
};

// UnknownVersion: the record's own version; UnknownVerifierVersion: its verifier's.
enum class AppLockRecordError { Damaged, UnknownVersion, UnknownVerifierVersion, OutOfMemory };

// An empty or missing entry is a lock that is off. Reading is strict: each object has
// exactly its own keys, each number is a byte, the arrays have their lengths.
std::expected<AppLockRecord, AppLockRecordError> parse_app_lock_record(std::string_view text);
// Always the current form (a first-form verifier cannot be written in it: such a record
// is written as it reads only once its password gave a new verifier).
base::SecretString write_app_lock_record(const AppLockRecord& record);

// A new verifier for `password` (a fresh salt each time); slow on purpose.
std::expected<AppLockVerifier, AppLockRecordError> make_app_lock_verifier(const base::SecretString& password);
bool verify_app_lock_password(const AppLockRecord& record, const base::SecretString& password);

}  // namespace korvane::workspace
