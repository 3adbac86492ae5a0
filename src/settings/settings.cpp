#include "settings/settings.h"

#include <algorithm>
#include <array>

namespace korvane::settings {
namespace {

constexpr std::array<std::string_view, kSidebarToolCount> kToolNames = {
    "snippets", "history",   "files",       "assistant", "tmux", "docker",  "kubernetes",
    "services", "processes", "connections", "monitor",   "gpu",  "projects"};

auto shortcut_position(Shortcuts& map, std::string_view id) {
  return std::lower_bound(map.begin(), map.end(), id,
                          [](const auto& entry, std::string_view key) { return entry.first < key; });
}

}  // namespace

std::string_view ui_language_name(UiLanguage value) {
  switch (value) {
    case UiLanguage::System: return "system";
    case UiLanguage::ZhCn: return "zh-CN";
    case UiLanguage::En: return "en";
    case UiLanguage::Ja: return "ja";
  }
  return "system";
}

std::string_view appearance_name(Appearance value) {
  switch (value) {
    case Appearance::Dark: return "dark";
    case Appearance::Light: return "light";
    case Appearance::System: return "system";
  }
  return "system";
}

std::string_view sidebar_tool_name(SidebarTool tool) {
  return kToolNames[static_cast<std::size_t>(tool)];
}

std::optional<SidebarTool> sidebar_tool_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kToolNames.size(); ++i) {
    if (kToolNames[i] == name) return static_cast<SidebarTool>(i);
  }
  return std::nullopt;
}

const std::optional<std::string>* find_shortcut(const Shortcuts& map, std::string_view id) {
  auto it = std::lower_bound(map.begin(), map.end(), id,
                             [](const auto& entry, std::string_view key) { return entry.first < key; });
  if (it == map.end() || it->first != id) return nullptr;
  return &it->second;
}

void set_shortcut(Shortcuts& map, std::string_view id, std::optional<std::string> keystroke) {
  auto it = shortcut_position(map, id);
  if (it != map.end() && it->first == id) {
    it->second = std::move(keystroke);
  } else {
    map.emplace(it, std::string(id), std::move(keystroke));
  }
}

bool remove_shortcut(Shortcuts& map, std::string_view id) {
  auto it = shortcut_position(map, id);
  if (it == map.end() || it->first != id) return false;
  map.erase(it);
  return true;
}

}  // namespace korvane::settings
