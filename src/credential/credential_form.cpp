/*
 * Holds the state of the credential dialog and turns it into a stored credential. The constructor
 * fills the inputs from the store's record or from defaults, and later edits either update members
 * directly or start key work on the executor, whose result returns through the UI dispatcher and
 * ends in changed(). Saving reads the inputs, normalizes a draft, and then branches on where the
 * key comes from: a file, pasted text or a generated key. Those branches end in commit(), either
 * at once or after a background step that encrypts or converts the key. commit() writes the key
 * file first, then the record, then queues the secrets, because each step needs what the one
 * before it produced.
 */
#include "credential/credential_form.h"

#include <QLineEdit>
#include <functional>
#include <variant>

#include "credential/credential_texts.h"
#include "keys/key_file_bytes.h"
#include "hosts/kept_keys/key_files.h"
#include "keys/openssh_format.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "base/executor.h"
#include "ui/dispatcher.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;

// Stands in for a path while the key has no file yet. commit() replaces it with the path of the
// written key, so a draft that carries it must be committed together with key bytes.
constexpr char kPastedKeyPath[] = "(pasted key)";
constexpr std::string_view kPuttyMagic = "PuTTY-User-Key-File-";

// The text in wiped memory; the QString is the input's own buffer.
base::SecretString secret_of(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  base::SecretString out(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // The wipe has to come after `out` has taken its copy. Without it the UTF-8 form of the secret
  // would stay behind in freed heap memory.
  base::secure_zero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return out;
}

// Keep and clear both come out as nullopt here, so callers test is_keep() first. Otherwise an
// untouched secret would be queued like one the user cleared.
std::optional<base::SecretString> value_of(const host::SecretChange& change) {
  if (const auto* set = std::get_if<host::SecretSet>(&change)) return set->text;
  return std::nullopt;
}

bool is_keep(const host::SecretChange& change) {
  return std::holds_alternative<host::SecretKeep>(change);
}

using StepFailure = KeyStepFailure;
using StepResult = KeyStepResult;

// An encrypted key in PuTTY's format opened with the passphrase, as OpenSSH text
// encrypted with that same passphrase.
StepResult convert_putty(const base::SecretString& text, const base::SecretString& passphrase) {
  // Success alone is not enough: a key that comes back in any format but OpenSSH is reported as
  // unreadable. Only a wrong passphrase gets its own message. This runs on the executor, so it
  // returns message keys and leaves localizing to the UI thread.
  auto key = keys::normalize_private_key(text.view(), passphrase.view());
  if (key && key->format == keys::KeyTextFormat::OpenSsh) return std::move(key->text);
  if (!key && key.error() == keys::PastedKeyError::WrongPassphrase)
    return std::unexpected(StepFailure{"credential.dialog.putty_wrong_passphrase", {}});
  return std::unexpected(StepFailure{"host.pasted_key.unreadable", {}});
}

}  // namespace

// An empty passphrase means different things per source: a generated key is then written
// unencrypted, while for a file or pasted key the hint says it will be asked for.
QString passphrase_hint(KeySource source) {
  return i18n::localize(source == KeySource::Generate ? "credential.dialog.no_passphrase"
                                                      : "credential.dialog.ask_for_passphrase");
}

