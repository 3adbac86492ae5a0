/*
 * Builds the three modal dialogs of file transfers: the upload or download form, a running batch's
 * question about one item, and the question before closing with transfers unfinished. Each opener
 * returns nullptr while the application has an active modal widget; otherwise it returns a dialog
 * already open, and the outcome arrives later through the callback it was given. The form checks
 * the typed destination on confirm and stays up with the reason when it is refused. The question
 * sends its buttons through one shared guard, so that the callback runs once. Each dialog notes
 * the focused widget before it opens and focuses it again when it finishes.
 */
#include "explorer/qt/transfer_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "explorer/formats.h"
#include "explorer/qt/file_icon.h"
#include "explorer/transfer_texts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ssh/sftp/batch.h"
#include "shared/file_chooser.h"

namespace korvane::explorer::qt {

namespace {

// The length is passed along with the bytes, so a NUL inside the text does not cut the result
// short. Sizes differ from the QString's: "é" is one QChar there and two bytes here.
std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.data(), std::size_t(bytes.size()));
}

// Call this before the dialog opens: it records the focus at the moment of the call, and
// afterwards that would be a widget of the dialog itself. The QPointer turns null if the recorded
// widget is destroyed meanwhile, and the focus is then left alone.
void give_focus_back(shared::Dialog* dialog) {
  QPointer<QWidget> had = QApplication::focusWidget();
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
}

QLabel* muted(const QString& text, QWidget* parent, const char* size = "small") {
  auto* label = shared::plain_label(text, parent);
  shared::set_text_size(label, size);
  shared::set_tone(label, "muted");
  return label;
}

// The element id holds the raw path, while the visible name and folder go through shown_text.
// `show_folder` is set when the rows have no folder in common, as the name alone would not tell
// where a source lies.
QWidget* source_row(const TransferSource& s, bool show_folder, QWidget* parent) {
  const auto& kit = shared::kit_style();
  auto* row = new QWidget(parent);
  ui::set_element_id(row, "source:" + s.path);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(kit.px(0.5), kit.px(0.125), kit.px(0.5), kit.px(0.125));
  line->setSpacing(kit.px(0.5));
  line->addWidget(new FileIcon({s.name, s.is_folder ? FileIconKind::Folder : FileIconKind::File}, false,
                               FileIconStyle::Color, row));
  // A long name is cut in its middle, its end (the extension) still drawn, and shows whole
  // in its tooltip.
  auto* name = new shared::ElidedLabel("source-name", QString::fromUtf8(shown_text(s.name)), row);
  name->set_elide_mode(Qt::ElideMiddle);
  line->addWidget(name, 1);
  if (show_folder) line->addWidget(muted(QString::fromUtf8(shown_text(s.folder)), row, "xsmall"));
  return row;
}

QWidget* source_list(const TransferDialogSetup& setup, const std::optional<std::string>& folder, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  ui::set_element_id(scroll, setup.kind == TransferKind::Upload ? "upload-source-list" : "download-source-list");
  shared::set_block(scroll, "box");
  // Lets the inner widget follow the width of the scroll area, so a name is elided to the room
  // there is.
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(shared::kit_style().px(8));
  // Keeps the list out of the Tab order and away from clicks that would take the focus from the
  // destination field.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* inner = new QWidget(scroll);
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, shared::kit_style().px(0.25), 0, shared::kit_style().px(0.25));
  rows->setSpacing(0);
  for (const auto& s : setup.rows) rows->addWidget(source_row(s, !folder, inner));
  // Takes up the spare height, so that a few rows stay together at the top instead of spreading
  // out.
  rows->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

}  // namespace

