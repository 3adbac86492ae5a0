/*
 * Reads the date of an HTTP header into seconds since 1970. server_date picks the Date header,
 * checks and trims its value and passes it to parse_http_date, which splits it at white space and
 * reads day, month, year and clock by position. Each piece is checked separately, and one bad
 * piece makes the whole result empty. The day count is then worked out by arithmetic alone,
 * without the system's clock or time zone.
 */
#include "sync/http_date.h"

#include <array>
#include <charconv>

#include "base/unicode.h"

namespace korvane::sync {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// No server sends a date past this year, and the limit keeps the day count in range.
constexpr std::int64_t kLastYear = 1'000'000'000;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Stops after the given number of tokens, so whatever follows them is ignored. The views point
// into the text passed in.
std::vector<std::string_view> tokens_of(std::string_view text, std::size_t most) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (out.size() < most) {
    while (at < text.size() && is_space(text[at])) ++at;
    if (at == text.size()) break;
    const std::size_t start = at;
    while (at < text.size() && !is_space(text[at])) ++at;
    out.push_back(text.substr(start, at - start));
  }
  return out;
}

std::optional<std::int64_t> decimal(std::string_view text, bool may_be_negative) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || (may_be_negative && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // std::from_chars would itself accept a minus, so a second sign as in "+-5" has to be refused
  // here.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole piece must be digits: "49x" parses as 49 but ends early and is refused.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::int64_t> in_range(std::string_view text, std::int64_t low, std::int64_t high) {
  const auto value = decimal(text, false);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The year is counted from March, which puts the leap day at its end. January 1970 thus belongs
  // to 1969, and 1970-01-01 gives 4 * 146097 + 135080 - 719468, which is 0.
  year -= month <= 2 ? 1 : 0;
  // Division rounds toward zero, so negative years are shifted first: year -1 falls in era -1, not
  // 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // March counts as month 0. The formula gives the days before a month, such as 0 for March, 31
  // for April and 306 for January.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::optional<std::array<std::int64_t, 3>> clock_of(std::string_view text) {
  std::array<std::string_view, 3> pieces;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t colon = text.find(':');
    // Only the last piece may end without a colon, so "08:49" is refused.
    if (colon == std::string_view::npos && i < 2) return std::nullopt;
    pieces[i] = text.substr(0, colon);
    text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  }
  const auto hour = in_range(pieces[0], 0, 23);
  const auto minute = in_range(pieces[1], 0, 59);
  // 60 is allowed for a leap second; in the sum it becomes the first second of the next minute.
  const auto second = in_range(pieces[2], 0, 60);
  if (!hour || !minute || !second) return std::nullopt;
  return std::array{*hour, *minute, *second};
}

}  // namespace

std::optional<std::uint64_t> parse_http_date(std::string_view text) {
  const auto tokens = tokens_of(text, 6);
  // The first token, the weekday, is required but its text is not read.
  if (tokens.size() < 6 || tokens[5] != "GMT") return std::nullopt;
  const auto day = in_range(tokens[1], 1, 31);
  // 0 means that no name matched; the comparison is exact, so "nov" is refused.
  std::int64_t month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (tokens[2] == kMonths[i]) month = static_cast<std::int64_t>(i) + 1;
  }
  const auto year = decimal(tokens[3], true);
  const auto clock = clock_of(tokens[4]);
  if (!day || month == 0 || !year || *year > kLastYear || *year < -kLastYear || !clock) return std::nullopt;
  // For 06 Nov 1994 08:49:37 this is 9075 * 86400 + 28800 + 2940 + 37, which is 784111777.
  const std::int64_t seconds =
      days_from_civil(*year, month, *day) * 86400 + (*clock)[0] * 3600 + (*clock)[1] * 60 + (*clock)[2];
  // Times before 1970 have no place in the unsigned result.
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

std::optional<std::uint64_t> server_date(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    // The first Date header decides: if its value is unusable, a later one is not tried.
    if (!base::ascii_iequals(name, "date")) continue;
    for (char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 || byte > 0x7e) && c != '\t') return std::nullopt;
    }
    std::string_view trimmed = value;
    while (!trimmed.empty() && is_space(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_space(trimmed.back())) trimmed.remove_suffix(1);
    return parse_http_date(trimmed);
  }
  return std::nullopt;
}

}  // namespace korvane::sync
