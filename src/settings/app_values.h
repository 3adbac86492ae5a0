#pragma once

// The app-wide values that applying the settings publishes and that views read
// instead of the settings record. Each is absent until first set and is replaced
// only by a different value; setting it notifies its observers. UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "settings/highlight_rules.h"
#include "settings/settings.h"
#include "settings/terminal_themes.h"
#include "shared/theme_kit.h"

namespace korvane::settings {

template <class T, class Equal = std::equal_to<T>>
class AppValue {
 public:
  using Observer = std::function<void(const T&)>;

  const std::optional<T>& get() const { return value_; }
  // Sets the value when it is absent or differs; true when it was set.
  bool publish(T value) {
    if (value_ && Equal{}(*value_, value)) return false;
    value_ = std::move(value);
    auto observers = observers_;
    for (auto& [id, fn] : observers) fn(*value_);
    return true;
  }
  std::uint64_t observe(Observer fn) {
    observers_.emplace(++next_id_, std::move(fn));
    return next_id_;
  }
  void unobserve(std::uint64_t id) { observers_.erase(id); }

 private:
  std::optional<T> value_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t next_id_ = 0;
};

struct ActiveTerminalBackground {
  std::optional<std::string> image;  // full path; none: no image
  float opacity = 0;
  bool operator==(const ActiveTerminalBackground& o) const;
};

struct ActiveTerminalFont {
  std::optional<std::string> family;  // none: not installed or not chosen
  float size = 13;
  float line_height = 1.54f;
  bool operator==(const ActiveTerminalFont&) const = default;
};

struct SameTheme {
  bool operator()(const TerminalTheme* a, const TerminalTheme* b) const { return *a == *b; }
};
struct SameRules {
  bool operator()(const std::shared_ptr<const CompiledHighlightRules>& a,
                  const std::shared_ptr<const CompiledHighlightRules>& b) const {
    return highlight_rules_unchanged(*a, b->enabled, b->rules);
  }
};

// What the application context holds for the settings. Created once by start-up.
struct AppContext {
  shared::ThemeKit kit;
  AppValue<bool> compact_mode;
  AppValue<const TerminalTheme*, SameTheme> active_terminal_theme;
  AppValue<ActiveTerminalBackground> active_terminal_background;
  AppValue<std::string> active_language;
  AppValue<ActiveTerminalFont> active_terminal_font;
  AppValue<TerminalInteraction> terminal_interaction;
  AppValue<std::shared_ptr<const CompiledHighlightRules>, SameRules> compiled_highlight_rules;
  std::optional<Shortcuts> installed_shortcuts;
  AppValue<FileSizeFormat> file_size_format;
  AppValue<FileIconStyle> file_icon_style;
  AppValue<SftpPaneLayout> sftp_pane_layout;
  AppValue<ShowHiddenFiles> show_hidden_files;
  AppValue<ExternalEditor> external_editor;
  AppValue<bool> host_details;
  bool hover_adjusted_once = false;
};

// The theme terminals draw with: the active one, else the default of the kit's mode.
const TerminalTheme& terminal_theme_in_force(const AppContext& context);

}  // namespace korvane::settings
