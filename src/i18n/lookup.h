#pragma once

// The catalog lookup without Qt: locales, fallback, placeholders, plural keys and list
// joining over UTF-8 string views. i18n.h wraps it for the views.

#include "i18n/catalog_data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::i18n {

// A placeholder name and its value, e.g. {"count", "3"}.
using Arg = std::pair<std::string_view, std::string_view>;
using Args = std::vector<Arg>;

std::string_view locale_name(Locale locale);
// Exact names only: "en" and "ja"; anything else is "zh-CN".
Locale locale_from_name(std::string_view name);

// The locale in effect for the calling thread: its own override when it set one, else
// the process-wide choice ("zh-CN" until set; a single atomic word).
Locale current_locale_value();
void set_current_locale_value(Locale locale);

// Sets the calling thread's override for its scope and puts back the one before.
class ThreadLocaleOverride {
 public:
  explicit ThreadLocaleOverride(Locale locale);
  ThreadLocaleOverride(const ThreadLocaleOverride&) = delete;
  ThreadLocaleOverride& operator=(const ThreadLocaleOverride&) = delete;
  ~ThreadLocaleOverride();

 private:
  std::optional<Locale> before_;
};

// Where a text was found: the catalog that held it and the entry's position there.
struct Hit {
  Locale locale;
  std::uint32_t index;
  std::string_view text;
};

// The parent of a locale name: the part before its last "-", with trailing "-x" removed;
// nullopt for a name without "-".
std::optional<std::string_view> parent_locale(std::string_view name);

// `key` in the catalog named `locale`, then in its parents, then in "zh-CN".
std::optional<Hit> lookup(std::string_view locale, std::string_view key);
// True when the catalog named exactly `locale` holds `key` (no fallback).
bool catalog_holds(std::string_view locale, std::string_view key);

// base + ".one" when count is 1 and `locale`'s own catalog holds that key, else ".other".
std::string plural_key_in(std::string_view locale, std::string_view base, std::uint64_t count);

// One left-to-right pass replacing "%{name}" with the matching argument's value.
std::string fill_placeholders(std::string_view text, const Args& args);

// Joins two texts, with a space where a CJK ideograph meets an ASCII letter or digit.
std::string join_texts(std::string_view first, std::string_view second);
// Sentences in order: a space after one that ends in ASCII, none after "。" (as Japanese
// and Chinese run their sentences on); none when there are no sentences.
std::optional<std::string> join_with_spaces(const std::vector<std::string>& texts);
// "A, B and C" with the separator and last-item word of `locale`.
std::string join_list_in(std::string_view locale, std::span<const std::string_view> items);

}  // namespace korvane::i18n