// With no sources, or with a modal widget anywhere in the application, nothing opens and `commit`
// is never called, so callers must handle nullptr. `setup` is taken by value because the confirm
// handler keeps it after this function has returned.
shared::Dialog* open_transfer_dialog(QWidget* parent, TransferDialogSetup setup,
                                     std::function<void(TransferJob job)> commit) {
  if (setup.sources.empty() || QApplication::activeModalWidget()) return nullptr;
  const bool up = setup.kind == TransferKind::Upload;
  auto* dialog = new shared::Dialog(
      up ? "upload-dialog" : "download-dialog",
      i18n::localize(up ? "explorer.transfer.upload_title" : "explorer.transfer.download_title"), parent);
  // The dialog deletes itself once closed; a caller that keeps the returned pointer needs a
  // QPointer or must drop it by then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const auto& kit = shared::kit_style();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kit.px(0.75));
  auto* summary =
      shared::plain_label(QString::fromUtf8(transfer_summary(setup.kind, setup.rows, setup.endpoint)), content);
  ui::set_element_id(summary, "transfer-summary");
  summary->setWordWrap(true);
  column->addWidget(summary);
  auto* sources = new QVBoxLayout;
  sources->setSpacing(kit.px(0.25));
  // When the rows share a folder it is named once above the list and the rows leave it out;
  // otherwise each row shows its own.
  const auto folder = common_folder(setup.rows);
  if (folder)
    sources->addWidget(
        muted(i18n::localize("explorer.transfer.in_folder", {{"folder", shown_text(*folder)}}), content));
  sources->addWidget(source_list(setup, folder, content));
  column->addLayout(sources);
  if (setup.another_unfinished) {
    auto* note = muted(i18n::localize("explorer.transfer.queued_note"), content);
    ui::set_element_id(note, "transfer-queued-note");
    note->setWordWrap(true);
    column->addWidget(note);
  }
  auto* label =
      shared::plain_label(i18n::localize(up ? "explorer.transfer.target" : "explorer.transfer.download_to"), content);
  shared::set_text_size(label, "small");
  column->addWidget(label);
  auto* input = new shared::TextInput(up ? "upload-target" : "download-target", {}, content);
  input->setText(QString::fromUtf8(setup.proposed));
  label->setBuddy(input);
  if (up) {
    column->addWidget(input);
  } else {
    auto* line = new QHBoxLayout;
    line->setSpacing(kit.px(0.5));
    line->addWidget(input, 1);
    auto* browse = new shared::Button("download-browse", i18n::localize("explorer.browse"),
                                      shared::ButtonVariant::Outline, content);
    line->addWidget(browse);
    column->addLayout(line);
    // The picker answers after this function has returned, so the field is held by a pointer that
    // turns null with it.
    QPointer<shared::TextInput> field(input);
    browse->on_click([dialog, field] {
      auto* picker = shared::new_file_chooser(dialog, i18n::localize("explorer.transfer.choose_download_folder"));
      picker->setAttribute(Qt::WA_DeleteOnClose);
      picker->setFileMode(QFileDialog::Directory);
      picker->setOption(QFileDialog::ShowDirsOnly);
      QObject::connect(picker, &QFileDialog::fileSelected, dialog, [field](const QString& chosen) {
        if (field && !chosen.isEmpty()) field->setText(chosen);
      });
      picker->open();
    });
  }
  auto* error = shared::plain_label({}, content);
  ui::set_element_id(error, up ? "upload-form-error" : "download-form-error");
  shared::set_tone(error, "danger");
  error->setWordWrap(true);
  // Hidden, the label takes no room in the column, so the form opens without a gap.
  error->hide();
  column->addWidget(error);
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer(up ? "upload-confirm" : "download-confirm",
                                  i18n::localize(up ? "explorer.transfer.upload" : "explorer.transfer.download")));
  give_focus_back(dialog);
  // `setup` and `commit` are moved into the handler: code below this must not read them. The
  // handler can run several times, once for each refused try, so the job gets a copy of the
  // sources.
  dialog->on_confirm([dialog, input, error, setup = std::move(setup), commit = std::move(commit)] {
    const std::string target = utf8(input->text());
    if (auto refused = check_transfer_target(setup.kind, target)) {
      // Read before the reason is shown, since showing it changes the height that
      // grow_keeping_footer needs to compare with.
      const int was = dialog->height();
      error->setText(QString::fromUtf8(*refused));
      error->show();
      input->set_invalid(true);
      // The dialog grows upwards for the reason: the list of what goes keeps its size, and
      // the button just pressed stays under the pointer.
      dialog->grow_keeping_footer(was);
      return false;
    }
    if (commit) commit(TransferJob{setup.kind, setup.sources, target});
    return true;
  });
  dialog->open();
  // Comes after open(), so that the destination field has the focus whatever opening the dialog
  // chose.
  input->setFocus(Qt::OtherFocusReason);
  return dialog;
}

