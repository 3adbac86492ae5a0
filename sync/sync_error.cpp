/*
 * Maps error cases to their contract names and catalog keys through tables indexed by the enums'
 * numeric values, so the order of each table must follow its enum.
 */
#include "sync/sync_error.h"

#include <array>
#include <string_view>

namespace korvane::sync {

namespace {

constexpr std::array<std::string_view, 23> kNames = {
    "not_found",
    "changed",
    "too_large",
    "timeout",
    "unauthorized",
    "unavailable",
    "certificate",
    "io",
    "vault_missing",
    "vault_exists",
    "vault_too_new",
    "bad_vault",
    "wrong_password",
    "needs_password",
    "vault_replaced",
    "state_unreadable",
    "mass_delete",
    "read_only",
    "random",
    "bad_setup_code",
    "setup_code_too_new",
    "setup_code_wrong_password",
    "compression",
};

constexpr std::array<std::string_view, 4> kCertificateKeys = {"certificate_untrusted", "certificate_name",
                                                              "certificate_expired", "certificate_other"};

// Relies on the store cases being numbered first, 0 to 7 with io last. A store case numbered after
// io would lose the "store." prefix.
bool is_store_case(SyncErrorCase code) {
  return static_cast<int>(code) <= static_cast<int>(SyncErrorCase::io);
}

}  // namespace

// at() throws std::out_of_range for a number past the table, such as a cast 23, instead of reading
// beyond it.
std::string_view sync_error_name(SyncErrorCase code) {
  return kNames.at(static_cast<std::size_t>(code));
}

std::string sync_error_key(const SyncFormatError& error) {
  std::string key = is_store_case(error.code) ? "sync.error.store." : "sync.error.";  // not a translation key
  if (error.code == SyncErrorCase::certificate) {
    key += kCertificateKeys.at(static_cast<std::size_t>(error.certificate));
    return key;
  }
  key += sync_error_name(error.code);
  // A count of 1 ends in ".one"; 0 and 5 both end in ".other".
  if (error.code == SyncErrorCase::mass_delete) key += error.number == 1 ? ".one" : ".other";
  return key;
}

}  // namespace korvane::sync
