/*
 * Reads the app lock's stored JSON text into a record, writes a record back as text, and makes and
 * checks the Argon2id verifier it carries. Reading goes from strict JSON to the version, then to
 * the current form under "state" or to the older first form, and a mismatch on the way ends in an
 * error, not in a record that is off. Writing knows the current form only. Making and checking a
 * verifier both go through `derive`, so a password matches only while its salt and cost settings
 * are the same both times.
 */
#include "workspace/lock/app_lock_record.h"

#include <sodium.h>

#include <algorithm>
#include <initializer_list>

#include "app/startup/strict_json.h"

namespace korvane::workspace {
namespace {

using startup::Json;

constexpr std::uint64_t kRecordVersion = 1;
// The record stores no pass count or memory size, so this number stands for them: changing
// `kPasses` or `kMemory` under the same version would make stored hashes stop matching.
constexpr std::uint8_t kVerifierVersion = 1;

// Argon2id, 3 passes over 64 MiB, one lane (libsodium's Argon2id runs one lane).
constexpr unsigned long long kPasses = 3;
constexpr std::size_t kMemory = std::size_t(64) * 1024 * 1024;

// `sodium_init` gives 0 the first time and 1 when already set up, so only a negative result is a
// failure. The static keeps the first answer for the whole process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Equal size plus every key present rules out extra keys, provided `keys` has no duplicates.
// `read_state` relies on this before indexing a const object, where a missing key is undefined
// behaviour.
bool has_exactly(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  return std::ranges::all_of(keys, [&](std::string_view key) { return object.contains(key); });
}

// Floats such as 3.0 are refused, and an unsigned value too large for int64 turns negative and
// fails the range check.
std::optional<std::uint8_t> byte_of(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (n < 0 || n > 255) return std::nullopt;
  return static_cast<std::uint8_t>(n);
}

// `out` may be partly filled when this returns false, so the caller has to drop it.
template <std::size_t N>
bool read_bytes(const Json& value, std::array<std::uint8_t, N>& out) {
  if (!value.is_array() || value.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const auto b = byte_of(value[i]);
    if (!b) return false;
    out[i] = *b;
  }
  return true;
}

// {"version":1,"verifier":"$argon2id$..."}, or without a verifier (or null): the lock off.
std::expected<AppLockRecord, AppLockRecordError> read_first_form(const Json& json) {
  AppLockRecord record;
  record.outdated = true;
  if (const auto verifier = json.find("verifier"); verifier != json.end() && !verifier->is_null()) {
    if (!verifier->is_string()) return std::unexpected(AppLockRecordError::Damaged);
    // `crypto_pwhash_STRBYTES` counts the terminating zero, so a valid string is always shorter
    // than that.
    std::string value = verifier->get<std::string>();
    // A verifier of another kind would never match: the lock could not be opened at all.
    if (value.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0 || value.size() >= crypto_pwhash_STRBYTES)
      return std::unexpected(AppLockRecordError::Damaged);
    record.first_form = std::move(value);
  }
  return record;
}

std::expected<AppLockRecord, AppLockRecordError> read_state(const Json& state) {
  AppLockRecord record;
  if (state.is_string()) {
    if (state.get_ref<const std::string&>() != "disabled") return std::unexpected(AppLockRecordError::Damaged);
    return record;
  }
  if (!has_exactly(state, {"enabled"})) return std::unexpected(AppLockRecordError::Damaged);
  const Json& enabled = state["enabled"];
  if (!has_exactly(enabled, {"verifier"})) return std::unexpected(AppLockRecordError::Damaged);
  const Json& verifier = enabled["verifier"];
  if (!has_exactly(verifier, {"version", "salt", "hash"})) return std::unexpected(AppLockRecordError::Damaged);
  AppLockVerifier read;
  const auto version = byte_of(verifier["version"]);
  if (!version || !read_bytes(verifier["salt"], read.salt) || !read_bytes(verifier["hash"], read.hash))
    return std::unexpected(AppLockRecordError::Damaged);
  // Checked after salt and hash, so an unknown version is reported only when the rest has the
  // expected shape.
  if (*version != kVerifierVersion) return std::unexpected(AppLockRecordError::UnknownVerifierVersion);
  read.version = *version;
  record.verifier = read;
  return record;
}

// Writes the digits straight into the secret buffer without leading zeros: 205 gives 2, 0, 5,
// while 7 gives only its last digit.
template <std::size_t N>
void append_bytes(base::SecretString& out, const std::array<std::uint8_t, N>& bytes) {
  out.push_back('[');
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out.push_back(',');
    const unsigned b = bytes[i];
    if (b >= 100) out.push_back(static_cast<char>('0' + b / 100));
    if (b >= 10) out.push_back(static_cast<char>('0' + b / 10 % 10));
    out.push_back(static_cast<char>('0' + b % 10));
  }
  out.push_back(']');
}

// Argon2id of the password's bytes as typed over `salt`; false when it could not run
// (its 64 MiB were not to be had).
bool derive(const base::SecretString& password, const std::array<std::uint8_t, 16>& salt,
            std::array<std::uint8_t, 32>& out) {
  if (!sodium_ready()) return false;
  return crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt.data(), kPasses, kMemory,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

std::expected<AppLockRecord, AppLockRecordError> parse_app_lock_record(std::string_view text) {
  if (text.empty()) return AppLockRecord{};
  auto json = startup::parse_json_strict(text);
  if (!json || !json->is_object()) return std::unexpected(AppLockRecordError::Damaged);
  const auto version = json->find("version");
  // With the version held to 0–255, the unsigned read below cannot wrap: 300 is Damaged, 2 is
  // UnknownVersion.
  if (version == json->end() || !byte_of(*version)) return std::unexpected(AppLockRecordError::Damaged);
  if (version->get<std::uint64_t>() != kRecordVersion) return std::unexpected(AppLockRecordError::UnknownVersion);
  // Both forms carry version 1, so the presence of "state" is what tells them apart.
  if (!json->contains("state")) {
    // Only the first form's own keys: anything else is a damaged record, never a lock off.
    if (!has_exactly(*json, {"version"}) && !has_exactly(*json, {"version", "verifier"}))
      return std::unexpected(AppLockRecordError::Damaged);
    return read_first_form(*json);
  }
  if (!has_exactly(*json, {"version", "state"})) return std::unexpected(AppLockRecordError::Damaged);
  return read_state((*json)["state"]);
}

// The two versions are spelled out in the text and must change together with `kRecordVersion` and
// `kVerifierVersion`, or the parser refuses what is written here.
base::SecretString write_app_lock_record(const AppLockRecord& record) {
  base::SecretString out;
  out.reserve(128);
  out.append(R"({"version":1,"state":)");
  if (!record.verifier) {
    out.append(R"("disabled"})");
    return out;
  }
  out.append(R"({"enabled":{"verifier":{"version":1,"salt":)");
  append_bytes(out, record.verifier->salt);
  out.append(R"(,"hash":)");
  append_bytes(out, record.verifier->hash);
  out.append("}}}}");
  return out;
}

std::expected<AppLockVerifier, AppLockRecordError> make_app_lock_verifier(const base::SecretString& password) {
  if (!sodium_ready()) return std::unexpected(AppLockRecordError::OutOfMemory);
  AppLockVerifier verifier;
  // A fresh salt each time gives the same password a different hash in each verifier.
  randombytes_buf(verifier.salt.data(), verifier.salt.size());
  if (!derive(password, verifier.salt, verifier.hash)) {
    sodium_memzero(verifier.hash.data(), verifier.hash.size());
    return std::unexpected(AppLockRecordError::OutOfMemory);
  }
  return verifier;
}

// False also covers a record without a verifier, an unknown verifier version and a hash that could
// not run, so it does not prove the password wrong.
bool verify_app_lock_password(const AppLockRecord& record, const base::SecretString& password) {
  if (!sodium_ready()) return false;
  // The first form's string holds its own salt and cost, so libsodium checks it without `derive`.
  if (record.first_form && !record.verifier)
    return crypto_pwhash_str_verify(record.first_form->c_str(), password.data(), password.size()) == 0;
  if (!record.verifier || record.verifier->version != kVerifierVersion) return false;
  std::array<std::uint8_t, 32> derived{};
  const bool ran = derive(password, record.verifier->salt, derived);
  // All 32 bytes are compared before the outcome is looked at.
  const bool same = ran && sodium_memcmp(derived.data(), record.verifier->hash.data(), derived.size()) == 0;
  sodium_memzero(derived.data(), derived.size());
  return same;
}

}  // namespace korvane::workspace
