/*
 * Builds display strings from catalog entries, system error descriptions and measured durations.
 */
#include "terminal/translate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace korvane::terminal {

std::string tr(std::string_view key, const i18n::Args& args) {
  auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, args);
}

std::string os_error_text(int err) {
  // The description is null for an unknown error number, hence the fallback word.
  const char* text = ::strerrordesc_np(err);
  return std::string(text ? text : "error") + " (os error " + std::to_string(err) + ")";
}

std::string latency_text(std::optional<std::chrono::nanoseconds> round_trip) {
  if (!round_trip) return tr("connection.latency.timed_out");
  // Division drops the fraction, so 1,999,999 ns gives 1 ms; negative durations become 0.
  const auto ms = std::max<std::int64_t>(0, round_trip->count() / 1'000'000);
  return std::to_string(ms) + " ms";
}

}  // namespace korvane::terminal
