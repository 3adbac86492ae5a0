#pragma once

// The controls of settings rows as data, and the builders the pages share. A control
// keeps no value of its own: its getter reads a fresh snapshot of the store each time it
// is drawn and its setter goes through update_settings. Each holds the store weakly, so a
// control that outlives its store reads defaults and changes nothing. No Qt here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "settings/store.h"

namespace korvane::settings_panel {

using StoreRef = std::weak_ptr<settings::SettingsStore>;

// A fresh snapshot, or the defaults once the store is gone.
std::shared_ptr<const settings::AppSettings> snapshot_of(const StoreRef& store);
// One change through the store, none once it is gone.
void change(const StoreRef& store, const std::function<void(settings::AppSettings&)>& fn);

struct SwitchControl {
  std::function<bool()> get;
  std::function<void(bool)> set;
  bool default_value = false;
};

struct DropdownOption {
  std::string value;
  std::string label;
  bool operator==(const DropdownOption&) const = default;
};

struct DropdownControl {
  std::vector<DropdownOption> options;
  std::function<std::string()> get;
  // A text that names no value changes nothing.
  std::function<void(const std::string&)> set;
  std::string default_value;
};

struct NumberControl {
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  std::function<double()> get;
  std::function<void(double)> set;
  double default_value = 0;
};

// A switch over one boolean field; the default read from fresh defaults.
SwitchControl switch_field(StoreRef store, std::function<bool(const settings::AppSettings&)> get,
                           std::function<void(settings::AppSettings&, bool)> set);
// A number input over one field; the store clamps what it gets.
NumberControl number_field(StoreRef store, double minimum, double maximum, double step,
                           std::function<double(const settings::AppSettings&)> get,
                           std::function<void(settings::AppSettings&, double)> set);

// The row's search keywords: the text split at every comma, each piece trimmed of Unicode
// white space; empty pieces are kept in place.
std::vector<std::string> setting_keywords(std::string_view text);

// The shortest decimal text that reads back as the same float: 13 for 13.0, 13.5.
std::string shortest_decimal(float value);

// One option of a whole-number dropdown: the number, and "n (default)" when it is the
// default exactly.
DropdownOption number_choice_option(std::uint32_t n, float default_value);
// Whole numbers from `minimum` to `maximum` (fractions dropped, clamped to 0..2^32-1).
DropdownControl number_choice_field(StoreRef store, float minimum, float maximum,
                                    std::function<float(const settings::AppSettings&)> get,
                                    std::function<void(settings::AppSettings&, float)> set);

// 1 to 10, with 3 marked as the default.
DropdownOption parallel_transfers_option(std::uint32_t n);

// "Do nothing", "Paste", "Show menu", none marked as the default.
std::string_view click_action_label_key(settings::ClickAction action);
DropdownControl click_action_field(StoreRef store,
                                   std::function<settings::ClickAction(const settings::AppSettings&)> get,
                                   std::function<void(settings::AppSettings&, settings::ClickAction)> set);

// "shortcut-<role>-<binding id>".
std::string shortcut_row_id(std::string_view role, std::string_view binding_id);

// A text setting bound to an input: every edit stores the input's whole text, untrimmed
// (the store's normalisation trims it); the input follows the store only when the setting
// differs from its own trimmed text, so spaces being typed are not taken away.
void store_text_input(const StoreRef& store,
                      const std::function<void(settings::AppSettings&, std::optional<std::string>)>& set,
                      std::string_view text);
// The text to put into the input after a change of the store; none to leave it.
std::optional<std::string> followed_text(const std::optional<std::string>& setting, std::string_view input_text);

}  // namespace korvane::settings_panel