// When nullptr is returned `answer` is never called, so the question still stands and the caller
// has to ask it again. `setup.id` is not read here: the callback carries just the choice and the
// box, and the caller must know which question it belongs to.
shared::Dialog* open_question_dialog(QWidget* parent, const QuestionSetup& setup,
                                     std::function<void(std::uint8_t answer, bool apply_to_all)> answer) {
  if (QApplication::activeModalWidget()) return nullptr;
  namespace a = ssh::sftp::choice;
  const QuestionTexts texts = question_texts(setup.kind, setup.direction);
  auto* dialog = new shared::Dialog("transfer-question", QString::fromUtf8(texts.title), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.75));
  // A path or a reason quoting one may be a single long word: it breaks where the line ends.
  auto* item = shared::breaking_label(QString::fromUtf8(shown_text(setup.item)), content);
  ui::set_element_id(item, "transfer-question-item");
  shared::set_text_size(item, "small");
  column->addWidget(item);
  auto* cause = shared::breaking_label(QString::fromUtf8(setup.cause), content);
  shared::set_text_size(cause, "small");
  shared::set_tone(cause, "muted");
  ui::set_element_id(cause, "transfer-question-cause");
  column->addWidget(cause);
  // Stays null for a question without the box; the answer then reports false for apply_to_all.
  shared::Checkbox* all = nullptr;
  if (texts.apply_to_all_box) {
    all = new shared::Checkbox("transfer-apply-all", i18n::localize("explorer.question.apply_to_all"), content);
    column->addWidget(all);
  }
  dialog->set_content(content);
  auto* footer = shared::build_dialog_footer("transfer-question-confirm", QString::fromUtf8(texts.confirm));
  ui::set_element_id(footer->cancel_button(), "transfer-question-cancel");
  footer->cancel_button()->set_label(QString::fromUtf8(texts.cancel));
  // One answer, whichever way the dialog goes.
  auto answered = std::make_shared<bool>(false);
  // Each handler below holds its own copy of this lambda, so the flag sits behind a shared_ptr: a
  // plain bool would be separate in each copy. `all` is captured by value, so the box must be
  // created before this point.
  auto send = [answered, all, answer = std::move(answer)](std::uint8_t choice) {
    if (*answered) return;
    *answered = true;
    // The flag is already set here, so a callback that leads back into `send` cannot answer twice.
    if (answer) answer(choice, all && all->isChecked());
  };
  auto* skip =
      new shared::Button("transfer-question-skip", QString::fromUtf8(texts.skip), shared::ButtonVariant::Outline);
  skip->on_click([dialog, send] {
    // The answer goes before the cancel. Skip sends kSkip and sets the flag; cancel() then reaches
    // the cancel handler, whose kCancel is dropped. The other way round, kCancel would be the
    // answer.
    send(a::kSkip);
    dialog->cancel();
  });
  footer->add_button(skip);
  if (texts.restart) {
    auto* restart = new shared::Button("transfer-question-restart", QString::fromUtf8(*texts.restart),
                                       shared::ButtonVariant::Outline);
    restart->on_click([dialog, send] {
      send(a::kRestart);
      dialog->cancel();
    });
    footer->add_button(restart);
  }
  dialog->set_footer(footer);
  give_focus_back(dialog);
  // The confirm button's answer depends on the question, and is copied because `texts` ends with
  // this function.
  dialog->on_confirm([send, choice = texts.confirm_answer] {
    send(choice);
    return true;
  });
  dialog->on_cancel([send] { send(a::kCancel); });
  dialog->open();
  return dialog;
}

shared::Dialog* open_close_transfer_dialog(QWidget* parent, TransferKind direction,
                                           const std::optional<std::string>& detail, std::function<void()> stop) {
  if (QApplication::activeModalWidget()) return nullptr;
  const CloseTexts texts = close_transfer_texts(direction, detail);
  // Read here rather than through give_focus_back, because open_confirm_dialog returns a dialog
  // that is already open and may have taken the focus.
  QPointer<QWidget> had = QApplication::focusWidget();
  auto* dialog = shared::open_confirm_dialog(QString::fromUtf8(texts.title), QString::fromUtf8(texts.message),
                                             QString::fromUtf8(texts.stop), std::move(stop), parent);
  ui::set_element_id(dialog, "close-transfer-dialog");
  dialog->footer()->cancel_button()->set_label(QString::fromUtf8(texts.keep));
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  return dialog;
}

}  // namespace korvane::explorer::qt
