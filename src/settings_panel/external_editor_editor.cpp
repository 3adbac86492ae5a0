/*
 * Pairs a monospace command input with a browse button and keeps both tied to the external editor
 * command in the settings. The input is bound to the setting through a getter and a setter, while
 * a chosen file goes through set_command, which writes the input and the store itself. The store
 * is held weakly, so once it is gone set_command changes only the input.
 */
#include "settings_panel/external_editor_editor.h"

#include <QPointer>

#include "i18n/i18n.h"
#include "settings_panel/local_shell_editor.h"
#include "settings_panel/text_binding.h"
#include "shared/button.h"
#include "shared/input.h"
#include "shared/kit_style.h"
#include "shared/stacking_row.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {

ExternalEditorEditor::ExternalEditorEditor(std::shared_ptr<settings::SettingsStore> store, QWidget* parent)
    : QWidget(parent), store_(store) {
  const shared::KitStyle& s = shared::kit_style();
  ui::set_element_id(this, "external-editor-editor");
  // In a narrow tab the button goes under the input.
  auto* row = new shared::StackingRow(this, s.px(0.5));
  input_ = new shared::TextInput("external-editor", QString(), this);
  input_->set_mono(true);
  input_->setMinimumWidth(s.px(16));
  row->add_widget(input_, 1);
  browse_ = new shared::Button("browse-external-editor", QString(), shared::ButtonVariant::Outline, this);
  browse_->set_icon("icons/file-search.svg");
  browse_->on_click([this] {
    // The chooser answers through a callback that may run after this widget is destroyed; the
    // guarded pointer is null by then and the chosen file is dropped.
    QPointer<ExternalEditorEditor> self(this);
    choose_program_file(this, i18n::localize("settings.external_editor.browse_prompt"), [self](const QString& file) {
      if (self) self->set_command(program_path_command(file));
    });
  });
  row->add_widget(browse_);
  settings_panel::bind_text_setting(
      input_, store, [](const settings::AppSettings& a) { return a.external_editor.command; },
      [](settings::AppSettings& a, std::optional<std::string> v) { a.external_editor.command = std::move(v); });
  // Placeholder, accessible name and button label were left empty above and are filled here, so a
  // later call can redo them in another language.
  refresh_texts();
}

void ExternalEditorEditor::refresh_texts() {
  input_->setPlaceholderText(i18n::localize("settings.external_editor.placeholder"));
  input_->setAccessibleName(i18n::localize("settings.external_editor.title"));
  browse_->set_label(i18n::localize("settings.external_editor.browse"));
}

void ExternalEditorEditor::set_command(std::optional<std::string> value) {
  // The text must be taken from the value before the update below moves it out. No value shows as
  // an empty input, yet is stored as none.
  input_->setText(QString::fromStdString(value.value_or(std::string())));
  if (auto alive = store_.lock())
    settings::update_settings(*alive, [&](settings::AppSettings& s) { s.external_editor.command = std::move(value); });
}

}  // namespace korvane::settings_panel
