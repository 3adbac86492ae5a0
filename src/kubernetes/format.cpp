/*
 * Turns Kubernetes texts and JSON values into display strings, and into numbers or instants where
 * arithmetic is needed. A quantity loses its suffix first, the rest is read as a double, and the
 * two are multiplied. A time is checked field by field, reduced to UTC seconds, then shifted eight
 * hours and split for printing. The two formatters that take text hand back what they can't parse,
 * so their result can be shown unchecked. The JSON helpers treat a missing step as an absent
 * value, and the last two functions compare and edit whole objects.
 */
#include "kubernetes/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace korvane::kubernetes {
namespace {

struct Suffix {
  std::string_view text;
  double factor;
};

constexpr std::array<Suffix, 6> kBinary{
    {{"Ki", 0x1p10}, {"Mi", 0x1p20}, {"Gi", 0x1p30}, {"Ti", 0x1p40}, {"Pi", 0x1p50}, {"Ei", 0x1p60}}};
// Matching is case-sensitive and K has no entry, so 5K keeps its letter and is refused by
// read_double. An E counts as a suffix only at the end: 1E is 1e18, while 1E3 ends in a digit and
// is read as an exponent.
constexpr std::array<Suffix, 9> kDecimal{
    {{"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9}, {"T", 1e12}, {"P", 1e15}, {"E", 1e18}}};

// Cuts the suffix off the caller's view and returns its factor, or returns 1 and leaves the view
// alone. At most one suffix goes: 1e3m leaves 1e3 with 0.001, which makes 1.
double suffix_factor(std::string_view& text) {
  if (text.size() >= 2)
    for (const Suffix& s : kBinary)
      if (text.ends_with(s.text)) {
        // Relies on every entry of kBinary being two characters long, as the cut below relies on
        // one for kDecimal.
        text.remove_suffix(2);
        return s.factor;
      }
  if (!text.empty())
    for (const Suffix& s : kDecimal)
      if (text.ends_with(s.text)) {
        text.remove_suffix(1);
        return s.factor;
      }
  return 1;
}

std::optional<double> read_double(std::string_view text) {
  // from_chars takes no leading plus; the quantity grammar does.
  if (text.starts_with('+')) text.remove_prefix(1);
  // A bare suffix such as Gi arrives here empty, and ++1 still has a plus in front; both are
  // refused.
  if (text.empty() || text.front() == '+' || (text.front() == '-' && text.size() > 1 && text[1] == '+'))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: 1,5 stops at the comma and 0x10 at the x, and neither is read
  // in part.
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports an overflow or an underflow without a value.
    bool big = false;
    const auto e = text.find_first_of("eE");
    if (e != std::string_view::npos) big = text.substr(e + 1).find('-') == std::string_view::npos;
    return big ? std::optional<double>(HUGE_VAL) : std::optional<double>(0.0);
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

bool digits(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Ignores the result of from_chars, so the caller must have run digits() over the same range
// first.
int number(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  std::from_chars(text.data() + from, text.data() + from + count, value);
  return value;
}

// A plain count of hours, so no time zone data is looked up and no daylight saving applies.
constexpr std::chrono::hours kPlus8{8};

std::string two(unsigned v) {
  char out[3];
  // The remainder keeps the text at two digits, which with the terminator fill the buffer exactly.
  std::snprintf(out, sizeof out, "%02u", v % 100);
  return out;
}

struct Fields {
  int year;
  unsigned month, day, hour, minute, second;
};

// Shifts the instant and then splits it as if it were UTC, so the fields read as +08:00 wall time.
Fields fields_at_plus8(std::chrono::sys_seconds at) {
  const auto local = at + kPlus8;
  // floor rounds towards the past, so the time of day stays non-negative for instants before 1970
  // too.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd(day);
  const std::chrono::hh_mm_ss hms(local - day);
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(hms.hours().count()),
          static_cast<unsigned>(hms.minutes().count()),
          static_cast<unsigned>(hms.seconds().count())};
}

std::string year_text(int year) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d", year);
  return out;
}

}  // namespace

std::optional<double> parse_quantity(std::string_view text) {
  const double factor = suffix_factor(text);
  const auto value = read_double(text);
  if (!value) return std::nullopt;
  const double product = *value * factor;
  // The product is checked, not the parts: from_chars accepts inf and nan, and a finite number can
  // overflow through its factor, as 1e300E does. -0 passes, since it is not below zero.
  if (!std::isfinite(product) || product < 0) return std::nullopt;
  return product;
}

std::string format_memory_gib(std::string_view text) {
  const auto bytes = parse_quantity(text);
  return bytes ? format_gib(*bytes) : std::string(text);
}

std::string format_gib(double bytes) {
  const double gib = bytes / 0x1p30;
  // Keeps a small but real amount from printing as 0.00: 512Ki is about 0.0005 and takes this
  // branch, while an exact 0 prints as 0.00 G.
  if (gib > 0 && gib < 0.01) return "<0.01 G";
  char out[64];
  std::snprintf(out, sizeof out, "%.2f G", gib);
  return out;
}

std::optional<Rfc3339Time> parse_rfc3339(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)
  if (t.size() < 20 || !digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2) ||
      (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' ||
      !digits(t, 17, 2))
    return std::nullopt;
  // The date and time take up the first 19 characters, and the minimum of 20 checked above means
  // t[19] exists.
  std::size_t at = 19;
  std::string fraction;
  if (t[at] == '.') {
    const std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    // Stays text and is not added to the seconds, so rfc3339_at_plus8 can print the digits without
    // rounding.
    fraction = std::string(t.substr(start, at - start));
  }
  std::chrono::minutes offset{0};
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && digits(t, at + 1, 2) && t[at + 3] == ':' &&
             digits(t, at + 4, 2)) {
    const int h = number(t, at + 1, 2), m = number(t, at + 4, 2);
    if (h > 23 || m > 59) return std::nullopt;
    // t[at] is still the sign here, so this has to come before at moves on.
    offset = std::chrono::minutes(h * 60 + m) * (t[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Catches text after a Z; a numeric offset already had to fill the last six characters.
  if (at != t.size()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(number(t, 0, 4)),
                                        std::chrono::month(static_cast<unsigned>(number(t, 5, 2))),
                                        std::chrono::day(static_cast<unsigned>(number(t, 8, 2)))};
  const int hour = number(t, 11, 2), minute = number(t, 14, 2), second = number(t, 17, 2);
  // ok() refuses dates such as 2023-02-29. Second 60 is let through for a leap second and rolls
  // over in the sum below: 23:59:60 becomes 00:00:00 of the next day.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const auto local = std::chrono::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                     std::chrono::seconds(second);
  // Local time is UTC plus the offset, so the offset is subtracted: 23:30 at -02:00 is 01:30 UTC
  // on the next day.
  return Rfc3339Time{local - offset, std::move(fraction)};
}

std::string format_k8s_time(std::string_view text) {
  const auto time = parse_rfc3339(text);
  if (!time) return std::string(text);
  const Fields f = fields_at_plus8(time->seconds);
  return year_text(f.year) + "-" + two(f.month) + "-" + two(f.day) + " " + two(f.hour) + ":" + two(f.minute) + ":" +
         two(f.second) + " +08:00";
}

std::string rfc3339_at_plus8(const Rfc3339Time& time) {
  const Fields f = fields_at_plus8(time.seconds);
  std::string out = year_text(f.year) + "-" + two(f.month) + "-" + two(f.day) + "T" + two(f.hour) + ":" +
                    two(f.minute) + ":" + two(f.second);
  // The fewest of 3, 6 or 9 digits that still say the instant exactly.
  std::string fraction = time.fraction.substr(0, 9);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Pads to a multiple of three: 5 gets two zeros and becomes 500, 1234 becomes 123400. A fraction
  // of zeros alone was emptied above and prints no point.
  if (!fraction.empty()) out += "." + fraction + std::string((3 - fraction.size() % 3) % 3, '0');
  return out + "+08:00";
}

std::optional<std::string> scalar_text(const Json& value) {
  if (value.is_string()) {
    auto text = value.get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  if (value.is_number() || value.is_boolean()) return value.dump();
  return std::nullopt;
}

// The result points into `value`, so it is good only while that value lives and is not changed. No
// keys give `value` itself, and a key holding null gives a pointer to that null, not nullptr.
const Json* json_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = &value;
  for (const auto key : keys) {
    if (!at->is_object()) return nullptr;
    const auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

std::string text_of(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = json_at(value, keys);
  return at && at->is_string() ? at->get<std::string>() : std::string();
}

std::string text_or_dash(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = json_at(value, keys);
  return at && at->is_string() ? at->get<std::string>() : std::string(kDash);
}

std::optional<std::uint64_t> count_at(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* at = json_at(value, keys);
  if (!at) return std::nullopt;
  // Unsigned goes first because a count above the int64 maximum would turn negative in the signed
  // read below. Floats are refused, even 3.0.
  if (at->is_number_unsigned()) return at->get<std::uint64_t>();
  if (at->is_number_integer() && at->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(at->get<std::int64_t>());
  return std::nullopt;
}

bool same_json(const Json& a, const Json& b) {
  // The library's == converts between number types and would call 1 and 1.0 equal.
  if (a.is_number_float() != b.is_number_float()) return false;
  // Has to precede the type check: signed and unsigned integers are different types in the
  // library, yet 1 is 1 in either.
  if (a.is_number() && b.is_number()) return a == b;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json(a[i], b[i])) return false;
    return true;
  }
  // Members are matched by key, so their order does not count. Equal sizes and every key of `a`
  // found in `b` mean the key sets are the same.
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !same_json(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// Key order is part of the result, so the object is taken apart into a list and rebuilt. Removing
// b from a, b, c, d puts d at index 1 and drops the end, which gives a, d, c. A missing key or a
// non-object changes nothing.
void swap_remove_key(Json& object, std::string_view key) {
  if (!object.is_object()) return;
  const auto found = object.find(key);
  if (found == object.end()) return;
  const auto removed = static_cast<std::size_t>(std::distance(object.begin(), found));
  const std::size_t last = object.size() - 1;
  std::vector<std::pair<std::string, Json>> entries;
  entries.reserve(object.size());
  for (auto& [k, v] : object.items()) entries.emplace_back(k, std::move(v));
  // When the key is itself the last one there is nothing to move, and this skips moving an entry
  // onto itself.
  if (removed != last) entries[removed] = std::move(entries[last]);
  entries.pop_back();
  Json rebuilt = Json::object();
  for (auto& [k, v] : entries) rebuilt[k] = std::move(v);
  object = std::move(rebuilt);
}

}  // namespace korvane::kubernetes
