#pragma once

// The model services the provider dialog knows by name: their API type and default
// address, the preset an address belongs to, and, for the services that list many models,
// the short list of the newest model of each common family. No Qt; labels are looked up
// in the interface language of the calling thread.
//
//   auto preset = preset_of_base_url(typed);               // Custom when it is none
//   auto shortlist = suggest_models(preset, listed_ids);   // none: offer every id

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::assistant {

// In the picker's order, which is also the order addresses are matched in.
enum class PresetItem : std::uint8_t {
  Anthropic,
  OpenAi,
  DeepSeek,
  Qwen,
  Kimi,
  Glm,
  Doubao,
  SiliconFlow,
  OpenRouter,
  Ollama,
  LmStudio,
  Custom,
};

inline constexpr int kPresetCount = 12;

PresetItem preset_at(int index);
std::vector<PresetItem> all_presets();

// A fixed name, or the translation of the preset's key.
std::string preset_label(PresetItem preset);
// None for Custom, which keeps the API type the form has.
std::optional<hosts::ProviderProtocol> preset_protocol(PresetItem preset);
// Empty for Custom.
std::string_view preset_base_url(PresetItem preset);

// The preset whose default address the text is, trimmed, without trailing "/" and in any
// letter case; Custom when it is none.
PresetItem preset_of_base_url(std::string_view base_url);

// The name a form shows once `preset` is chosen, when its name still follows the preset
// (empty, or the label of one of the services); none when the user typed a name of their own.
std::optional<std::string> followed_preset_name(std::string_view name, PresetItem preset);

// The newest model of each common family the preset's service lists, without
// special-purpose models and dated copies, in the listed order; none when the preset has
// no family table.
std::optional<std::vector<std::string>> suggest_models(PresetItem preset, const std::vector<std::string>& ids);

}  // namespace korvane::assistant