CredentialForm::CredentialForm(CredentialDialogMode mode, std::optional<hosts::Id> credential_id,
                               std::shared_ptr<host::HostStore> store, QWidget* window, QObject* parent)
    : QObject(parent), store_(std::move(store)), window_(window) {
  const hosts::HostData& data = store_->data();
  const hosts::Credential* found = nullptr;
  if (mode == CredentialDialogMode::Edit && credential_id) {
    // Set even when the lookup on the next line finds nothing. The form then starts from the
    // defaults, and save() stops in credential_gone() instead of adding a new record.
    editing_ = credential_id;
    found = data.find_credential(*credential_id);
    usage_count_ = credential_usage_count(data, *credential_id);
  }
  key_dir_ = data.keys_folder;
  // Remembered only when the record's key lies in the keys folder. It stays fixed while the form
  // lives, so the notes about the kept key can compare the path now typed with the one the dialog
  // opened with.
  if (found && key_dir_ && hosts::kept_keys::key_path_in_folder(*found, key_dir_)) kept_key_path_ = *found->key_path;

  hosts::CredentialDraft start{"", "root", std::nullopt, CredentialKind::Password};
  if (found) start = hosts::credential_fields_of(*found);
  const bool generate = mode == CredentialDialogMode::Generate;
  kind_ = generate ? CredentialKind::Key : start.kind;
  // Generating needs a folder to keep the key in. Without one, Generate mode still starts with the
  // Key kind but falls back to choosing a file.
  key_source_ = generate && key_dir_ ? KeySource::Generate : KeySource::File;

  name_input_ = new shared::TextInput("credential-name", i18n::localize("credential.dialog.name_placeholder"));
  name_input_->setText(QString::fromUtf8(start.name));
  user_input_ = new shared::TextInput("credential-user", QStringLiteral("root"));
  user_input_->setText(QString::fromUtf8(start.username));

  secrets_ = new host::SecretFields(
      store_->secret_store(),
      {"credential-password", "credential-key-path", "choose-credential-key", "credential-passphrase"},
      QString::fromUtf8(start.key_path.value_or("")), this);
  if (found) {
    std::optional<keychain::SecretId> password;
    // Only a password credential has a password to load. For other kinds the id stays empty, and
    // the key path alone is passed on.
    if (found->kind == CredentialKind::Password) password = keychain::SecretId::credential(found->keychain_id);
    secrets_->load_saved_secrets(std::move(password), found->key_path);
  }
  if (key_source_ == KeySource::Generate && secrets_->passphrase_input())
    secrets_->passphrase_input()->setPlaceholderText(passphrase_hint(KeySource::Generate));

  key_text_input_ =
      new shared::TextArea("credential-key-text", i18n::localize("credential.dialog.key_text_placeholder"));
  key_text_input_->set_mono(true);

  connect(secrets_, &host::SecretFields::key_path_changed, this, [this] {
    refresh_key_file_public_key();
    Q_EMIT changed();
  });
  connect(secrets_, &host::SecretFields::secrets_loaded, this, &CredentialForm::changed);
  connect(secrets_, &host::SecretFields::availability_changed, this, &CredentialForm::changed);
  // The inputs belong to the dialog's view, which may outlive the form by a moment.
  connect(key_text_input_, &QPlainTextEdit::textChanged, this, &CredentialForm::on_pasted_key_changed);
  // The generated public key's comment follows the name.
  connect(name_input_, &QLineEdit::textChanged, this, &CredentialForm::changed);

  // The starting path was given to SecretFields before key_path_changed was connected, so the
  // first lookup has to be started by hand.
  refresh_key_file_public_key();
  if (key_source_ == KeySource::Generate) start_key_generation();
}

CredentialForm::~CredentialForm() {
  // Inputs that no view took are still ours to delete.
  for (QWidget* w :
       {static_cast<QWidget*>(name_input_), static_cast<QWidget*>(user_input_), static_cast<QWidget*>(key_text_input_)})
    if (w && !w->parent()) delete w;
}

std::optional<QString> CredentialForm::shown_public_key() const {
  const QString comment = name_input_ ? name_input_->text().trimmed() : QString();
  switch (key_source_) {
    case KeySource::Generate:
      // A ready key counts only for the algorithm now chosen. Its line is built anew on each call,
      // so the comment follows the name as it is typed.
      if (generation_ && generation_->phase == Generation::Phase::Ready && generation_->algorithm == algorithm_)
        return QString::fromUtf8(keys::public_key_line(*generation_->key, comment.toStdString()));
      return std::nullopt;
    case KeySource::Paste: {
      const auto* key = pasted_key_ ? std::get_if<keys::NormalizedKey>(&*pasted_key_) : nullptr;
      if (!key || !key->public_key) return std::nullopt;
      // A pasted key keeps its own comment; the name typed in the dialog is not used here.
      auto line = keys::public_key_line(*key->public_key, key->comment);
      if (line.empty()) return std::nullopt;
      return QString::fromUtf8(line);
    }
    case KeySource::File:
      if (!key_file_public_key_ || !key_file_public_key_->second) return std::nullopt;
      // The cached line belongs to the path it was read from. Comparing with the current text
      // keeps one file's public key from showing beside another file's path.
      if (key_file_public_key_->first != secrets_->key_path_text()) return std::nullopt;
      return QString::fromUtf8(*key_file_public_key_->second);
  }
  return std::nullopt;
}

