#pragma once

// The secret inputs of a form (a host password, a proxy password, a one-time-code seed, a
// credential's password and its key's passphrase), shared by the host and credential
// dialogs. The inputs are made once, so text and focus survive whatever the form shows.
//
// What a save may do with a saved secret is decided by `loaded`: an empty input whose
// saved value was read from the keychain means the user emptied it (clear); an empty
// input whose value was never read (a new form, a read still running, or a read that
// failed) leaves the saved secret alone (keep). Confirming before the read ends, or after
// it failed, therefore never deletes.
//
// The keychain's availability is the secret store's cached answer; while it is not
// available the inputs are disabled (unless `temporary`: a quick connect's typed value
// serves one connection and needs no keychain), and they enable once it turns available.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/secure.h"
#include "keychain/credential_store.h"
#include "shared/input.h"

class QWidget;

namespace korvane::host {

// What a save asks for one saved secret.
struct SecretKeep {
  bool operator==(const SecretKeep&) const = default;
};
struct SecretClear {
  bool operator==(const SecretClear&) const = default;
};
struct SecretSet {
  base::SecretString text;
  bool operator==(const SecretSet&) const = default;
};
using SecretChange = std::variant<SecretKeep, SecretClear, SecretSet>;

// An input's text and whether its saved value has been read: the change it stands for.
// set(text exactly as typed) when not empty; else clear once loaded, keep before.
SecretChange secret_change_of(const base::SecretString& text, bool loaded);

// The element ids of the inputs; an empty id leaves that input out of the fields.
struct SecretFieldIds {
  std::string secret;
  std::string key_path;
  std::string choose_key;  // the "Choose…" button beside the key path
  std::string passphrase;
};

class SecretFields : public QObject {
  Q_OBJECT
 public:
  enum class Input { Secret, Passphrase };

  SecretFields(std::shared_ptr<keychain::CredentialStore> store, SecretFieldIds ids, QString key_path = {},
               QObject* parent = nullptr);
  ~SecretFields() override;

  // The masked inputs; null when their id was empty. The key path input is plain.
  shared::TextInput* secret_input() const { return secret_; }
  shared::TextInput* passphrase_input() const { return passphrase_; }
  // The key path input with its "Choose…" button (file chooser), made on first call.
  QWidget* key_path_row();
  // The plain key path input itself; null when its id was empty.
  shared::TextInput* key_path_input() const { return key_path_; }

  bool loaded(Input input) const { return input == Input::Secret ? secret_loaded_ : passphrase_loaded_; }
  // The text to show when the last read of that input failed; empty otherwise.
  const QString& read_failure(Input input) const {
    return input == Input::Secret ? secret_failure_ : passphrase_failure_;
  }
  void set_temporary(bool temporary);
  // The secret store's cached answer: whether the keychain can keep secrets here.
  bool keychain_available() const;

  // The text exactly as typed, in wiped memory.
  base::SecretString text(Input input) const;
  SecretChange change(Input input) const;
  // The key path without surrounding white space.
  std::string key_path_text() const;

  // Reads the saved secret and the key path's passphrase in the background; each input
  // that is still empty then takes the value found, and each input read is `loaded`,
  // found or not. A read that fails leaves its input unloaded, with read_failure set and
  // shown in the input. A newer load replaces a running one, and a result that comes for a
  // form that is gone is dropped.
  void load_saved_secrets(std::optional<keychain::SecretId> secret, std::optional<std::string> key_path);
  // A change of the credential dialog's key source: the passphrase is no longer the saved one.
  void reset_passphrase_input(const QString& placeholder);
  // Empties the secret and passphrase inputs (after a save).
  void clear_inputs();

 Q_SIGNALS:
  void key_path_changed();
  // A background read finished and filled what it found.
  void secrets_loaded();
  // The keychain's availability changed the inputs' enabled state.
  void availability_changed();

 private:
  friend struct
      SecretFieldsWatch;  // the tests' look at its key path field and whether its secret is temporary (testing/)
  void refresh_enabled();
  void watch_availability();
  void take_read(Input input, const std::expected<std::optional<base::SecretString>, std::string>& read);

  std::shared_ptr<keychain::CredentialStore> store_;
  SecretFieldIds ids_;
  QPointer<shared::TextInput> secret_;
  QPointer<shared::TextInput> passphrase_;
  QPointer<shared::TextInput> key_path_;
  QPointer<QWidget> key_path_row_;
  QString secret_failure_;
  QString passphrase_failure_;
  bool secret_loaded_ = false;
  bool passphrase_loaded_ = false;
  bool temporary_ = false;
  bool last_available_ = false;
  std::uint64_t load_token_ = 0;
};

}  // namespace korvane::host
