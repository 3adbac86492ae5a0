/*
 * Builds the controls of settings rows as sets of closures over a weak reference to the store.
 * Reads go through snapshot_of and writes through change, and each locks the reference just for
 * its own call. A control's default comes from running its getter on default_settings() once, when
 * the control is built. Dropdowns exchange text with their user, so their setters turn the text
 * back into a value first and leave the store alone when that fails.
 */
#include "settings_panel/rows.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "i18n/lookup.h"
#include "settings/changes.h"

namespace korvane::settings_panel {
namespace {

// A key without a translation in the current locale is shown as it stands, with the placeholders
// still filled in.
std::string text_of(std::string_view key, const i18n::Args& args = {}) {
  auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, args);
}

std::uint32_t whole_number(float value) {
  // Written as a negation because every comparison with NaN is false: `value <= 0` would let NaN
  // through to the cast, which is undefined for it.
  if (!(value > 0)) return 0;  // negative and NaN
  // As a float the literal rounds up to 4294967296, so whatever passes this test fits in 32 bits.
  // Casting a larger value would be undefined.
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// These names are the option values of the dropdown, and click_action_named finds an action by
// comparing against them, so the two have to cover the same actions.
std::string_view click_action_name(settings::ClickAction action) {
  switch (action) {
    case settings::ClickAction::Nothing: return "nothing";
    case settings::ClickAction::Paste: return "paste";
    case settings::ClickAction::Menu: return "menu";
  }
  return "nothing";
}

std::optional<settings::ClickAction> click_action_named(std::string_view name) {
  for (settings::ClickAction a :
       {settings::ClickAction::Nothing, settings::ClickAction::Paste, settings::ClickAction::Menu})
    if (click_action_name(a) == name) return a;
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const settings::AppSettings> snapshot_of(const StoreRef& store) {
  if (auto alive = store.lock()) return settings::settings_snapshot(*alive);
  return std::make_shared<const settings::AppSettings>(settings::default_settings());
}

void change(const StoreRef& store, const std::function<void(settings::AppSettings&)>& fn) {
  if (auto alive = store.lock()) settings::update_settings(*alive, fn);
}

SwitchControl switch_field(StoreRef store, std::function<bool(const settings::AppSettings&)> get,
                           std::function<void(settings::AppSettings&, bool)> set) {
  SwitchControl c;
  c.default_value = get(settings::default_settings());
  // The snapshot's shared pointer is a temporary that lives until the full expression ends, so the
  // settings stay alive while `get` reads them.
  c.get = [store, get] { return get(*snapshot_of(store)); };
  c.set = [store, set](bool on) { change(store, [&](settings::AppSettings& s) { set(s, on); }); };
  return c;
}

NumberControl number_field(StoreRef store, double minimum, double maximum, double step,
                           std::function<double(const settings::AppSettings&)> get,
                           std::function<void(settings::AppSettings&, double)> set) {
  NumberControl c{minimum, maximum, step, {}, {}, get(settings::default_settings())};
  c.get = [store, get] { return get(*snapshot_of(store)); };
  c.set = [store, set](double value) {
    // NaN and the infinities are dropped here. The limits are not applied at this point.
    if (std::isfinite(value)) change(store, [&](settings::AppSettings& s) { set(s, value); });
  };
  return c;
}

std::vector<std::string> setting_keywords(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const auto comma = text.find(',');
    // The piece is added before the check for the end, so n commas give n + 1 pieces: "font,
    // size," becomes "font", "size" and "".
    out.emplace_back(base::trim_unicode_white(text.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::string shortest_decimal(float value) {
  // Large enough for any finite float in fixed notation: the largest has 39 digits, and the
  // smallest positive one takes 47 characters.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  // to_chars writes no terminating zero, so the string is built from the range.
  return std::string(buffer, end);
}

DropdownOption number_choice_option(std::uint32_t n, float default_value) {
  const std::string value = std::to_string(n);
  if (static_cast<float>(n) != default_value) return {value, value};
  return {value, text_of("settings.default_option", {{"value", value}})};
}

DropdownControl number_choice_field(StoreRef store, float minimum, float maximum,
                                    std::function<float(const settings::AppSettings&)> get,
                                    std::function<void(settings::AppSettings&, float)> set) {
  const float default_value = get(settings::default_settings());
  DropdownControl c;
  const std::uint32_t low = whole_number(minimum), high = whole_number(maximum);
  // The counter is 64 bits wide so that the loop also ends when `high` is 2^32-1; a 32-bit one
  // would wrap to 0 and never pass it. Limits of 12.9 and 14.2 give 12, 13 and 14.
  for (std::uint64_t n = low; high >= low && n <= high; ++n)
    c.options.push_back(number_choice_option(static_cast<std::uint32_t>(n), default_value));
  c.default_value = shortest_decimal(default_value);
  // The text need not be among the options: a stored 13.5 reads as "13.5" while the options are
  // whole numbers.
  c.get = [store, get] { return shortest_decimal(get(*snapshot_of(store))); };
  c.set = [store, set](const std::string& text) {
    if (auto value = settings::font_size_from_option(text))
      change(store, [&](settings::AppSettings& s) { set(s, *value); });
  };
  return c;
}

DropdownOption parallel_transfers_option(std::uint32_t n) {
  const std::string value = std::to_string(n);
  // The 3 is written out here and not read from default_settings(), so it has to be kept equal to
  // the default there.
  if (n != 3) return {value, value};
  return {value, text_of("settings.default_option", {{"value", value}})};
}

std::string_view click_action_label_key(settings::ClickAction action) {
  switch (action) {
    case settings::ClickAction::Nothing: return "settings.click_action.nothing";
    case settings::ClickAction::Paste: return "settings.click_action.paste";
    case settings::ClickAction::Menu: return "settings.click_action.menu";
  }
  return "settings.click_action.nothing";
}

DropdownControl click_action_field(StoreRef store,
                                   std::function<settings::ClickAction(const settings::AppSettings&)> get,
                                   std::function<void(settings::AppSettings&, settings::ClickAction)> set) {
  DropdownControl c;
  // The order of this list is the order of the options. The labels are translated now, so a
  // control built earlier keeps its old language.
  for (settings::ClickAction a :
       {settings::ClickAction::Nothing, settings::ClickAction::Paste, settings::ClickAction::Menu})
    c.options.push_back({std::string(click_action_name(a)), text_of(click_action_label_key(a))});
  c.default_value = click_action_name(get(settings::default_settings()));
  c.get = [store, get] { return std::string(click_action_name(get(*snapshot_of(store)))); };
  c.set = [store, set](const std::string& text) {
    if (auto action = click_action_named(text)) change(store, [&](settings::AppSettings& s) { set(s, *action); });
  };
  return c;
}

std::string shortcut_row_id(std::string_view role, std::string_view binding_id) {
  std::string id = "shortcut-";
  id.append(role).append("-").append(binding_id);
  return id;
}

void store_text_input(const StoreRef& store,
                      const std::function<void(settings::AppSettings&, std::optional<std::string>)>& set,
                      std::string_view text) {
  change(store, [&](settings::AppSettings& s) { set(s, std::string(text)); });
}

std::optional<std::string> followed_text(const std::optional<std::string>& setting, std::string_view input_text) {
  const std::string stored = setting.value_or(std::string());
  // Just the input is trimmed for the comparison, and a missing setting counts as empty. With
  // nothing stored, an input of blanks is left alone, while "fish" gives back "", which clears it.
  if (stored == base::trim_unicode_white(input_text)) return std::nullopt;
  return stored;
}

}  // namespace korvane::settings_panel