bool CredentialForm::shows_passphrase() const {
  // File and Generate always show the field. Pasted text shows it only once it has parsed as an
  // encrypted key, so empty, unreadable and unencrypted text all hide it.
  if (key_source_ != KeySource::Paste) return true;
  const auto* key = pasted_key_ ? std::get_if<keys::NormalizedKey>(&*pasted_key_) : nullptr;
  return key && key->encrypted;
}

bool CredentialForm::shows_kept_key_note() const {
  return key_source_ == KeySource::File && kept_key_path_ && secrets_->key_path_text() == *kept_key_path_;
}

bool CredentialForm::shows_drops_kept_key() const {
  if (!kept_key_path_) return false;
  if (kind_ != CredentialKind::Key) return true;
  return key_source_ == KeySource::File && !key_dir_ && secrets_->key_path_text() != *kept_key_path_;
}

void CredentialForm::choose_kind(int index) {
  if (index < 0 || index > 2) return;
  const auto kind = static_cast<CredentialKind>(index);
  if (kind == kind_) return;
  kind_ = kind;
  Q_EMIT changed();
}

void CredentialForm::choose_key_source(int index) {
  if (index < 0 || index > 2) return;
  const auto source = static_cast<KeySource>(index);
  if (source == key_source_) return;
  // Paste and Generate keep keys in the folder; without it they cannot be chosen.
  if (source != KeySource::File && !key_dir_) return;
  key_source_ = source;
  // The placeholder depends on the source, so it is set again with each switch.
  secrets_->reset_passphrase_input(passphrase_hint(source));
  if (source == KeySource::Generate) start_key_generation();
  Q_EMIT changed();
}

void CredentialForm::choose_algorithm(int index) {
  if (index < 0 || index > 1) return;
  const auto algorithm = static_cast<KeyAlgorithm>(index);
  if (algorithm == algorithm_) return;
  algorithm_ = algorithm;
  start_key_generation();
  Q_EMIT changed();
}

void CredentialForm::start_key_generation() {
  // A running or finished generation for the same algorithm is reused, so leaving Generate and
  // coming back keeps the same key. A failed one is started again.
  if (generation_ && generation_->algorithm == algorithm_ && generation_->phase != Generation::Phase::Failed) return;
  // The number identifies this start. If Ed25519 starts as 1 and the user switches algorithm, the
  // next start is 2; when result 1 arrives, the counter reads 2 and it is dropped. Switching back
  // starts 3, since only one generation is remembered.
  const std::uint64_t token = ++generation_counter_;
  const KeyAlgorithm algorithm = algorithm_;
  generation_ = Generation{Generation::Phase::Running, algorithm, nullptr, {}};
  QPointer<CredentialForm> weak(this);
  base::Executor::shared().post([weak, token, algorithm] {
    auto made = keys::generate_private_key(algorithm);
    std::shared_ptr<const keys::PrivateKey> key;
    std::string error;
    if (made)
      key = std::make_shared<const keys::PrivateKey>(std::move(*made));
    else
      error = made.error().message;
    ui::post_to_ui([weak, token, algorithm, key = std::move(key), error = std::move(error)] {
      // A newer start, or a save's reset, has moved on, so the result is dropped.
      CredentialForm* const self = weak.data();
      // The counter alone would not catch a finished save: commit() resets generation_ without
      // advancing the counter, so the empty generation_ has to be checked too.
      if (!self || self->generation_counter_ != token || !self->generation_) return;
      if (key)
        self->generation_ = Generation{Generation::Phase::Ready, algorithm, key, {}};
      else
        self->generation_ = Generation{Generation::Phase::Failed, algorithm, nullptr,
                                       i18n::localize("credential.dialog.generate_failed", {{"error", error}})};
      Q_EMIT self->changed();
    });
  });
}

void CredentialForm::refresh_key_file_public_key() {
  const std::string path = secrets_->key_path_text();
  if (key_file_public_key_ && key_file_public_key_->first == path) return;
  // The path is recorded before the read starts, with no line yet. Repeated signals for the same
  // path then return early above, and so does a path whose read gave nothing, which is not tried
  // again until the path changes.
  key_file_public_key_.emplace(path, std::nullopt);
  if (path.empty()) return;
  QPointer<CredentialForm> weak(this);
  base::Executor::shared().post([weak, path] {
    auto line = hosts::kept_keys::read_private_key_file(path);
    ui::post_to_ui([weak, path, line = std::move(line)] {
      CredentialForm* const self = weak.data();
      // If the user goes from file A to file B before A is read, the stored path is B by now and
      // A's line is dropped.
      if (!self || !self->key_file_public_key_ || self->key_file_public_key_->first != path) return;
      self->key_file_public_key_->second = line;
      Q_EMIT self->changed();
    });
  });
}

