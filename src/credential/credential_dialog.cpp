/*
 * Builds the fields for all credential kinds and key sources once, then only shows, hides and
 * fills them from a CredentialForm. Control runs in a loop: a click on a segmented control calls a
 * choose method of the form, the form emits changed, and the view renders again from the form's
 * getters. The form also supplies the input widgets, which the view places in its own layouts.
 * Opening ties the lifetimes together: form and view belong to the dialog, which deletes itself on
 * close. Confirming goes through the form's save, which can finish later and then ask for the
 * close by a signal.
 */
#include "credential/credential_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "credential/credential_texts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/form_scroll.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "shared/segmented_control.h"
#include "ui/element_id.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;

// A labelled field of the form: its label, the control and an optional description.
struct Field {
  // Holds the label, control and description, so hiding this one widget removes the whole field.
  // It belongs to the layout it was added to, not to this struct.
  QWidget* box = nullptr;
  QLabel* description = nullptr;
};

// The box takes the id with "-field" added, so the control can keep the bare one:
// "credential-password" is the input and "credential-password-field" the whole field. A null
// control leaves just the label and description.
Field make_field(QVBoxLayout* into, std::string_view id, const QString& label, QWidget* control) {
  Field f;
  f.box = new QWidget;
  ui::set_element_id(f.box, std::string(id) + "-field");
  auto* column = new QVBoxLayout(f.box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.25));
  auto* title = shared::plain_label(label, f.box);
  shared::set_text_size(title, "small");
  column->addWidget(title);
  if (control) column->addWidget(control);
  f.description = shared::plain_label({}, f.box);
  f.description->setWordWrap(true);
  shared::set_text_size(f.description, "xsmall");
  shared::set_tone(f.description, "muted");
  // A hidden widget takes no room in a layout, so a field without a description leaves no blank
  // line under its control.
  f.description->setVisible(false);
  column->addWidget(f.description);
  into->addWidget(f.box);
  return f;
}

// The note is made without a parent and gets one when the layout takes it. It starts out visible
// and without text; render() decides later whether it applies.
QLabel* make_note(QVBoxLayout* into, std::string_view id, std::string_view tone = "muted") {
  auto* note = shared::plain_label({});
  ui::set_element_id(note, id);
  note->setWordWrap(true);
  shared::set_text_size(note, "small");
  shared::set_tone(note, tone);
  into->addWidget(note);
  return note;
}

// An empty text hides the description as well as clearing it, so callers can pass a conditional
// text without a separate visibility call.
void describe(const Field& f, const QString& text) {
  f.description->setText(text);
  f.description->setVisible(!text.isEmpty());
}

// The form and this view both live under the dialog, and the form can be destroyed first. The
// callbacks of the segmented controls therefore hold it by QPointer and do nothing once it is
// gone.
class CredentialDialogView : public QWidget {
 public:
  explicit CredentialDialogView(CredentialForm* form) : form_(form) {
    ui::set_element_id(this, "credential-form");
    const auto& style = shared::kit_style();
    setMinimumWidth(style.px(30));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.px(0.75));

    // The segment index is the value of the CredentialKind: the selection is set by casting the
    // enum, and the clicked index goes to choose_kind() as it is. The segments must stay in the
    // enum's order; clicking index 2, the last, picks Agent.
    kind_ = new shared::SegmentedControl("credential-kind",
                                         {{credential_kind_label(CredentialKind::Password), {}, false},
                                          {credential_kind_label(CredentialKind::Key), {}, false},
                                          {credential_kind_label(CredentialKind::Agent), {}, false}},
                                         static_cast<int>(form->kind()), [form = QPointer(form)](int i) {
                                           if (form) form->choose_kind(i);
                                         });
    // Kind, name and user apply to every credential, so the returned fields are not kept. The
    // fields that render() shows and hides go into members.
    make_field(column, "credential-kind", i18n::localize("credential.dialog.kind"), kind_);
    make_field(column, "credential-name", i18n::localize("credential.dialog.name"), form->name_input());
    make_field(column, "credential-user", i18n::localize("credential.dialog.user"), form->user_input());
    password_ = make_field(column, "credential-password", i18n::localize("credential.dialog.password"),
                           form->secrets()->secret_input());

