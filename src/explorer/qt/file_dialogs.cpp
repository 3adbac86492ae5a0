/*
 * Builds the modal dialogs that ask for an entry's name or confirm a delete, and returns without
 * waiting for the answer. The caller gets the dialog's pointer, or null when none was opened, and
 * the choice arrives later through the `commit` callback. Both paths note the focused widget
 * before their dialog appears and restore it from the dialog's `finished` signal. Names are
 * checked here against the list passed in; creating, renaming or deleting anything is left to
 * `commit`.
 */
#include "explorer/qt/file_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "explorer/name_rules.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

namespace {

std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.data(), std::size_t(bytes.size()));
}

// Only the Exists text quotes the typed name. The switch has no default, so the empty string after
// it is reached only by a value outside the listed cases.
QString refusal_text(NameRefusal refusal, const std::string& name) {
  switch (refusal) {
    case NameRefusal::Empty: return i18n::localize("explorer.name.empty");
    case NameRefusal::Dots: return i18n::localize("explorer.name.dots");
    case NameRefusal::Slash: return i18n::localize("explorer.name.slash");
    case NameRefusal::Unchanged: return i18n::localize("explorer.name.unchanged");
    case NameRefusal::Exists: return i18n::localize("explorer.name.exists", {{"name", name}});
  }
  return {};
}

// The focus goes back when the dialog is gone, however it closed.
void give_focus_back(shared::Dialog* dialog) {
  // A QPointer, because the widget may be destroyed while the dialog is up; it then reads null and
  // the focus is left alone. Call this before the dialog opens, or the widget remembered would be
  // one inside the dialog.
  QPointer<QWidget> had = QApplication::focusWidget();
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace

shared::Dialog* open_name_dialog(QWidget* parent, const NameDialogKind& kind, std::vector<std::string> existing,
                                 std::function<void(std::string name)> commit) {
  if (QApplication::activeModalWidget()) return nullptr;
  const bool rename = kind.current.has_value();
  const QString title = rename ? i18n::localize("explorer.rename.title", {{"name", *kind.current}})
                               : i18n::localize(kind.is_file ? "explorer.new.file_title" : "explorer.new.folder_title");
  const QString initial = rename ? QString::fromStdString(*kind.current)
                                 : i18n::localize(kind.is_file ? "explorer.new.file_name" : "explorer.new.folder_name");
  auto* dialog = new shared::Dialog("name-dialog", title, parent);
  // The dialog deletes itself on closing, so a caller that keeps the returned pointer needs a
  // guarded one.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.375));
  auto* label = shared::plain_label(i18n::localize(rename ? "explorer.rename.label" : "explorer.new.label"), content);
  shared::set_text_size(label, "small");
  auto* input = new shared::TextInput("entry-name", {}, content);
  input->setText(initial);
  // The stem is what one usually retypes; the extension stays.
  const qsizetype dot = initial.lastIndexOf('.');
  // "notes.txt" has its last dot at 5, so "notes" is selected; "a.tar.gz" selects "a.tar". A
  // leading dot (".profile", 0) or none (-1) selects everything, as does a new folder's name.
  if (dot > 0 && (rename || kind.is_file))
    input->setSelection(0, int(dot));
  else
    input->selectAll();
  label->setBuddy(input);
  column->addWidget(label);
  column->addWidget(input);
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(rename ? "explorer.rename.commit" : "explorer.new.commit")));
  give_focus_back(dialog);
  // The handler outlives this call, so it owns copies of `current` and `existing`. The names are
  // those known at opening: an entry that appears later isn't noticed by this check.
  dialog->on_confirm(
      [dialog, input, current = kind.current, existing = std::move(existing), commit = std::move(commit)] {
        const std::string name = utf8(input->text());
        if (auto refused = check_entry_name(name, current, existing)) {
          shared::push_notification(dialog->parentWidget(),
                                    shared::form_error_notification(refusal_text(*refused, name), input));
          // False keeps the dialog open with the typed text, so the name can be corrected.
          return false;
        }
        // An empty `commit` is allowed: the dialog then just closes.
        if (commit) commit(name);
        return true;
      });
  dialog->open();
  input->setFocus(Qt::OtherFocusReason);
  return dialog;
}

shared::Dialog* open_delete_dialog(QWidget* parent, bool remote, std::vector<std::string> names,
                                   std::function<void()> commit, std::optional<std::string> folder) {
  // The empty check also protects `names.front()` below.
  if (names.empty() || QApplication::activeModalWidget()) return nullptr;
  const QString title = names.size() == 1 ? i18n::localize("explorer.delete.title_one", {{"name", names.front()}})
                                          : i18n::localize("explorer.delete.title_several.other",
                                                           {{"count", std::to_string(names.size())}});
  // This computer's side goes to the desktop's trash.
  QString effect = i18n::localize(remote ? "explorer.delete.remote" : "explorer.delete.trash");
  if (folder) effect = i18n::localize("explorer.delete.from_folder", {{"path", *folder}}) + ' ' + effect;
  // Taken before the call below, which shows the dialog and can move the focus; `give_focus_back`
  // needs a dialog that exists but isn't open yet.
  QPointer<QWidget> had = QApplication::focusWidget();
  auto* dialog = shared::open_confirm_dialog(title, effect, i18n::localize("common.delete"), std::move(commit), parent);
  ui::set_element_id(dialog, "delete-dialog");
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  return dialog;
}

}  // namespace korvane::explorer::qt