void CredentialForm::on_pasted_key_changed() {
  const QString text = key_text_input_->toPlainText();
  // Three states result: no value for blank text, an error for text that is no key, and a parsed
  // key. An empty input therefore shows no error while the user has not pasted anything.
  if (text.trimmed().isEmpty()) {
    // The limit counts UTF-16 units as QString does: 65536 units are still parsed, 65537 are not.
    // save() applies the same limit.
    pasted_key_.reset();
  } else if (static_cast<std::size_t>(text.size()) > kMaxPastedKeyText) {
    // Not a key, and parsing it would stall typing.
    pasted_key_ = PastedKey(keys::PastedKeyError::Unreadable);
  } else {
    const base::SecretString utf8 = secret_of(text);
    auto key = keys::normalize_private_key(utf8.view());
    pasted_key_ = key ? PastedKey(std::move(*key)) : PastedKey(key.error());
  }
  Q_EMIT changed();
}

void CredentialForm::notify_error(const QString& message, shared::TextInput* field) {
  // The window can be gone by the time a background save reports its failure. The notice is then
  // dropped, and the focus stays where it is.
  if (!window_) return;
  shared::push_notification(window_, shared::form_error_notification(message, field));
  if (field) field->setFocus(Qt::OtherFocusReason);
}

bool CredentialForm::credential_gone() {
  // A new credential has no id to look up and can never be gone. The store is asked afresh on each
  // call, as the record may vanish while the dialog is open.
  if (!editing_ || store_->data().find_credential(*editing_)) return false;
  notify_error(i18n::localize("credential.dialog.gone"));
  return true;
}