    // The private-key section.
    const bool no_folder = !form->key_dir();
    // Pasted and generated keys need a folder to be stored in. Without one, both segments are
    // disabled and carry this tip, which leaves the local file as the choice. This is read once,
    // as the view is built.
    const QString no_folder_tip = no_folder ? i18n::localize("credential.dialog.no_key_dir") : QString();
    source_ =
        new shared::SegmentedControl("credential-key-source",
                                     {{i18n::localize("credential.key_source.file"), {}, false},
                                      {i18n::localize("credential.key_source.paste"), no_folder_tip, no_folder},
                                      {i18n::localize("credential.key_source.generate"), no_folder_tip, no_folder}},
                                     static_cast<int>(form->key_source()), [form = QPointer(form)](int i) {
                                       if (form) form->choose_key_source(i);
                                     });
    auto* key_box = new QWidget;
    auto* key_column = new QVBoxLayout(key_box);
    key_column->setContentsMargins(0, 0, 0, 0);
    key_column->setSpacing(style.px(0.5));
    key_column->addWidget(source_);
    // The path row and the text area share the box under the source control. At most one of them
    // shows, and with a generated key neither does.
    key_path_row_ = form->secrets()->key_path_row();
    key_column->addWidget(key_path_row_);
    key_column->addWidget(form->key_text_input());
    // The area is four to eight text lines high, plus a little room around them. With a line
    // height of 20 px that is 80 to 160 px plus px(0.75), measured once from the font in use now.
    form->key_text_input()->setMinimumHeight(form->key_text_input()->fontMetrics().height() * 4 + style.px(0.75));
    form->key_text_input()->setMaximumHeight(form->key_text_input()->fontMetrics().height() * 8 + style.px(0.75));
    private_key_ =
        make_field(column, "credential-private-key", i18n::localize("credential.dialog.private_key"), key_box);
    private_key_.description->setObjectName("credential-kept-key");

    // Index and enum value must agree here too: 0 is Ed25519 and 1 is RSA 4096. The names are the
    // same in every language, so they are not localized.
    algorithm_ = new shared::SegmentedControl(
        "credential-key-algorithm", {{QStringLiteral("Ed25519"), {}, false}, {QStringLiteral("RSA 4096"), {}, false}},
        static_cast<int>(form->algorithm()), [form = QPointer(form)](int i) {
          if (form) form->choose_algorithm(i);
        });
    algorithm_field_ =
        make_field(column, "credential-algorithm", i18n::localize("credential.dialog.algorithm"), algorithm_);

    auto* public_box = new QWidget;
    auto* public_column = new QVBoxLayout(public_box);
    public_column->setContentsMargins(0, 0, 0, 0);
    pending_ = shared::plain_label(i18n::localize("credential.dialog.generating"), public_box);
    ui::set_element_id(pending_, "credential-public-key-pending");
    shared::set_tone(pending_, "muted");
    public_column->addWidget(pending_);
    generate_error_ = shared::plain_label({}, public_box);
    ui::set_element_id(generate_error_, "credential-generate-error");
    shared::set_tone(generate_error_, "danger");
    generate_error_->setWordWrap(true);
    public_column->addWidget(generate_error_);
    public_row_ = new QWidget(public_box);
    auto* row = new QHBoxLayout(public_row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.px(0.25));
    // A key line has no spaces to break at: it wraps anywhere, in a box of three lines.
    public_key_ = new shared::TextArea("credential-public-key", {}, public_row_);
    public_key_->set_mono(true);
    // Read-only rather than disabled, so part of the key can still be selected with the mouse.
    public_key_->setReadOnly(true);
    public_key_->setWordWrapMode(QTextOption::WrapAnywhere);
    public_key_->setFixedHeight(public_key_->fontMetrics().height() * 3 + style.px(0.75));
    row->addWidget(public_key_, 1);
    auto* copy = new shared::Button("copy-public-key", i18n::localize("credential.dialog.copy_public_key"));
    // Wrapping is only visual, so toPlainText() gives the key back as one line without added
    // breaks, ready for an authorized_keys file.
    copy->on_click([this] { QApplication::clipboard()->setText(public_key_->toPlainText()); });
    row->addWidget(copy);
    public_column->addWidget(public_row_);
    public_field_ = make_field(column, "credential-public", i18n::localize("credential.dialog.public_key"), public_box);
    passphrase_ = make_field(column, "credential-passphrase", i18n::localize("credential.dialog.passphrase"),
                             form->secrets()->passphrase_input());

