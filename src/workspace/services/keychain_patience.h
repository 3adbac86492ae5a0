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
#include "keychain/keychain_error.h"

namespace korvane::workspace {

// How long a call may wait on the keychain before it is given up (the app lock's read
// waits as long).
inline constexpr std::chrono::milliseconds kKeychainPatience{5000};
// How long a call that asks the user (to unlock a locked keyring, to choose a new one's
// password) waits for them: a person types slower than a keyring answers. Only a call
// that outlasts it is given up, and its prompt dismissed; gnome-keyring may then end
// itself (its own fault, a failed assertion) and comes back locked.
inline constexpr std::chrono::milliseconds kKeychainPromptPatience{120000};

// "Couldn’t write the system keychain entry: the system keychain didn’t answer within N
// seconds" (the step's own wording), in the current language. After a person's patience
// (a minute or more) it says that the keychain's prompt went unanswered.
std::string keychain_silent_text(keychain::KeychainOperation operation, std::chrono::milliseconds patience);
// "the system keychain is not yet available", in the current language: asked before the
// keychain's set-up has ended.
std::string keychain_not_yet_text();

// How long a given-up change's read-back may look: short, so that the change is answered
// within about its patience in all.
constexpr std::chrono::milliseconds read_back_patience(std::chrono::milliseconds patience) {
  return patience / 5;
}

// The patience of a call that `prompts` says will ask the user or not: `prompt_patience`
// when it will, else `patience`. The question waits no longer than `patience`; nothing
// when it ran out, as the keyring did not answer and the call is not worth making.
template <class Prompts>
std::optional<std::chrono::milliseconds> patience_for(keychain::CredentialStore& store,
                                                      std::chrono::milliseconds patience,
                                                      std::chrono::milliseconds prompt_patience, Prompts prompts) {
  keychain::CallWatch watch(store, patience);
  const bool will = prompts();
  if (watch.end()) return std::nullopt;
  return will ? prompt_patience : patience;
}

// Runs `call` (the step `operation`), which reaches the keychain through `store` and
// answers a std::expected with a text as its error.
template <class Call>
auto within_patience(keychain::CredentialStore& store, keychain::KeychainOperation operation,
                     std::chrono::milliseconds patience, Call call) -> decltype(call()) {
  keychain::CallWatch watch(store, patience);
  auto result = call();
  if (watch.end() && !result) result = decltype(result)(std::unexpect, keychain_silent_text(operation, patience));
  return result;
}

// A write or deletion (`change`, the step `operation`) given up may have been done all the
// same: the cancel can reach the keychain after it stored the item. Then what the entry
// holds now decides: `read_back` finds `expected` (null: no entry), and the change counts
// as done. Otherwise it failed as a keychain that did not answer. The read-back must not
// ask to unlock the keychain: a keychain still locked did not take the change, and a second
// prompt would wait as long again.
// `look` bounds the read-back: the keyring's own patience, even after a person's.
template <class Change, class ReadBack>
std::expected<void, std::string> change_within_patience(keychain::CredentialStore& store,
                                                        keychain::KeychainOperation operation,
                                                        std::chrono::milliseconds patience,
                                                        std::chrono::milliseconds look, Change change,
                                                        ReadBack read_back, const base::SecretString* expected) {
  keychain::CallWatch watch(store, patience);
  auto done = change();
  if (!watch.end() || done) return done;
  const auto now = within_patience(store, keychain::KeychainOperation::Read, look, read_back);
  const bool holds = now && (expected ? *now && (**now).view() == expected->view() : !*now);
  if (holds) return {};
  return std::unexpected(keychain_silent_text(operation, patience));
}

}  // namespace korvane::workspace
