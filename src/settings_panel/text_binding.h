#pragma once

// A text setting kept in step with a text input (the local shell, the editor command):
// every edit stores the whole text, untrimmed; a change of the store shows in the input
// only when the setting differs from the input's trimmed text. Lasts as long as the input.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/store.h"

namespace korvane::shared {
class TextInput;
}

namespace korvane::settings_panel {

using TextGetter = std::function<std::optional<std::string>(const settings::AppSettings&)>;
using TextSetter = std::function<void(settings::AppSettings&, std::optional<std::string>)>;

// Puts the setting's text into the input, then binds the two.
void bind_text_setting(shared::TextInput* input, const std::shared_ptr<settings::SettingsStore>& store, TextGetter get,
                       TextSetter set);

}  // namespace korvane::settings_panel
