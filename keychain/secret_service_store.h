#pragma once

// The Secret Service store: every entry under the service "korvane" and the entry name of
// format_secret_entry. Its own operations give each failure with its kind; the
// CredentialStore interface gives the same failures as text (failure_text).

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/secure.h"
#include "keychain/credential_store.h"
#include "keychain/keychain_error.h"

// GLib's cancellable, as GLib declares it.
extern "C" {
typedef struct _GCancellable GCancellable;
}

namespace korvane::keychain {

class SecretServiceStore : public CredentialStore {
 public:
  // Whether a read may ask the user to unlock a locked keyring (a prompt).
  enum class Unlock : bool { Never, Ask };

  // No entry is not a failure. Several items for one entry are Ambiguous; a secret that
  // is not UTF-8 text is BadEncoding.
  std::expected<std::optional<base::SecretString>, KeychainFailure> read(const SecretId& id);
  std::expected<void, KeychainFailure> write(const SecretId& id, const base::SecretString& text);
  // No entry counts as deleted. An entry behind a locked keyring asks to unlock it first.
  std::expected<void, KeychainFailure> erase(const SecretId& id);
  // The same on an entry named directly (the app lock's "app-lock").
  std::expected<std::optional<base::SecretString>, KeychainFailure> read_entry(const std::string& entry,
                                                                               Unlock unlock = Unlock::Ask);
  std::expected<void, KeychainFailure> write_entry(const std::string& entry, const base::SecretString& text);
  // The service answers on the session bus; NoStore when nobody offers it.
  std::expected<void, KeychainFailure> reach() const;
  // Whether `operation` on the entry would prompt: a write when the default collection is
  // locked or missing (the keyring asks for a new one's password), a read or deletion when
  // the entry's item is locked.
  bool entry_would_prompt(KeychainOperation operation, const std::string& entry) const;

  std::expected<std::optional<base::SecretString>, std::string> get(const SecretId& id) override;
  std::expected<std::optional<base::SecretString>, std::string> get_without_prompt(const SecretId& id) override;
  std::expected<void, std::string> store(const SecretId& id, const base::SecretString& text) override;
  std::expected<void, std::string> forget(const SecretId& id) override;
  bool available() const override { return reach().has_value(); }
  // The service answers and its default collection is not locked.
  bool prepare_read() const override;
  // Cancels the reads, writes, deletions and looks at the service in flight on `caller`;
  // it may be called from any thread. libsecret dismisses the prompt a cancelled call
  // waits on.
  void cancel_calls_of(std::thread::id caller) override;
  bool would_prompt(KeychainOperation operation, const SecretId& id) const override {
    return entry_would_prompt(operation, format_secret_entry(id));
  }
  // Cancels every call in flight, whatever its thread, so that the program's end does not
  // wait on a prompt nobody will answer.
  void cancel_all_calls();

 private:
  class Call;
  struct Running {
    std::thread::id caller;
    GCancellable* cancellable;
  };
  // Mutable, because the const looks at the service (reach, prepare_read) are listed too.
  mutable std::mutex calls_mutex_;
  mutable std::vector<Running> calls_;
};

}  // namespace korvane::keychain
