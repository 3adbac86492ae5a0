#pragma once

// How long the program waits on the system keychain. A call that outlasts its patience is
// given up (keychain::CallWatch cancels it, which also dismisses a prompt it waits on) and
// fails as a keychain that did not answer; a call whose answer came first keeps it. The
// same on every thread, the UI thread included.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "base/secure.h"
#include "keychain/call_watch.h"
#include "keychain/credential_store.h"

namespace korvane::workspace {

// How long a call may wait on the keychain before it is given up (the app lock's read
// waits as long).
inline constexpr std::chrono::milliseconds kKeychainPatience{5000};

// "the system keychain didn't answer within N seconds", in the current language.
std::string keychain_silent_text(std::chrono::milliseconds patience);

// Runs `call`, which reaches the keychain through `store` and answers a std::expected
// with a text as its error.
template <class Call>
auto within_patience(keychain::CredentialStore& store, std::chrono::milliseconds patience, Call call)
    -> decltype(call()) {
  keychain::CallWatch watch(store, patience);
  auto result = call();
  if (watch.end() && !result) result = decltype(result)(std::unexpect, keychain_silent_text(patience));
  return result;
}

// A write or deletion (`change`) given up may have been done all the same: the cancel can
// reach the keychain after it stored the item. Then what the entry holds now decides:
// `read_back` (within the patience too) finds `expected` (null: no entry), and the change
// counts as done. Otherwise it failed as a keychain that did not answer.
template <class Change, class ReadBack>
std::expected<void, std::string> change_within_patience(keychain::CredentialStore& store,
                                                        std::chrono::milliseconds patience, Change change,
                                                        ReadBack read_back, const base::SecretString* expected) {
  keychain::CallWatch watch(store, patience);
  auto done = change();
  if (!watch.end() || done) return done;
  const auto now = within_patience(store, patience, read_back);
  const bool holds = now && (expected ? *now && (**now).view() == expected->view() : !*now);
  if (holds) return {};
  return std::unexpected(keychain_silent_text(patience));
}

}  // namespace korvane::workspace
