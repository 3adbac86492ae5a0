/*
 * Lets the user set the local terminals' shell by typing a command, picking a program file or
 * choosing from a menu of detected shells. Typed text goes through the binding made in the
 * constructor, while the file dialog and the menu both end in `set_shell`, which updates the input
 * and the store together. Detection runs on the background executor and hands its result back to
 * the UI thread, where it fills `choices_` and refreshes the texts. The store is held weakly, so
 * once it is gone a choice still changes the input but saves nothing.
 */
#include "settings_panel/local_shell_editor.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

#include "base/executor.h"
#include "i18n/i18n.h"
#include "settings_panel/text_binding.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/stacking_row.h"
#include "shared/menu.h"
#include "terminal/shell_command.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "shared/file_chooser.h"

namespace korvane::settings_panel {
namespace {

// Does nothing once the store is gone. The lambda holds `value` by reference, so it has to run
// before `update_settings` returns.
void store_shell(const std::weak_ptr<settings::SettingsStore>& store, std::optional<std::string> value) {
  if (auto alive = store.lock())
    settings::update_settings(*alive, [&](settings::AppSettings& s) { s.local_terminal.shell = std::move(value); });
}

// Alt+Down and F4 open the menu from the keyboard, as they open a drop-down list; the menu's
// button follows the input's size.
class MenuKeys : public QObject {
 public:
  MenuKeys(LocalShellEditor* editor) : QObject(editor), editor_(editor) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // A resize is acted on but not consumed, so the input still handles it; only the menu keys
    // below return true and stop there.
    if (event->type() == QEvent::Resize) editor_->place_menu_button();
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // F4 counts with any modifiers, Down only with exactly Alt, which leaves a plain Down to the
    // input.
    if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier)) {
      editor_->open_menu();
      return true;
    }
    return false;
  }

 private:
  LocalShellEditor* editor_;
};

}  // namespace

std::string program_path_command(const QString& path) {
  // QString already holds U+FFFD for bytes that were not UTF-8.
  return terminal::shell_quote(path.toStdString());
}

// Returns while the dialog is still open, so `chosen` may run after the caller is gone and must
// guard what it captures. If the user cancels, it never runs.
void choose_program_file(QWidget* parent, const QString& prompt, std::function<void(const QString&)> chosen) {
  auto* dialog = shared::new_file_chooser(parent ? parent->window() : nullptr, prompt);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& file) {
    if (!file.isEmpty()) chosen(file);
  });
  dialog->open();
}

LocalShellEditor::LocalShellEditor(std::shared_ptr<settings::SettingsStore> store, QWidget* parent)
    : QWidget(parent), store_(store) {
  const shared::KitStyle& s = shared::kit_style();
  ui::set_element_id(this, "local-shell-editor");
  // In a narrow tab the button goes under the input.
  auto* row = new shared::StackingRow(this, s.px(0.5));
  input_ = new shared::TextInput("local-shell", QString(), this);
  input_->set_mono(true);
  input_->setMinimumWidth(s.px(16));
  // Inside the input at its end, compact whatever the row's control size; the input keeps the
  // focus.
  menu_button_ = new shared::Button("local-shell-menu", QString(), shared::ButtonVariant::Ghost, input_);
  menu_button_->set_size(shared::ButtonSize::Small);
  menu_button_->set_trailing_icon("icons/chevron-down.svg");
  menu_button_->setFocusPolicy(Qt::NoFocus);
  menu_button_->on_click([this] { open_menu(); });
  // Installed only after `menu_button_` exists, because a resize reaching the filter makes
  // `place_menu_button` use it.
  input_->installEventFilter(new MenuKeys(this));
  row->add_widget(input_, 1);
  browse_ = new shared::Button("browse-local-shell", QString(), shared::ButtonVariant::Outline, this);
  browse_->set_icon("icons/file-search.svg");
  browse_->on_click([this] {
    QPointer<LocalShellEditor> self(this);
    choose_program_file(this, i18n::localize("settings.local_terminal.browse_prompt"), [self](const QString& file) {
      if (self) self->set_shell(program_path_command(file));
    });
  });
  row->add_widget(browse_);
  settings_panel::bind_text_setting(
      input_, store, [](const settings::AppSettings& a) { return a.local_terminal.shell; },
      [](settings::AppSettings& a, std::optional<std::string> v) { a.local_terminal.shell = std::move(v); });
  refresh_texts();
  // The background job never touches the editor; it only carries `this` along. `alive_` dies with
  // the editor, and the check runs on the UI thread, so the editor can't be destroyed between the
  // check and the use of its members.
  std::weak_ptr<void> alive = alive_;
  base::Executor::shared().post([this, alive] {
    ShellChoices found{terminal::default_local_shell_name(), terminal::local_shell_choices()};
    ui::post_to_ui([this, alive, found = std::move(found)]() mutable {
      if (!alive.lock()) return;
      choices_ = std::move(found);
      refresh_texts();
    });
  });
}