bool CredentialForm::save() {
  // A second confirm during a background save would otherwise commit the credential twice. After a
  // commit, the next line answers true without storing again.
  if (encrypting_) return false;
  if (committed_) return true;
  // Deleted while the dialog was open: no key file is copied or kept and no secret is
  // queued for a record that is not there.
  if (credential_gone()) return false;
  const std::string key_path = secrets_->key_path_text();
  host::SecretChange password = secrets_->change(host::SecretFields::Input::Secret);
  host::SecretChange passphrase = secrets_->change(host::SecretFields::Input::Passphrase);
  const base::SecretString raw_passphrase = secrets_->text(host::SecretFields::Input::Passphrase);

  // Pasted and generated keys have no path the user typed, so the draft gets the placeholder, and
  // the text in the key path input is ignored.
  const bool kept_from_text = kind_ == CredentialKind::Key && key_source_ != KeySource::File;
  hosts::CredentialDraft raw{
      name_input_->text().toStdString(), user_input_->text().toStdString(),
      kept_from_text ? std::optional<std::string>(kPastedKeyPath) : std::optional<std::string>(key_path), kind_};
  auto draft = hosts::normalize_credential(std::move(raw));
  if (!draft) {
    notify_error(
        describe_credential_draft_error(draft.error()),
        draft.error() == hosts::CredentialDraftError::MissingName ? name_input_.data() : secrets_->key_path_input());
    return false;
  }
  // Keep means that commit() queues no job, so text left in the password input from before a
  // change of kind is not stored.
  if (kind_ != CredentialKind::Password) password = host::SecretKeep{};

  if (!kept_from_text) {
    if (!draft->key_path) passphrase = host::SecretKeep{};
    // A key already in the folder is used where it is. Only a file from outside goes through the
    // PuTTY check and the copy. A file that cannot be read here skips the conversion, and the copy
    // step below reports its own failure.
    if (kind_ == CredentialKind::Key && key_dir_ && !hosts::kept_keys::is_in_key_folder(key_dir_, *draft->key_path)) {
      // Logins read OpenSSH and PEM keys but not PuTTY's: such a file is kept converted.
      if (auto bytes = keys::read_key_file(*draft->key_path);
          bytes &&
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()).starts_with(kPuttyMagic)) {
        const base::SecretString text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // Parsed without a passphrase first, which is enough to learn whether the key is
        // encrypted. An unencrypted one is already converted by this call and can be committed at
        // once, with any saved passphrase cleared.
        auto key = keys::normalize_private_key(text.view());
        if (!key) {
          notify_error(describe_pasted_key_error(key.error()), secrets_->key_path_input());
          return false;
        }
        if (!key->encrypted) return commit(*draft, std::move(key->text), password, host::SecretClear{});
        draft->key_path = kPastedKeyPath;
        if (raw_passphrase.empty()) {
          notify_error(i18n::localize("credential.dialog.putty_needs_passphrase"));
          return false;
        }
        // The lambda owns copies of the text and the passphrase, so it needs nothing from the form
        // while it runs on another thread. False is returned because nothing is stored yet;
        // close_requested() follows later.
        save_in_background(*draft, raw_passphrase, [text, pass = raw_passphrase] { return convert_putty(text, pass); });
        return false;
      }
    }
    if (kind_ == CredentialKind::Key) {
      auto copied = hosts::kept_keys::copy_key_into_keys(store_->data(), editing_, *draft->key_path);
      if (!copied) {
        notify_error(i18n::localize("credential.dialog.key_not_copied",
                                    {{"error", describe_key_file_error(copied.error()).toStdString()}}),
                     // Only a file that cannot be read is the path's fault; a failed write is not.
                     std::holds_alternative<hosts::kept_keys::KeyUnreadable>(copied.error())
                         ? secrets_->key_path_input()
                         : nullptr);
        return false;
      }
      // The copy gives back a string only when the key has a new path to record. Otherwise the
      // draft keeps the path it has.
      if (const auto* kept = std::get_if<std::string>(&*copied)) draft->key_path = *kept;
    }
    return commit(std::move(*draft), std::nullopt, std::move(password), std::move(passphrase));
  }

  if (key_source_ == KeySource::Paste) {
    const QString typed = key_text_input_->toPlainText();
    std::expected<keys::NormalizedKey, keys::PastedKeyError> key = std::unexpected(keys::PastedKeyError::Unreadable);
    if (static_cast<std::size_t>(typed.size()) <= kMaxPastedKeyText)
      key = keys::normalize_private_key(secret_of(typed).view());
    if (!key) {
      notify_error(describe_pasted_key_error(key.error()));
      return false;
    }
    // This key cannot be turned into OpenSSH text without its passphrase, so an empty one is
    // refused here. An encrypted key in another format can be kept as it is, and its passphrase
    // may stay unsaved.
    if (key->format == keys::KeyTextFormat::Putty && key->encrypted) {
      if (raw_passphrase.empty()) {
        notify_error(i18n::localize("credential.dialog.putty_needs_passphrase"));
        return false;
      }
      save_in_background(*draft, raw_passphrase,
                         [text = std::move(key->text), pass = raw_passphrase] { return convert_putty(text, pass); });
      return false;
    }
    // Clear is the start value, so a passphrase is saved only for an encrypted key with one typed.
    // Text typed for an unencrypted key is not stored.
    host::SecretChange change = host::SecretClear{};
    if (key->encrypted && !raw_passphrase.empty()) change = host::SecretSet{raw_passphrase};
    return commit(std::move(*draft), std::move(key->text), host::SecretKeep{}, std::move(change));
  }

  // Generate.
  if (!generation_) {
    notify_error(i18n::localize("credential.dialog.still_generating"));
    return false;
  }
  if (generation_->phase == Generation::Phase::Failed) {
    notify_error(generation_->message);
    return false;
  }
  // The algorithm is compared as well, so that a key made for an earlier choice is never saved
  // under the current one.
  if (generation_->phase == Generation::Phase::Running || generation_->algorithm != algorithm_) {
    notify_error(i18n::localize("credential.dialog.still_generating"));
    return false;
  }
  // This shared pointer keeps the key alive for the background encryption even if the form, or its
  // generation_, goes away first.
  const std::shared_ptr<const keys::PrivateKey> key = generation_->key;
  if (!raw_passphrase.empty()) {
    save_in_background(*draft, raw_passphrase, [key, comment = draft->name, pass = raw_passphrase]() -> StepResult {
      auto text = keys::encode_private_key(*key, comment, pass.view());
      if (!text) return std::unexpected(StepFailure{"credential.dialog.encrypt_failed", text.error().message});
      return std::move(*text);
    });
    return false;
  }
  // With no passphrase there is no encryption step to wait for, so the key is encoded right here
  // and committed in the same call.
  auto text = keys::encode_private_key(*key, draft->name, "");
  if (!text) {
    notify_error(i18n::localize("credential.dialog.encode_failed", {{"error", text.error().message}}));
    return false;
  }
  return commit(std::move(*draft), std::move(*text), host::SecretKeep{}, host::SecretClear{});
}

