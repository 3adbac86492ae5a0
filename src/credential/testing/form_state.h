#pragma once

// What a credential form's tests read of its state beside what the dialog shows: the kept
// key it edits, how many key generations it started, the key file it looked up last and
// the key it read from the pasted text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "credential/credential_form.h"

namespace korvane::credential {

struct CredentialFormState {
  static const std::optional<std::string>& kept_key_path(const CredentialForm& form) { return form.kept_key_path_; }
  static std::uint64_t generation_counter(const CredentialForm& form) { return form.generation_counter_; }
  static const std::optional<std::pair<std::string, std::optional<std::string>>>& key_file_public_key(
      const CredentialForm& form) {
    return form.key_file_public_key_;
  }
  static const std::optional<PastedKey>& pasted_key(const CredentialForm& form) { return form.pasted_key_; }
};

namespace testing {

inline const std::optional<std::string>& kept_key_path(const CredentialForm& form) {
  return CredentialFormState::kept_key_path(form);
}
inline std::uint64_t generation_counter(const CredentialForm& form) {
  return CredentialFormState::generation_counter(form);
}
// The key path last looked up, and its public key line once found.
inline const std::optional<std::pair<std::string, std::optional<std::string>>>& key_file_public_key(
    const CredentialForm& form) {
  return CredentialFormState::key_file_public_key(form);
}
inline const std::optional<PastedKey>& pasted_key(const CredentialForm& form) {
  return CredentialFormState::pasted_key(form);
}

}  // namespace testing
}  // namespace korvane::credential