    // The notes with a fixed text get it here. The keychain and usage notes depend on the form, so
    // render() writes theirs.
    agent_note_ = make_note(column, "credential-agent-note");
    agent_note_->setText(agent_note_text());
    keychain_note_ = make_note(column, "credential-keychain-note");
    drops_note_ = make_note(column, "credential-kept-key-note", "warning");
    drops_note_->setText(i18n::localize("credential.dialog.drops_kept_key"));
    usage_note_ = make_note(column, "credential-usage");
    saving_note_ = make_note(column, "credential-saving");
    saving_note_->setText(i18n::localize("credential.dialog.encrypting"));

    connect(form, &CredentialForm::changed, this, [this] { render(); });
    // The first render must come after the last widget is made, because it dereferences them all.
    render();
  }

 private:
  // Sets every widget afresh instead of tracking what changed, so it can run any number of times.
  // It must only read the form: changed leads back here, so changing the form from here could
  // loop.
  void render() {
    const CredentialForm& f = *form_;
    const bool key = f.kind() == CredentialKind::Key;
    const KeySource source = f.key_source();
    kind_->set_selected(static_cast<int>(f.kind()));
    source_->set_selected(static_cast<int>(source));
    algorithm_->set_selected(static_cast<int>(f.algorithm()));
    password_.box->setVisible(f.kind() == CredentialKind::Password);
    describe(password_, {});
    private_key_.box->setVisible(key);
    // The kind needs no test here, since the row sits inside private_key_.box, which is hidden for
    // the other kinds.
    key_path_row_->setVisible(source == KeySource::File);
    if (auto* const text = f.key_text_input()) text->setVisible(source == KeySource::Paste);
    describe(private_key_, f.shows_kept_key_note() ? i18n::localize("credential.dialog.kept_key") : QString());
    algorithm_field_.box->setVisible(key && source == KeySource::Generate);
    describe(algorithm_field_,
             f.algorithm() == KeyAlgorithm::Rsa ? i18n::localize("credential.dialog.rsa_note") : QString());

    const auto line = f.shown_public_key();
    const auto& generation = f.generation();
    const bool generate = source == KeySource::Generate;
    const bool failed = generate && generation && generation->phase == Generation::Phase::Failed;
    // Before a generation exists and while one runs, there is neither a line nor a failure, so the
    // waiting label shows. A failure replaces it with the message, a finished key with the row.
    pending_->setVisible(generate && !failed && !line);
    generate_error_->setVisible(failed);
    if (failed) generate_error_->setText(generation->message);
    public_row_->setVisible(line.has_value());
    // Setting the text resets the cursor and selection even when it is the same text, so an
    // unrelated change of the form must not reach setPlainText().
    if (public_key_->toPlainText() != line.value_or(QString())) public_key_->setPlainText(line.value_or(QString()));
    // When generating, the field shows even without a key, to hold the waiting label or the error.
    // For a file or pasted key it appears only once there is a line to show.
    public_field_.box->setVisible(key && (generate || line));
    describe(public_field_, generate && line ? i18n::localize("credential.dialog.public_key_note") : QString());
    passphrase_.box->setVisible(key && f.shows_passphrase());
    describe(passphrase_, {});

    agent_note_->setVisible(f.kind() == CredentialKind::Agent);
    keychain_note_->setVisible(f.kind() != CredentialKind::Agent);
    // One note serves three cases, in this order: a failed read of the secret, then of the
    // passphrase, then whether a keychain is available. A failure of both shows only the secret's.
    QString read_failure = f.secrets()->read_failure(host::SecretFields::Input::Secret);
    if (read_failure.isEmpty()) read_failure = f.secrets()->read_failure(host::SecretFields::Input::Passphrase);
    keychain_note_->setText(!read_failure.isEmpty() ? read_failure
                                                    : i18n::localize(f.secrets()->keychain_available()
                                                                         ? "credential.dialog.keychain_note"
                                                                         : "credential.dialog.no_keychain_note"));
    drops_note_->setVisible(f.shows_drops_kept_key());
    usage_note_->setVisible(f.usage_count() > 0);
    if (f.usage_count() > 0) {
      QString text = count_text("credential.dialog.usage", f.usage_count());
      // A pasted or generated key adds a second sentence, since the hosts counted will then use a
      // new key. A key file gets the count alone.
      if (key && source != KeySource::File) text += ' ' + i18n::localize("credential.dialog.usage_new_key");
      usage_note_->setText(text);
    }
    saving_note_->setVisible(f.encrypting());
    // Fields come and go: the dialog takes the size its content asks for, within the screen
    // less the room its newest notice takes below it.
    QTimer::singleShot(0, this, [this] {
      // During the first render the view has no parent yet, so window() would be the view itself
      // and the cast would give null. Waiting for the event loop lets the dialog take the view in
      // first.
      if (auto* dialog = dynamic_cast<shared::Dialog*>(window())) dialog->fit_to_content();
    });
  }

  // Not owned. It is read only in the constructor and in render(), which runs on the form's own
  // signal, so the form is alive whenever this is used.
  CredentialForm* form_;
  shared::SegmentedControl* kind_ = nullptr;
  shared::SegmentedControl* source_ = nullptr;
  shared::SegmentedControl* algorithm_ = nullptr;
  Field password_, private_key_, algorithm_field_, public_field_, passphrase_;
  QWidget* key_path_row_ = nullptr;
  QLabel* pending_ = nullptr;
  QLabel* generate_error_ = nullptr;
  QWidget* public_row_ = nullptr;
  shared::TextArea* public_key_ = nullptr;
  QLabel* agent_note_ = nullptr;
  QLabel* keychain_note_ = nullptr;
  QLabel* drops_note_ = nullptr;
  QLabel* usage_note_ = nullptr;
  QLabel* saving_note_ = nullptr;
};

}  // namespace

