/*
 * Builds and opens the dialog that asks for a tmux session name, either for a new session or, when
 * an initial name is given, for a rename. Everything is laid out first and the check is attached
 * as the confirm handler. On confirm the typed text goes through check_session_name: a refusal
 * becomes a notification tied to the field, and an accepted name reaches the caller's callback on
 * a later turn of the event loop.
 */
#include "tmux/name_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "tmux/commands.h"
#include "ui/element_id.h"

namespace korvane::tmux {

// The dialog deletes itself on close, so the returned pointer must not be used after that.
shared::Dialog* open_tmux_name_dialog(std::optional<std::string> initial, std::vector<std::string> taken,
                                      std::function<void(std::optional<std::string>)> on_confirm, QWidget* window) {
  const bool rename = initial.has_value();
  auto* dialog =
      new shared::Dialog("tmux-name-dialog", i18n::localize(rename ? "tmux.rename.title" : "tmux.new.title"), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.375));
  auto* label = new QLabel(i18n::localize("tmux.name.label"), content);
  label->setTextFormat(Qt::PlainText);
  shared::set_text_size(label, "small");
  auto* input = new shared::TextInput("tmux-session-name", i18n::localize("tmux.name.placeholder"), content);
  // The old name starts out selected, so typing replaces it at once.
  if (initial) {
    input->setText(QString::fromStdString(*initial));
    input->selectAll();
  }
  label->setBuddy(input);
  column->addWidget(label);
  column->addWidget(input);
  QLabel* description = nullptr;
  if (!rename) {
    description = new QLabel(i18n::localize("tmux.name.description"), content);
    ui::set_element_id(description, "tmux-session-name-description");
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    shared::set_text_size(description, "xsmall");
    shared::set_tone(description, "muted");
    // It gives way while a refusal says the rule it states, keeping its room so that the
    // buttons stay where they are; the next edit brings it back.
    QSizePolicy room = description->sizePolicy();
    room.setRetainSizeWhenHidden(true);
    description->setSizePolicy(room);
    QObject::connect(input, &QLineEdit::textChanged, description, [description] { description->show(); });
    column->addWidget(description);
  }
  dialog->set_content(content);
  dialog->set_footer(
      shared::build_dialog_footer("commit", i18n::localize(rename ? "common.save" : "tmux.new.confirm")));
  QPointer<QWidget> owner(window);
  // Stays null for a rename, which has no description; the handler tests it before each use.
  QPointer<QLabel> hint(description);
  dialog->on_confirm([input, hint, initial, taken = std::move(taken), run = std::move(on_confirm), owner] {
    const auto check = check_session_name(input->text().toStdString(), initial, taken);
    // Undoes the hiding left by an earlier refusal, so that each confirm decides afresh whether
    // the hint shows.
    if (hint) hint->show();
    if (const auto* refused = std::get_if<name_check::Refuse>(&check)) {
      // name is only a view, so typed has to hold the text for as long as name is read.
      const std::string typed = input->text().toStdString();
      const std::string_view name = base::trim_unicode_white(typed);
      // Only a breach of the name rule hides the hint. A blank field, or a well-formed name
      // refused because another session has it, leaves it in place.
      if (hint && !name.empty() && !is_valid_session_name(name)) hint->hide();
      shared::push_notification(owner,
                                shared::form_error_notification(QString::fromStdString(refused->message), input));
      input->setFocus(Qt::OtherFocusReason);
      return false;
    }
    // A result that is neither Refuse nor Accept closes without a call to run. The name is copied
    // into the timer's call because check is gone when it fires, and with owner as its context the
    // call is dropped if that window is destroyed first.
    if (const auto* accepted = std::get_if<name_check::Accept>(&check)) {
      // After the dialog closed, as the caller may open the next one.
      QTimer::singleShot(0, owner, [run, name = accepted->name] { run(name); });
    }
    return true;
  });
  dialog->open();
  input->setFocus();
  return dialog;
}

}  // namespace korvane::tmux
