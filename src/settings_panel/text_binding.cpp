/*
 * Links a text input and the store by two one-way paths, typing into the store and an observer
 * back into the input, both holding the store weakly.
 */
#include "settings_panel/text_binding.h"

#include <QPointer>

#include "settings_panel/rows.h"
#include "shared/input.h"

namespace korvane::settings_panel {

void bind_text_setting(shared::TextInput* input, const std::shared_ptr<settings::SettingsStore>& store, TextGetter get,
                       TextSetter set) {
  input->setText(QString::fromStdString(get(*settings::settings_snapshot(*store)).value_or(std::string())));
  StoreRef weak = store;
  // textEdited fires for the user's edits but not for setText, so text the observer puts in is not
  // stored again.
  QObject::connect(input, &QLineEdit::textEdited, input,
                   [weak, set](const QString& text) { store_text_input(weak, set, text.toStdString()); });
  QPointer<shared::TextInput> shown(input);
  const auto id = store->observe([weak, shown, get] {
    auto alive = weak.lock();
    if (!alive || !shown) return;
    // With no text to follow the input is left alone: setText would move the cursor to the end
    // during typing.
    if (auto text = followed_text(get(*settings::settings_snapshot(*alive)), shown->text().toStdString()))
      shown->setText(QString::fromStdString(*text));
  });
  // Without this the store would keep a dead observer for each input destroyed before it.
  QObject::connect(input, &QObject::destroyed, [weak, id] {
    if (auto alive = weak.lock()) alive->unobserve(id);
  });
}

}  // namespace korvane::settings_panel
