/*
 * Turns a version text into a SemVer and back, and puts two of them in order. parse_semver cuts
 * off the build part and then the pre-release before it reads the three numbers, and errors from
 * `number` and `identifiers` go up to the caller unchanged. The comparison takes the three numbers
 * first, then compare_pre, then compare_build, and stops at the first difference. Both list
 * comparisons share compare_digits, so numeric identifiers of any length can be ordered.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace korvane::update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// The empty check matters: `all_of` is true for an empty range.
bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, is_digit);
}
bool identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string quoted(char c) {
  return std::string("'") + c + "'";
}

// The digits are checked before the conversion, so the one failure left for `from_chars` is a
// value beyond 64 bits: 18446744073709551615 is read, one more is "too large".
std::expected<std::uint64_t, std::string> number(std::string_view text, std::string_view what) {
  if (text.empty()) return std::unexpected("empty " + std::string(what));
  for (char c : text)
    if (!is_digit(c)) return std::unexpected("unexpected character " + quoted(c) + " in the " + std::string(what));
  // A single "0" is fine; "01" is not.
  if (text.size() > 1 && text[0] == '0') return std::unexpected("the " + std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::unexpected("the " + std::string(what) + " is too large");
  return value;
}

// Dot-separated identifiers; a numeric pre-release identifier has no leading zero.
std::expected<std::vector<std::string>, std::string> identifiers(std::string_view text, std::string_view what,
                                                                 bool numeric_strict) {
  std::vector<std::string> out;
  for (std::size_t at = 0;;) {
    const std::size_t dot = text.find('.', at);
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    // This also catches a trailing dot: for "a." the next round starts at the end of the text,
    // where `substr` gives an empty part. An empty text fails the same way in the first round.
    if (part.empty()) return std::unexpected("empty identifier in the " + std::string(what));
    for (char c : part)
      if (!identifier_char(c))
        return std::unexpected("unexpected character " + quoted(c) + " in the " + std::string(what));
    // "01" is refused but "0" and "01a" pass. Build metadata is read without this rule, so "007"
    // stays as written.
    if (numeric_strict && all_digits(part) && part.size() > 1 && part[0] == '0')
      return std::unexpected("a numeric identifier of the " + std::string(what) + " has a leading zero");
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    at = dot + 1;
  }
}

// All-digit texts by value, whatever their length (no conversion, so no overflow).
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // For a text of zeros only, `find_first_not_of` returns npos; the `min` turns that into the
  // size, so `substr` gives an empty text instead of throwing.
  const auto strip = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('0'), s.size())); };
  const std::string_view x = strip(a);
  const std::string_view y = strip(b);
  // Without leading zeros the longer text is the larger number, so 10 is above 9. At equal length,
  // text order is numeric order.
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

std::strong_ordering compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The sizes are swapped on purpose: with `a` empty and one identifier in `b` this is 1 <=> 0, so
  // the release ranks above its pre-release.
  if (a.empty() || b.empty()) return b.size() <=> a.size();  // none is higher
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    // compare_digits takes "1" and "01" as equal. parse_semver lets no such leading zero into a
    // pre-release, so two parsed ones tie only when their texts are the same.
    const auto c = an ? compare_digits(a[i], b[i]) : a[i].compare(b[i]) <=> 0;
    if (c != 0) return c;
  }
  // All shared identifiers are equal, so the longer list is higher: alpha is below alpha.1.
  return a.size() <=> b.size();
}

// Unlike in compare_pre, an empty list gets no special case and ranks lowest, so 0.1.23 is below
// 0.1.23+1. The tie-break on length keeps +7 and +07 apart, in line with `==`, which compares the
// texts.
std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    if (an) {
      if (auto c = compare_digits(a[i], b[i]); c != 0) return c;
      // The same value: more leading zeros is higher.
      if (auto c = a[i].size() <=> b[i].size(); c != 0) return c;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

void append_joined(std::string& out, const std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (auto c = compare_pre(a.pre, b.pre); c != 0) return c;
  return compare_build(a.build, b.build);
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  std::string_view rest = text;
  std::string_view build_text;
  std::string_view pre_text;
  // The flags tell "1.2.3-" from "1.2.3": both leave `pre_text` empty, but the first must be
  // refused.
  bool has_build = false;
  bool has_pre = false;
  // The plus is looked for first because build metadata may contain hyphens: in "1.0.0+a-b" the
  // hyphen must not start a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  // Only the first hyphen separates; later ones belong to the identifiers, as in "rc-1.x".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  SemVer v;
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  static constexpr std::string_view kNames[] = {"major version", "minor version", "patch version"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    // The missing part is the one after the part being read, hence `i + 1`: "1.2" fails at the
    // minor version and reports the patch version.
    if (i < 2 && dot == std::string_view::npos)
      return std::unexpected("unexpected end of input while parsing the " + std::string(kNames[i + 1]));
    const std::string_view part = i < 2 ? rest.substr(0, dot) : rest;
    auto n = number(part, kNames[i]);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
    if (i < 2) rest = rest.substr(dot + 1);
  }
  if (has_pre) {
    auto pre = identifiers(pre_text, "pre-release", true);
    if (!pre) return std::unexpected(pre.error());
    v.pre = std::move(*pre);
  }
  if (has_build) {
    auto build = identifiers(build_text, "build metadata", false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
  }
  return v;
}

// A parsed version comes back as the text it was read from, since leading zeros are either refused
// or, in build metadata, kept as text.
std::string to_string(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) {
    out += '-';
    append_joined(out, v.pre);
  }
  if (!v.build.empty()) {
    out += '+';
    append_joined(out, v.build);
  }
  return out;
}

}  // namespace korvane::update
