#pragma once

// The values that sync steps and rounds answer with. The blocking steps, the sync service
// and its pages all share this one set: the error of a step, what a stopped round waits for
// the user to settle, and a round's report.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "keychain/credential_store.h"
#include "sync/fixup_merge.h"
#include "sync/sync_error.h"

namespace korvane::hosts::sync_worker {

// A failure of the credential store: its not-available error, or any other with its text.
struct SecretFailure {
  bool unavailable = false;
  std::string text;
  bool operator==(const SecretFailure&) const = default;
};

namespace error {
struct Sync {
  sync::SyncFormatError failure;
  bool operator==(const Sync&) const = default;
};
struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
struct NoKeyring {
  bool operator==(const NoKeyring&) const = default;
};
struct Keychain {
  SecretFailure failure;
  bool operator==(const Keychain&) const = default;
};
// The hosts database's text.
struct NotSaved {
  std::string text;
  bool operator==(const NotSaved&) const = default;
};
struct StateNotSaved {
  std::string text;
  bool operator==(const StateNotSaved&) const = default;
};
struct NoLogin {
  bool operator==(const NoLogin&) const = default;
};
struct InProgress {
  bool operator==(const InProgress&) const = default;
};
struct Busy {
  bool operator==(const Busy&) const = default;
};
// The location's login would go over plain http to another machine and the user has not
// agreed to that for this address.
struct LoginInClear {
  std::string url;
  bool operator==(const LoginInClear&) const = default;
};
}  // namespace error

using SyncError =
    std::variant<error::Sync, error::Unavailable, error::NoKeyring, error::Keychain, error::NotSaved,
                 error::StateNotSaved, error::NoLogin, error::InProgress, error::Busy, error::LoginInClear>;

inline SyncError store_error(sync::SyncFormatError failure) {
  return error::Sync{std::move(failure)};
}
// A failure of `store` with its text. When the store is not available, or the text is empty,
// the text tells the user nothing, so the failure reads as the store's not-available error.
inline SyncError keychain_error(const keychain::CredentialStore& store, std::string text) {
  if (!store.available()) text.clear();
  const bool unavailable = text.empty();
  return error::Keychain{SecretFailure{unavailable, std::move(text)}};
}

namespace attention {
struct NeedsPassword {
  bool operator==(const NeedsPassword&) const = default;
};
struct VaultReplaced {
  bool operator==(const VaultReplaced&) const = default;
};
struct Removed {
  bool operator==(const Removed&) const = default;
};
struct MassDelete {
  std::uint32_t count = 0;
  std::uint32_t of = 0;
  bool operator==(const MassDelete&) const = default;
};
struct LoginRefused {
  bool operator==(const LoginRefused&) const = default;
};
// Rounds wait until the user agrees to send the login over plain http to this address.
struct LoginInClear {
  std::string url;
  bool operator==(const LoginInClear&) const = default;
};
}  // namespace attention
using SyncAttention = std::variant<attention::NeedsPassword, attention::VaultReplaced, attention::Removed,
                                   attention::MassDelete, attention::LoginRefused, attention::LoginInClear>;

namespace report {
struct Done {
  // The other devices, as their files in the location describe them.
  std::vector<sync::OtherDevice> devices;
  std::uint64_t revision = 0;  // the hosts data's revision the applied records were gathered at
  // Device files this round could not use, with the reader's reason.
  std::vector<sync::notice::DeviceFileProblem> problems;
};
struct Attention {
  SyncAttention attention;
};
struct Failed {
  SyncError error;
};
}  // namespace report
using RoundReport = std::variant<report::Done, report::Attention, report::Failed>;

}  // namespace korvane::hosts::sync_worker
