#pragma once

// Gives up keychain calls that wait too long (a prompt nobody answers, a keyring that
// hangs). One watcher thread ("korvane-keychain-watch") serves every caller, the UI thread
// as much as a worker: once a watch's patience has run out it cancels the calls of the
// watching thread on the store, and goes on cancelling them until the watch ends, so that
// a call begun after the first cancel does not wait either.
//
//   keychain::CallWatch watch(store, patience);
//   auto result = store.get(id);
//   if (watch.end() && !result) ...  // given up: the keychain did not answer in time

#include <chrono>
#include <memory>

#include "keychain/credential_store.h"

namespace korvane::keychain {

class CallWatch {
 public:
  // Watches the calls this thread makes on `store` until `end`; the store outlives the watch.
  CallWatch(CredentialStore& store, std::chrono::milliseconds patience);
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;
  ~CallWatch();

  // Ends the watch, so that later calls are left alone, and returns whether its patience
  // ran out first.
  bool end();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane::keychain
