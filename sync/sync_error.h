#pragma once

// The one error value of the sync library. The store cases come first (what a folder, a
// WebDAV server or an S3 bucket can answer), then the vault's, the state's, the merge's,
// the setup code's and the packing's. The case numbers are part of the contract: they are
// stored and compared.
//
// A reason text is a short English phrase, never translated; the user reads it inside the
// translated sentence that `sync_error_key` names.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvane::sync {

enum class SyncErrorCase : std::uint8_t {
  not_found = 0,
  changed = 1,
  too_large = 2,
  timeout = 3,
  unauthorized = 4,
  unavailable = 5,  // reason
  certificate = 6,  // certificate problem (reason for `other`)
  io = 7,           // reason
  vault_missing = 8,
  vault_exists = 9,
  vault_too_new = 10,  // format number
  bad_vault = 11,      // reason
  wrong_password = 12,
  needs_password = 13,
  vault_replaced = 14,
  state_unreadable = 15,  // reason
  mass_delete = 16,       // count, of
  read_only = 17,         // format number
  random = 18,
  bad_setup_code = 19,
  setup_code_too_new = 20,
  setup_code_wrong_password = 21,
  compression = 22,  // the snapshot could not be packed (zlib had no memory)
};

enum class CertificateProblem : std::uint8_t { untrusted = 0, name = 1, expired = 2, other = 3 };

struct SyncFormatError {
  SyncErrorCase code = SyncErrorCase::io;
  std::string reason;
  CertificateProblem certificate = CertificateProblem::other;
  std::uint64_t number = 0;  // the format number, or the count of a mass delete
  std::uint64_t of = 0;      // a mass delete's total

  static SyncFormatError plain(SyncErrorCase code) { return {code, {}, {}, 0, 0}; }
  static SyncFormatError with_reason(SyncErrorCase code, std::string reason) {
    return {code, std::move(reason), {}, 0, 0};
  }
  static SyncFormatError io(std::string reason) { return with_reason(SyncErrorCase::io, std::move(reason)); }
  static SyncFormatError bad_vault(std::string reason) {
    return with_reason(SyncErrorCase::bad_vault, std::move(reason));
  }
  static SyncFormatError unavailable(std::string reason) {
    return with_reason(SyncErrorCase::unavailable, std::move(reason));
  }
  static SyncFormatError bad_certificate(CertificateProblem problem, std::string reason = {}) {
    return {SyncErrorCase::certificate, std::move(reason), problem, 0, 0};
  }
  static SyncFormatError numbered(SyncErrorCase code, std::uint64_t number) { return {code, {}, {}, number, 0}; }
  static SyncFormatError mass_delete(std::uint64_t count, std::uint64_t of) {
    return {SyncErrorCase::mass_delete, {}, {}, count, of};
  }

  bool operator==(const SyncFormatError&) const = default;
};

// The case's name as the contract spells it ("not_found", "vault_too_new").
std::string_view sync_error_name(SyncErrorCase code);

// The catalog key the user reads the error through: under "sync.error.store." for the store
// cases (one key per certificate problem), "sync.error." for the rest, with ".one" or
// ".other" after a counted case.
std::string sync_error_key(const SyncFormatError& error);

}  // namespace korvane::sync