QString LocalShellEditor::automatic_label() const {
  // The label without a name also serves when detection has finished but found no default shell.
  if (!choices_ || choices_->default_shell.empty()) return i18n::localize("settings.local_terminal.automatic_unknown");
  return i18n::localize("settings.local_terminal.automatic", {{"shell", choices_->default_shell}});
}

void LocalShellEditor::refresh_texts() {
  input_->setPlaceholderText(automatic_label());
  input_->setAccessibleName(i18n::localize("settings.local_terminal.shell"));
  menu_button_->set_label(i18n::localize("settings.local_terminal.installed"));
  browse_->set_label(i18n::localize("settings.local_terminal.browse"));
  // Comes last because a new label changes the button's size hint, and with it the text margin.
  place_menu_button();
}

void LocalShellEditor::place_menu_button() {
  const int inset = shared::kit_style().px(0.125);
  const QSize size = menu_button_->sizeHint();
  // For an input 200 by 30, an inset of 2 and a hint of 80 by 24, the button sits at x 118, y 3,
  // and the text keeps 82 clear on the right. In an input 20 high the button shrinks to 16.
  // Right-to-left layouts mirror this, with x 2 and the margin on the left.
  const int height = std::min(size.height(), input_->height() - 2 * inset);
  const int x = layoutDirection() == Qt::RightToLeft ? inset : input_->width() - inset - size.width();
  menu_button_->setGeometry(x, (input_->height() - height) / 2, size.width(), height);
  const int clear = size.width() + inset;
  if (layoutDirection() == Qt::RightToLeft)
    input_->setTextMargins(clear, 0, 0, 0);
  else
    input_->setTextMargins(0, 0, clear, 0);
}

void LocalShellEditor::set_shell(std::optional<std::string> value) {
  // Read before the move on the next line empties `value`. No value clears the input, which lets
  // the automatic label show as its placeholder.
  input_->setText(QString::fromStdString(value.value_or(std::string())));
  store_shell(store_, std::move(value));
}

void LocalShellEditor::open_menu() {
  auto alive = store_.lock();
  const std::optional<std::string> stored = alive ? settings::read_local_shell_setting(*alive) : std::nullopt;
  auto* menu = new shared::Menu("local-shell-choices", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<LocalShellEditor> self(this);
  // Checked when nothing is stored, and also when the store is gone. A stored command that matches
  // no detected shell exactly, such as one with an added argument, leaves every item unchecked.
  menu->add_check_item("local-shell-automatic", automatic_label(), !stored, [self] {
    if (self) self->set_shell(std::nullopt);
  });
  // Until detection delivers, the menu holds just the automatic choice; it is built anew at each
  // opening, so the next one picks up the shells.
  if (choices_ && !choices_->installed.empty()) {
    // One line between the automatic choice and the shells found.
    menu->add_separator_once();
    for (const std::string& shell : choices_->installed) {
      menu->add_check_item("local-shell-choice", QString::fromStdString(shell), stored == shell, [self, shell] {
        if (self) self->set_shell(shell);
      });
    }
  }
  menu->popup_below(input_);
}

}  // namespace korvane::settings_panel
