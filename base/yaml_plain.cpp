/*
 * Decides which type an unquoted YAML scalar has and converts it. resolve_plain tries null,
 * booleans, whole numbers, based numbers and floats in that order, and what matches none is a
 * string. Text with a number's form but no value that can be held becomes YamlNoNumber, not a
 * string.
 */
#include "base/yaml_plain.h"

#include <charconv>
#include <limits>
#include <optional>

namespace korvane::base {
namespace {

// False for empty text, so a lone "-" or "0x" does not pass as a number.
bool all_of(std::string_view t, std::string_view allowed) {
  return !t.empty() && t.find_first_not_of(allowed) == std::string_view::npos;
}

// Signed where it fits: 9223372036854775807 is an int64, one more stays a uint64.
YamlPlain fitted(std::uint64_t value) {
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value);
  return value;
}

std::optional<YamlPlain> whole_number(std::string_view t) {
  bool negative = false;
  std::string_view digits = t;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (!all_of(digits, "0123456789")) return std::nullopt;
  // from_chars takes a leading minus but no plus, so negatives are parsed with their sign and the
  // others from the digits on. Leading zeros stay decimal: "010" is 10.
  if (negative) {
    std::int64_t value = 0;
    if (std::from_chars(t.data(), t.data() + t.size(), value).ec == std::errc()) return value;
  } else {
    std::uint64_t value = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc()) return fitted(value);
  }
  return std::nullopt;  // past 64 bits: read as a float below
}

// No sign is allowed before the prefix, so "-0x10" ends as a string. Past 64 bits there is no
// float fallback, unlike for decimal digits.
std::optional<YamlPlain> based_number(std::string_view t) {
  const int base = t.starts_with("0x") ? 16 : t.starts_with("0o") ? 8 : 0;
  if (base == 0) return std::nullopt;
  const std::string_view digits = t.substr(2);
  if (!all_of(digits, base == 16 ? "0123456789abcdefABCDEF" : "01234567")) return std::nullopt;
  std::uint64_t value = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value, base).ec != std::errc())
    return YamlNoNumber{};
  return fitted(value);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool float_form(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  // Digits on either side of the point are enough: "1." and ".5" pass, "." does not.
  std::size_t mantissa = digits();
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (digits() == 0) return false;
  }
  return i == t.size();
}

}  // namespace

YamlPlain resolve_plain(std::string_view t) {
  if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") return YamlNull{};
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  // Must come before the float test, which also accepts plain digits and would turn "12" into a
  // double.
  if (auto n = whole_number(t)) return *n;
  if (auto n = based_number(t)) return *n;
  if (float_form(t)) {
    const std::string_view unsigned_part = t.front() == '+' ? t.substr(1) : t;
    double value = 0;
    const auto [end, ec] = std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value);
    // A well-formed number outside the range of a double, such as 1e999, ends here.
    if (ec != std::errc() || end != unsigned_part.data() + unsigned_part.size()) return YamlNoNumber{};
    return value;
  }
  std::string_view rest = t;
  if (rest.front() == '-' || rest.front() == '+') rest.remove_prefix(1);
  // The infinities are compared without their sign, the not-a-number forms with it, so "-.nan" is
  // a string.
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF" || t == ".nan" || t == ".NaN" || t == ".NAN")
    return YamlNoNumber{};
  return YamlString{};
}

}  // namespace korvane::base
