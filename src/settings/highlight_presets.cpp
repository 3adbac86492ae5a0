/*
 * Supplies the built-in keyword rules and recognizes the older set of three example rules. Both
 * tables hold a pattern, a color and a translation key for the note. Building the presets turns
 * the key into text in the current language, while recognition has to work backwards from stored
 * text and so tries each supported language.
 */
#include "settings/highlight_presets.h"

#include <array>
#include <string_view>

#include "i18n/i18n.h"

namespace korvane::settings {
namespace {

struct Preset {
  std::string_view pattern;
  std::uint32_t color;
  std::string_view note_key;
};

constexpr std::array<Preset, 11> kPresets = {{
    {R"(\b(?:ERROR|FAILED|FAIL|FATAL|PANIC|DENIED|DENY|DOWN|CONFLICT|UNRECOGNIZED|INVALID|DROP|ALARM|errors)\b)",
     0xE14646, "terminal.highlight.preset.error"},
    {R"(\b(?:SUCCESS|SUCCEEDED|OK|PASSED|DONE|READY|HEALTHY|UP|ESTABLISHED|NORMAL|ONLINE|PERMIT|ACTIVE|RUNNING|UNSPEC)\b)",
     0x22913E, "terminal.highlight.preset.success"},
    {R"(\b(?:WARNING|WARN|CHANGED|TRAP|STANDBY|INACTIVE|TIMEOUT)\b)", 0x7B8312, "terminal.highlight.preset.warning"},
    {R"(\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\b)", 0x1888A3,
     "terminal.highlight.preset.ipv4"},
    {R"(\b(?:[0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}\b|\b(?:[0-9a-fA-F]{1,4}:){1,7}:[0-9a-fA-F]{0,4}(?::[0-9a-fA-F]{1,4}){0,7}\b)",
     0x1888A3, "terminal.highlight.preset.ipv6"},
    {R"(\b(?:[0-9a-fA-F]{2}[:-]){5,15}[0-9a-fA-F]{2}\b)", 0x1888A3, "terminal.highlight.preset.mac"},
    {R"(\bunspec\b)", 0x1888A3, "terminal.highlight.preset.unspec"},
    {R"(\(\d+(?:\.\d+)?\s*[KMGT]i?B\))", 0x1888A3, "terminal.highlight.preset.size"},
    {R"(\b\d{4}-\d{2}-\d{2}(?:[ T]\d{2}:\d{2}(?::\d{2})?)?\b)", 0xAF7007, "terminal.highlight.preset.date"},
    {R"(\b\d{2}:\d{2}:\d{2}\b)", 0xAF7007, "terminal.highlight.preset.time"},
    {R"(\b\d+\b)", 0x5F74E8, "terminal.highlight.preset.number"},
}};

// These are compared with stored rules character by character, so changing a pattern, color or key
// here stops old settings from being recognized.
constexpr std::array<Preset, 3> kFormerDefaults = {{
    {"ERROR", 0xE5484D, "terminal.highlight.example.error"},
    {"WARN", 0xF5B51C, "terminal.highlight.example.warning"},
    {R"(\b\d{1,3}(\.\d{1,3}){3}\b)", 0x2D8CE6, "terminal.highlight.example.ipv4"},
}};

bool note_matches_any_language(std::string_view note, std::string_view key) {
  for (std::string_view locale : {"zh-CN", "en", "ja"}) {
    auto text = i18n::translate(locale, key);
    // A key without a translation is compared as the key text itself.
    if (note == (text ? *text : key)) return true;
  }
  return false;
}

}  // namespace

std::vector<HighlightRule> builtin_highlight_presets() {
  std::vector<HighlightRule> rules;
  rules.reserve(kPresets.size());
  for (const auto& p : kPresets) {
    // The note becomes plain text here, so a later change of language does not alter rules already
    // built.
    rules.push_back(
        HighlightRule{true, std::string(p.pattern), i18n::localize(p.note_key).toStdString(), p.color, false});
  }
  return rules;
}

bool is_former_default_rules(const std::vector<HighlightRule>& rules) {
  // Count, order and each field must match; a single recolored, disabled or moved rule makes the
  // list the user's own.
  if (rules.size() != kFormerDefaults.size()) return false;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& r = rules[i];
    const auto& d = kFormerDefaults[i];
    if (!r.enabled || r.notify || r.pattern != d.pattern || r.color != d.color ||
        !note_matches_any_language(r.note, d.note_key)) {
      return false;
    }
  }
  return true;
}

}  // namespace korvane::settings
