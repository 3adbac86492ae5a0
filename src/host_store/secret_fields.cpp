/*
 * Holds a form's secret inputs and works out what a save should do with each one.
 * load_saved_secrets reads the keychain on an executor thread and posts the result to the UI
 * thread, where take_read fills the empty inputs and marks them loaded. change then combines the
 * text with that mark: "x" sets, empty and loaded clears, empty and not loaded keeps. Widgets and
 * flags are touched on the UI thread only; the background work carries a weak pointer and its own
 * reference to the store.
 */
#include "host_store/secret_fields.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QHBoxLayout>

#include "hosts/model/host_rules.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "base/executor.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "shared/file_chooser.h"

namespace korvane::host {

namespace {

// A QString's text in wiped memory; the QString itself is the input's own buffer.
base::SecretString secret_of(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  base::SecretString out(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // The UTF-8 bytes are a second plain copy of the secret, so they are wiped as soon as the
  // SecretString has its own.
  base::secure_zero(const_cast<char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
  return out;
}

// Where the chooser opens: beside the key already named, else where SSH keeps keys.
QString key_chooser_start(const std::string& typed) {
  const QFileInfo named(QString::fromStdString(typed));
  // A relative path would be resolved against the folder the program was started from, so it is
  // passed over, as is a path whose folder does not exist. For "/home/u/keys/id_rsa" the chooser
  // opens in "/home/u/keys".
  if (!typed.empty() && named.isAbsolute() && named.dir().exists()) return named.absolutePath();
  const QDir ssh(QDir::home().filePath(QStringLiteral(".ssh")));
  return ssh.exists() ? ssh.path() : QDir::homePath();
}

shared::TextInput* new_masked(const std::string& id) {
  if (id.empty()) return nullptr;
  auto* input = new shared::TextInput(id, i18n::localize("host.secret_fields.ask_each_time"));
  input->set_masked(true);
  return input;
}

using Read = std::expected<std::optional<base::SecretString>, std::string>;

struct ReadResult {
  std::optional<Read> secret;
  std::optional<Read> passphrase;
};

// A failed read is no answer: the field stays unread, so a save keeps what the keychain
// holds instead of taking the empty field for an emptied one.
Read read_entry(keychain::CredentialStore& store, const keychain::SecretId& id) {
  auto got = store.get(id);
  if (!got) return std::unexpected(std::move(got.error()));
  // A missing entry and an empty one both count as a successful read that found nothing, so the
  // input still becomes loaded.
  if (!*got || (*got)->empty()) return std::optional<base::SecretString>{};
  return std::move(*got);
}

void fill_if_empty(shared::TextInput* input, const std::optional<base::SecretString>& value) {
  // Text typed while the read was running wins over the saved value.
  if (!input || !value || !input->text().isEmpty()) return;
  input->setText(QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size())));
}

}  // namespace

SecretChange secret_change_of(const base::SecretString& text, bool loaded) {
  if (!text.empty()) return SecretSet{text};
  if (loaded) return SecretClear{};
  return SecretKeep{};
}

SecretFields::SecretFields(std::shared_ptr<keychain::CredentialStore> store, SecretFieldIds ids, QString key_path,
                           QObject* parent)
    : QObject(parent), store_(std::move(store)), ids_(std::move(ids)) {
  secret_ = new_masked(ids_.secret);
  passphrase_ = new_masked(ids_.passphrase);
  if (!ids_.key_path.empty()) {
    key_path_ = new shared::TextInput(ids_.key_path, i18n::localize("host.secret_fields.key_path_placeholder"));
    key_path_->setText(key_path);
    connect(key_path_, &QLineEdit::textChanged, this, &SecretFields::key_path_changed);
  }
  // The watch is set up only when the keychain is not available yet; a form that starts with it
  // available never emits availability_changed.
  last_available_ = keychain_available();
  refresh_enabled();
  if (!last_available_) watch_availability();
}

// The key path input comes before its row on purpose. The list holds raw pointers copied up front,
// and deleting the row also deletes the input inside it; checked first, the input still has its
// parent and is skipped.
SecretFields::~SecretFields() {
  // Inputs that no view took are still ours to delete.
  for (QWidget* w : {static_cast<QWidget*>(secret_), static_cast<QWidget*>(passphrase_),
                     static_cast<QWidget*>(key_path_), static_cast<QWidget*>(key_path_row_)})
    if (w && !w->parent()) delete w;
}

QWidget* SecretFields::key_path_row() {
  // Later calls get the same row, and a form without a key path input gets null. Adding the input
  // to the layout below makes the row its parent.
  if (key_path_row_ || !key_path_) return key_path_row_;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(shared::kit_style().px(0.5));
  layout->addWidget(key_path_, 1);
  auto* choose = new shared::Button(ids_.choose_key, i18n::localize("host.secret_fields.choose"));
  layout->addWidget(choose);
  choose->on_click([this, row] {
    const QString path = shared::choose_open_file(row->window(), i18n::localize("host.secret_fields.choose_key_prompt"),
                                                  key_chooser_start(key_path_text()));
    if (!path.isEmpty() && key_path_) key_path_->setText(path);
  });
  key_path_row_ = row;
  return row;
}

void SecretFields::set_temporary(bool temporary) {
  temporary_ = temporary;
  refresh_enabled();
}

bool SecretFields::keychain_available() const {
  return store_ && store_->available();
}

base::SecretString SecretFields::text(Input input) const {
  const shared::TextInput* field = input == Input::Secret ? secret_.data() : passphrase_.data();
  return field ? secret_of(field->text()) : base::SecretString();
}

SecretChange SecretFields::change(Input input) const {
  return secret_change_of(text(input), loaded(input));
}

std::string SecretFields::key_path_text() const {
  return key_path_ ? hosts::trim_copy(key_path_->text().toStdString()) : std::string();
}

void SecretFields::load_saved_secrets(std::optional<keychain::SecretId> secret, std::optional<std::string> key_path) {
  if (!store_ || (!secret && !key_path)) return;
  // Each load takes a new number, and a result is used only while its number is the latest. If
  // load 1 answers after load 2 has started, it finds load_token_ at 2 and is dropped.
  const std::uint64_t token = ++load_token_;
  // The worker only passes this pointer along. It is looked at on the UI thread, so the form
  // cannot vanish between the check and the use.
  QPointer<SecretFields> weak(this);
  base::Executor::shared().post(
      [weak, token, store = store_, secret = std::move(secret), key_path = std::move(key_path)] {
        auto result = std::make_shared<ReadResult>();
        if (secret) result->secret = read_entry(*store, *secret);
        // Without a key path no passphrase is looked up, and the passphrase input keeps its loaded
        // state as it was.
        if (key_path && !key_path->empty())
          result->passphrase = read_entry(*store, keychain::SecretId::passphrase(*key_path));
        ui::post_to_ui([weak, token, result] {
          SecretFields* const self = weak.data();
          if (!self || self->load_token_ != token) return;
          // The outer optional tells whether this entry was asked for at all; the Read inside
          // tells whether the keychain answered.
          if (result->secret) self->take_read(Input::Secret, *result->secret);
          if (result->passphrase) self->take_read(Input::Passphrase, *result->passphrase);
          Q_EMIT self->secrets_loaded();
        });
      });
}

void SecretFields::take_read(Input input, const std::expected<std::optional<base::SecretString>, std::string>& read) {
  shared::TextInput* field = input == Input::Secret ? secret_.data() : passphrase_.data();
  QString& failure = input == Input::Secret ? secret_failure_ : passphrase_failure_;
  if (!read) {
    failure = i18n::localize("host.secret_fields.read_failed", {{"error", read.error()}});
    if (field) {
      // The input is empty unless the user has typed, so the placeholder is where the failure
      // shows; the tooltip carries it in full beside typed text.
      field->setPlaceholderText(failure);
      field->setToolTip(failure);
    }
    return;
  }
  failure.clear();
  fill_if_empty(field, *read);
  (input == Input::Secret ? secret_loaded_ : passphrase_loaded_) = true;
}

void SecretFields::reset_passphrase_input(const QString& placeholder) {
  // An empty input must now mean keep. Had the mark stayed set from the former key, a save would
  // clear a passphrase that was never read.
  passphrase_loaded_ = false;
  passphrase_failure_.clear();
  if (!passphrase_) return;
  passphrase_->clear();
  passphrase_->setToolTip({});
  passphrase_->setPlaceholderText(placeholder);
}

void SecretFields::clear_inputs() {
  if (secret_) secret_->clear();
  if (passphrase_) passphrase_->clear();
}

void SecretFields::refresh_enabled() {
  // A temporary value is not written to the keychain, so its inputs do not wait for one.
  const bool enabled = temporary_ || keychain_available();
  for (shared::TextInput* input : {secret_.data(), passphrase_.data()})
    if (input) input->setEnabled(enabled);
}

// The keychain settles once, shortly after start; the store tells when, on its own thread.
void SecretFields::watch_availability() {
  // Without a store the keychain counts as unavailable for good, and the inputs stay disabled
  // unless the form is temporary.
  if (!store_) return;
  QPointer<SecretFields> weak(this);
  store_->when_available([weak] {
    ui::post_to_ui([weak] {
      SecretFields* const self = weak.data();
      // The flag lets the signal out once, even if the store were to call back again.
      if (!self || self->last_available_) return;
      self->last_available_ = true;
      self->refresh_enabled();
      Q_EMIT self->availability_changed();
    });
  });
}

}  // namespace korvane::host
