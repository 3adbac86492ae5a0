#pragma once

// Named entries of the system keychain under the service "korvane", for what is not a
// saved secret of the hosts data: the app lock's record in "app-lock". Failures come back
// as the user reads them ("Couldn't read the system keychain entry: ...").
//
// A write is given up after the keychain's patience (a person's when it asks the user to
// unlock the keyring or to make one), and so is the set-up before any call.
// A read is not: the app lock gives up waiting for it on its own and takes its late answer,
// and a read may wait on the unlock prompt of a locked keyring, which the user may take
// longer to answer.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/secure.h"
#include "keychain/keychain_error.h"
#include "keychain/secret_service_store.h"
#include "workspace/services/keychain_patience.h"

namespace korvane::workspace {

inline constexpr char kAppLockEntry[] = "app-lock";

class KeychainEntries {
 public:
  // `set_up` runs on the first call of any thread (the others wait for it), and again on
  // later calls for as long as it fails; once it succeeds it holds for the object's life.
  // A null `set_up` only checks that the Secret Service can be reached. A set-up, or the
  // wait for another thread's, lasts no longer than the patience, and one that runs out counts as
  // failed.
  using SetUp = std::function<std::expected<void, keychain::KeychainFailure>()>;
  explicit KeychainEntries(SetUp set_up = nullptr, std::chrono::milliseconds patience = kKeychainPatience,
                           std::chrono::milliseconds prompt_patience = kKeychainPromptPatience);

  // Nothing when the entry was never written.
  std::expected<std::optional<base::SecretString>, std::string> read(const std::string& entry);
  // Given up after its patience, unless the entry holds `text` by then.
  std::expected<void, std::string> write(const std::string& entry, const base::SecretString& text);
  // Whether a keychain was found: set up first when no set-up succeeded yet.
  bool reachable() { return ready() == Found::Yes; }
  // Whether a set-up has succeeded, without trying one.
  bool found();
  // Ends every call in flight on the entries (each fails at once), a read waiting on an
  // unlock prompt too.
  void cancel_calls() { store_.cancel_all_calls(); }

 private:
  enum class Found { Yes, No, Silent };
  Found ready();
  Found set_up_within_patience();

  SetUp set_up_;
  std::chrono::milliseconds patience_;
  std::chrono::milliseconds prompt_patience_;
  std::mutex mutex_;
  std::condition_variable set_up_ended_;
  bool setting_up_ = false;
  // The last set-up's outcome: Yes holds for good.
  Found found_ = Found::No;
  keychain::SecretServiceStore store_;
};

// The process's one set-up of the system keychain. Never destroyed: a worker may still be
// in one of its calls while the process ends.
KeychainEntries& system_keychain_entries();
// At the program's end: the app lock's read may wait on an unlock prompt for as long as
// the user takes, and the workers are waited for.
void end_system_keychain_calls();
// Begins that set-up in the background (a session bus or a keyring may have to start), so
// that the app lock's first read, which still reads the record itself, finds it done.
void warm_up_system_keychain();

// The app lock's writes of its record's entry (it reads the entry through the entries'
// own read, to tell a silent keychain from a missing record).
std::expected<void, std::string> write_app_lock_entry(const base::SecretString& record);

}  // namespace korvane::workspace
