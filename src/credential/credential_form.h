#pragma once

// The state behind the credential dialog: its inputs, the chosen kind, key source and
// algorithm, the key work that runs in the background, and the save.
//
// Key work (the public key of a chosen file, a generated key, the encryption or
// conversion of a key at save) runs on the background executor. Each task holds only a
// weak handle of the form and a token (the path it looked up, the generation number, the
// form itself); back on the UI thread its result counts only while the form exists and
// the token still matches, and is dropped silently otherwise.
//
// Field names: `usage_count` (elsewhere `host_count`) and `generation` (elsewhere
// `generated_key`) are one thing each.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/secure.h"
#include "host_store/secret_fields.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "keys/normalize.h"
#include "keys/private_key.h"

class QWidget;

namespace korvane::shared {
class TextInput;
class TextArea;
}  // namespace korvane::shared

namespace korvane::credential {

enum class CredentialDialogMode : std::uint8_t { New = 0, Generate = 1, Edit = 2 };
enum class KeySource : std::uint8_t { File = 0, Paste = 1, Generate = 2 };
using KeyAlgorithm = keys::KeyAlgorithm;

// The passphrase input's placeholder for a key source.
QString passphrase_hint(KeySource source);

// Pasted text longer than this is not a key and is not parsed while typing.
inline constexpr std::size_t kMaxPastedKeyText = 64 * 1024;

// One key generation: running, ready with its key (shared with a running encryption,
// never changed), or failed with the message to show.
struct Generation {
  enum class Phase : std::uint8_t { Running, Ready, Failed };
  Phase phase = Phase::Running;
  KeyAlgorithm algorithm = KeyAlgorithm::Ed25519;
  std::shared_ptr<const keys::PrivateKey> key;
  QString message;
};

// What a save step off the UI thread gives back: the key text to keep, or the message key
// and the error text of its failure.
struct KeyStepFailure {
  std::string key;
  std::string error;
};
using KeyStepResult = std::expected<base::SecretString, KeyStepFailure>;

using PastedKey = std::variant<keys::NormalizedKey, keys::PastedKeyError>;

class CredentialForm : public QObject {
  Q_OBJECT
 public:
  CredentialForm(CredentialDialogMode mode, std::optional<hosts::Id> credential_id,
                 std::shared_ptr<host::HostStore> store, QWidget* window, QObject* parent = nullptr);
  ~CredentialForm() override;

  shared::TextInput* name_input() const { return name_input_; }
  shared::TextInput* user_input() const { return user_input_; }
  shared::TextArea* key_text_input() const { return key_text_input_; }
  host::SecretFields* secrets() const { return secrets_; }
  const std::shared_ptr<host::HostStore>& store() const { return store_; }

  std::optional<hosts::Id> editing() const { return editing_; }
  hosts::CredentialKind kind() const { return kind_; }
  KeySource key_source() const { return key_source_; }
  KeyAlgorithm algorithm() const { return algorithm_; }
  const std::optional<std::filesystem::path>& key_dir() const { return key_dir_; }
  std::uint64_t usage_count() const { return usage_count_; }
  bool encrypting() const { return encrypting_; }
  const std::optional<Generation>& generation() const { return generation_; }

  // The public key line the dialog shows now, with the name as its comment; none when
  // the Public key field is left out.
  std::optional<QString> shown_public_key() const;
  // Whether the passphrase field shows for the current source and pasted key.
  bool shows_passphrase() const;
  // The kept key the key-path input still names.
  bool shows_kept_key_note() const;
  // The kept key a save would drop.
  bool shows_drops_kept_key() const;

  // The dialog's choices; an index out of range, or the current value, does nothing.
  void choose_kind(int index);
  void choose_key_source(int index);
  void choose_algorithm(int index);

  // Confirm: true when the credential was handed to the store (the dialog may close);
  // false after an error notice (among them a credential deleted meanwhile, when nothing
  // is written), while a save runs, or when the save went on in the background (it then
  // emits close_requested once the credential is stored).
  bool save();
  // The save stored the credential; a later confirm only closes.
  bool committed() const { return committed_; }

 Q_SIGNALS:
  // Something the dialog shows changed.
  void changed();
  // A save that went on in the background stored the credential.
  void close_requested();

 private:
  friend struct CredentialFormState;  // what the form's tests read of its state (testing/)
  void start_key_generation();
  void refresh_key_file_public_key();
  void on_pasted_key_changed();
  // `field`, when the error is about one, is marked and takes the focus.
  void notify_error(const QString& message, shared::TextInput* field = nullptr);
  // True when the credential being edited was deleted meanwhile; it then tells the user so.
  bool credential_gone();
  // Hands the draft to the store: writes the key bytes as a kept key first when given.
  bool commit(hosts::CredentialDraft draft, std::optional<base::SecretString> key_bytes, host::SecretChange password,
              host::SecretChange passphrase);
  // Re-encrypts or converts a key off the UI thread, then commits with its text.
  void save_in_background(hosts::CredentialDraft draft, base::SecretString passphrase,
                          std::function<KeyStepResult()> work);

  std::optional<hosts::Id> editing_;
  std::shared_ptr<host::HostStore> store_;
  QPointer<QWidget> window_;
  QPointer<shared::TextInput> name_input_;
  QPointer<shared::TextInput> user_input_;
  QPointer<shared::TextArea> key_text_input_;
  host::SecretFields* secrets_ = nullptr;
  hosts::CredentialKind kind_ = hosts::CredentialKind::Password;
  KeySource key_source_ = KeySource::File;
  KeyAlgorithm algorithm_ = KeyAlgorithm::Ed25519;
  std::optional<std::filesystem::path> key_dir_;
  std::optional<std::string> kept_key_path_;
  std::optional<std::pair<std::string, std::optional<std::string>>> key_file_public_key_;
  std::optional<PastedKey> pasted_key_;
  std::optional<Generation> generation_;
  std::uint64_t generation_counter_ = 0;
  std::uint64_t usage_count_ = 0;
  bool encrypting_ = false;
  bool committed_ = false;
};

}  // namespace korvane::credential