// The text is chosen when compiling, not while running. Outside Windows the English one names
// SSH_AUTH_SOCK.
QString agent_note_text() {
#ifdef _WIN32
  return i18n::localize("credential.dialog.agent_note_windows");
#else
  return i18n::localize("credential.dialog.agent_note");
#endif
}

// Returns as soon as the dialog is shown, without waiting for an answer. The dialog deletes
// itself, so a caller that keeps the result should hold it in a QPointer.
shared::Dialog* open_credential_dialog(CredentialDialogMode mode, std::optional<hosts::Id> credential_id,
                                       std::shared_ptr<host::HostStore> store, QWidget* window) {
  const bool edit = mode == CredentialDialogMode::Edit;
  auto* dialog =
      new shared::Dialog("credential-dialog",
                         i18n::localize(edit ? "credential.dialog.title_edit" : "credential.dialog.title_new"), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The form lives as long as the dialog; results of its tasks that come later are dropped.
  auto* form = new CredentialForm(mode, credential_id, std::move(store), window, dialog);
  // Its form scrolls as a whole where the screen is shorter than it (a large interface font),
  // rather than pressing its fields below their height. Made inside the dialog, so that its
  // scroll bar is styled once, in place.
  auto* area = new shared::FormScroll(dialog);
  ui::set_element_id(area, "credential-form-scroll");
  area->setWidget(new CredentialDialogView(form));
  dialog->set_content(area);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(edit ? "common.save" : "credential.dialog.create")));
  // Returning true lets the dialog close. A save that is refused or still encrypting returns false
  // and keeps it open. When a later save finishes, close_requested confirms again, and committed()
  // then answers true before save() could run a second time.
  dialog->on_confirm([form] { return form->committed() || form->save(); });
  QObject::connect(form, &CredentialForm::close_requested, dialog, [dialog] { dialog->confirm(); });
  // Qt applies a change of modality only when a window is next shown, so this must come before
  // show().
  dialog->setModal(true);
  dialog->show();
  if (!edit) {
    // The focus is set from the event loop, after the dialog is shown. The input may be gone by
    // then, hence the QPointer. Edit leaves the focus where the dialog puts it.
    QPointer<shared::TextInput> name(form->name_input());
    QTimer::singleShot(0, dialog, [name] {
      if (name) name->setFocus(Qt::OtherFocusReason);
    });
  }
  return dialog;
}

}  // namespace korvane::credential