void CredentialForm::save_in_background(hosts::CredentialDraft draft, base::SecretString passphrase,
                                        std::function<StepResult()> work) {
  // Set before the work is posted and cleared only back on the UI thread, so save() refuses every
  // confirm in between.
  encrypting_ = true;
  Q_EMIT changed();
  QPointer<CredentialForm> weak(this);
  base::Executor::shared().post(
      [weak, draft = std::move(draft), passphrase = std::move(passphrase), work = std::move(work)]() mutable {
        // Runs on an executor thread. `work` must not touch the form, which lives on the UI thread
        // and may be destroyed meanwhile.
        auto result = std::make_shared<StepResult>(work());
        ui::post_to_ui([weak, draft = std::move(draft), passphrase = std::move(passphrase), result]() mutable {
          // The dialog closed meanwhile: nothing is stored and no key is written.
          CredentialForm* const self = weak.data();
          if (!self) return;
          // Cleared before commit(), whose changed() signal makes the dialog read this flag again.
          // The failure paths emit changed() themselves for the same reason.
          self->encrypting_ = false;
          if (!*result) {
            const auto& failure = result->error();
            self->notify_error(failure.error.empty() ? i18n::localize(failure.key)
                                                     : i18n::localize(failure.key, {{"error", failure.error}}));
            Q_EMIT self->changed();
            return;
          }
          // The file now holds a key encrypted with this passphrase, so both are stored together.
          // The password is left as it is.
          if (self->commit(std::move(draft), std::move(**result), host::SecretKeep{}, host::SecretSet{passphrase})) {
            if (self->window_) shared::update_window_notifications(self->window_);
            Q_EMIT self->close_requested();
          } else {
            Q_EMIT self->changed();
          }
        });
      });
}

bool CredentialForm::commit(hosts::CredentialDraft draft, std::optional<base::SecretString> key_bytes,
                            host::SecretChange password, host::SecretChange passphrase) {
  // A save that went on in the background may find the credential deleted meanwhile.
  if (credential_gone()) return false;
  // Written before the record is touched, so a failed write leaves the stored credential unchanged
  // and the dialog open with its inputs.
  if (key_bytes) {
    const keys::SecretBytes bytes(key_bytes->data(), key_bytes->data() + key_bytes->size());
    auto written = hosts::kept_keys::write_kept_key(store_->data(), editing_, bytes);
    if (!written) {
      notify_error(i18n::localize("credential.dialog.key_not_saved",
                                  {{"error", describe_key_file_error(written.error()).toStdString()}}));
      return false;
    }
    // Must come before the passphrase job below, whose keychain id is built from this path. With
    // the placeholder still in place, the passphrase would be filed under a name that no key file
    // has.
    draft.key_path = *written;
  }
  // Without a key path there is nothing to file a passphrase under.
  if (!draft.key_path) passphrase = host::SecretKeep{};
  const auto editing = editing_;
  const std::optional<hosts::Id> id = store_->update([&](hosts::HostData& data) -> std::optional<hosts::Id> {
    if (editing) return hosts::update_credential_record(data, *editing, draft) ? editing : std::nullopt;
    return hosts::add_credential(data, draft);
  });
  // The password's keychain id is read from the stored record, so this lookup has to follow the
  // update.
  const hosts::Credential* saved = id ? store_->data().find_credential(*id) : nullptr;
  if (saved && !is_keep(password))
    store_->queue_secret_job({keychain::SecretId::credential(saved->keychain_id), value_of(password)});
  if (draft.key_path && !is_keep(passphrase))
    store_->queue_secret_job({keychain::SecretId::passphrase(*draft.key_path), value_of(passphrase)});
  store_->flush_store_effects();

  // Set before the inputs are cleared: clearing the key text runs on_pasted_key_changed(), which
  // emits changed(), and listeners should already see the form as committed.
  committed_ = true;
  secrets_->clear_inputs();
  // Drops the generated key and also makes a generation still running discard its result when it
  // comes back.
  generation_.reset();
  key_text_input_->clear();
  pasted_key_.reset();
  Q_EMIT changed();
  return true;
}

}  // namespace korvane::credential
