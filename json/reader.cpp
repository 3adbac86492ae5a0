#include "json/reader.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "base/c_number.h"
#include "base/hex.h"
#include "base/unicode.h"
#include "json/wipe.h"

namespace korvane::json {
using base::append_utf8;
using base::is_valid_utf8;
namespace {

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// A double past the largest float would round to infinity, which a file cannot hold: the
// largest float of that sign is the nearest one that is finite.
float nearest_finite_f32(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (std::abs(value) > kLargest) return static_cast<float>(std::copysign(kLargest, value));
  return static_cast<float>(value);
}

}  // namespace

std::string ReadFailure::text() const {
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string describe_elements(std::size_t count) {
  return count == 1 ? "1 element" : fmt::format("{} elements", count);
}

std::string describe_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf, end) : fmt::format("{}", value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string describe_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

ReadFailure Reader::failure_at(std::size_t index, std::string message) const {
  index = std::min(index, s_.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (s_[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return ReadFailure{std::move(message), line, index - line_start};
}

void Reader::fail(std::string message) const {
  throw failure_at(i_, std::move(message));
}

void Reader::fail_peek(std::string message) const {
  throw failure_at(i_ + 1, std::move(message));
}

std::optional<unsigned char> Reader::peek() const {
  if (i_ >= s_.size()) return std::nullopt;
  return static_cast<unsigned char>(s_[i_]);
}

std::optional<unsigned char> Reader::peek_ws() {
  while (i_ < s_.size()) {
    char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++i_;
  }
  return std::nullopt;
}

void Reader::enter() {
  if (++depth_ > max_depth_) fail("recursion limit exceeded");
}

void Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    auto c = peek();
    if (!c) fail("EOF while parsing a value");
    eat();
    if (*c != static_cast<unsigned char>(expected)) fail("expected ident");
  }
}

std::uint16_t Reader::hex_escape() {
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    auto c = peek();
    if (!c) fail("EOF while parsing a string");
    eat();
    int v = base::hex_digit(char(*c));
    if (v < 0) fail("invalid escape");
    n = static_cast<std::uint16_t>((n << 4) | v);
  }
  return n;
}

template <class Text>
void Reader::parse_escape(Text& out, bool validate) {
  auto c = peek();
  if (!c) fail("EOF while parsing a string");
  eat();
  switch (*c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'u': break;
    default: fail("invalid escape");
  }
  std::uint16_t n1 = hex_escape();
  if (!validate) return;
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return;
  }
  for (char expected : {'\\', 'u'}) {
    auto next = peek();
    if (!next) fail("EOF while parsing a string");
    eat();
    if (*next != static_cast<unsigned char>(expected)) fail("unexpected end of hex escape");
  }
  std::uint16_t n2 = hex_escape();
  if (n2 < 0xDC00 || n2 > 0xDFFF) fail("lone leading surrogate in hex escape");
  append_utf8(out, ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

template <class Text>
void Reader::parse_string_into(Text& out, bool validate_utf8) {
  for (;;) {
    auto c = peek();
    if (!c) fail("EOF while parsing a string");
    eat();
    if (*c == '"') break;
    if (*c == '\\') {
      parse_escape(out, validate_utf8);
    } else if (*c < 0x20) {
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      out += static_cast<char>(*c);
    }
  }
  if (validate_utf8 && !is_valid_utf8(std::string_view(out.data(), out.size()))) fail("invalid unicode code point");
}

std::string Reader::parse_string(bool validate_utf8) {
  std::string out;
  parse_string_into(out, validate_utf8);
  return out;
}

Reader::Number Reader::parse_number() {
  std::size_t start = i_;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    eat();
  }
  auto first = peek();
  if (!first) fail("EOF while parsing a value");
  eat();
  bool is_float = false;
  if (*first == '0') {
    if (auto next = peek(); next && is_digit(*next)) fail_peek("invalid number");
  } else if (!is_digit(*first)) {
    fail("invalid number");
  } else {
    while (peek() && is_digit(*peek())) eat();
  }
  if (peek() == '.') {
    is_float = true;
    eat();
    if (!peek()) fail_peek("EOF while parsing a value");
    if (!is_digit(*peek())) fail_peek("invalid number");
    while (peek() && is_digit(*peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    eat();
    if (peek() == '+' || peek() == '-') eat();
    auto d = peek();
    if (!d) fail("EOF while parsing a value");
    eat();
    if (!is_digit(*d)) fail("invalid number");
    while (peek() && is_digit(*peek())) eat();
  }
  std::string text(s_.substr(start, i_ - start));
  Number n{};
  if (!is_float) {
    const char* digits = text.c_str() + (negative ? 1 : 0);
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(digits, text.c_str() + text.size(), u);
    if (ec == std::errc() && p == text.c_str() + text.size()) {
      if (!negative) return Number{Number::Kind::Unsigned, u, 0, 0};
      if (u != 0 && u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        return Number{Number::Kind::Signed, 0, static_cast<std::int64_t>(0 - u), 0};
      }
    }
  }
  const double f = base::c_locale_double(text);
  if (std::isinf(f)) fail("number out of range");
  n.kind = Number::Kind::Float;
  n.f = f;
  return n;
}

void Reader::skip_number() {
  // Same grammar as parse_number; a skipped value may be out of a double's range.
  try {
    (void)parse_number();
  } catch (const ReadFailure& failure) {
    if (failure.message != "number out of range") throw;
  }
}

void Reader::fail_invalid_type(std::string_view expected) {
  auto c = peek_ws();
  std::string found;
  if (!c) fail_peek("EOF while parsing a value");
  switch (*c) {
    case 'n':
      eat();
      parse_ident("ull");
      found = "null";
      break;
    case 't':
      eat();
      parse_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      parse_ident("alse");
      found = "boolean `false`";
      break;
    case '"':
      eat();
      found = "string " + describe_string(parse_string(true));
      break;
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default:
      if (*c == '-' || is_digit(*c)) {
        Number n = parse_number();
        if (n.kind == Number::Kind::Unsigned) found = fmt::format("integer `{}`", n.u);
        if (n.kind == Number::Kind::Signed) found = fmt::format("integer `{}`", n.i);
        if (n.kind == Number::Kind::Float) found = fmt::format("floating point `{}`", describe_float(n.f));
      } else {
        fail_peek("expected value");
      }
  }
  fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

bool Reader::has_next_key(bool& first) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing an object");
  if (*c == '}') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    fail_peek("expected `,` or `}`");
  }
  if (!c) fail_peek("EOF while parsing a value");
  if (*c == '"') return true;
  if (*c == '}') fail_peek("trailing comma");
  fail_peek("key must be a string");
}

bool Reader::has_next_element(bool& first) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a list");
  if (*c == ']') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    fail_peek("expected `,` or `]`");
  }
  if (!c) fail_peek("EOF while parsing a value");
  if (*c == ']') fail_peek("trailing comma");
  return true;
}

void Reader::parse_colon() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing an object");
  if (*c != ':') fail_peek("expected `:`");
  eat();
}

void Reader::read_struct(std::string_view type_name, std::span<const std::string_view> fields,
                         const std::function<void(std::size_t)>& read_field) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c == '[') return read_struct_elements(type_name, fields.size(), read_field);
  if (*c != '{') fail_invalid_type(fmt::format("struct {}", type_name));
  enter();
  eat();
  std::vector<bool> seen(fields.size(), false);
  bool first = true;
  while (has_next_key(first)) {
    eat();
    std::string key = parse_string(true);
    std::size_t index = fields.size();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (fields[k] == key) index = k;
    }
    if (index == fields.size()) {
      parse_colon();
      skip_value();
      continue;
    }
    if (seen[index]) fail(fmt::format("duplicate field `{}`", key));
    seen[index] = true;
    parse_colon();
    read_field(index);
  }
  eat();
  leave();
}

// The array form of a record: every field's value in the order of `fields`, none missing
// and none beyond.
void Reader::read_struct_elements(std::string_view type_name, std::size_t count,
                                  const std::function<void(std::size_t)>& read_field) {
  enter();
  eat();
  bool first = true;
  for (std::size_t index = 0; index < count; ++index) {
    if (!has_next_element(first))
      fail_peek(fmt::format("invalid length {}, expected struct {} with {} element{}", index, type_name, count,
                            count == 1 ? "" : "s"));
    read_field(index);
  }
  if (has_next_element(first)) fail_peek("trailing characters");
  eat();
  leave();
}

void Reader::read_members(std::string_view expected, const std::function<void(const std::string&)>& read_value) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '{') fail_invalid_type(expected);
  enter();
  eat();
  bool first = true;
  while (has_next_key(first)) {
    eat();
    std::string key = parse_string(true);
    parse_colon();
    read_value(key);
  }
  eat();
  leave();
}

void Reader::read_elements(std::string_view expected, const std::function<void(std::size_t)>& read_element) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '[') fail_invalid_type(expected);
  enter();
  eat();
  bool first = true;
  for (std::size_t index = 0; has_next_element(first); ++index) read_element(index);
  eat();
  leave();
}

bool Reader::read_bool() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c == 't') {
    eat();
    parse_ident("rue");
    return true;
  }
  if (*c == 'f') {
    eat();
    parse_ident("alse");
    return false;
  }
  fail_invalid_type("a boolean");
}

std::string Reader::read_string() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '"') fail_invalid_type("a string");
  eat();
  return parse_string(true);
}

base::SecretString Reader::read_secret_string() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  // The wrong-kind message describes the value ahead, which in this case is not a string.
  if (*c != '"') fail_invalid_type("a string");
  eat();
  base::SecretString out;
  // Reserve room for the whole rest of the text, so that the buffer never moves and leaves
  // no outgrown copy behind. The one buffer is wiped when it goes, also when reading fails.
  out.reserve(s_.size() - i_);
  parse_string_into(out, true);
  return out;
}

float Reader::read_f32() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) fail_invalid_type("f32");
  Number n = parse_number();
  switch (n.kind) {
    case Number::Kind::Unsigned: return static_cast<float>(n.u);
    case Number::Kind::Signed: return static_cast<float>(n.i);
    case Number::Kind::Float: return nearest_finite_f32(n.f);
  }
  return 0;
}

std::uint64_t Reader::read_u64() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) fail_invalid_type("u64");
  Number n = parse_number();
  if (n.kind == Number::Kind::Signed) fail(fmt::format("invalid value: integer `{}`, expected u64", n.i));
  if (n.kind == Number::Kind::Float) {
    fail(fmt::format("invalid type: floating point `{}`, expected u64", describe_float(n.f)));
  }
  return n.u;
}

std::uint32_t Reader::read_u32() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) fail_invalid_type("u32");
  Number n = parse_number();
  if (n.kind == Number::Kind::Signed) fail(fmt::format("invalid value: integer `{}`, expected u32", n.i));
  if (n.kind == Number::Kind::Float) {
    fail(fmt::format("invalid type: floating point `{}`, expected u32", describe_float(n.f)));
  }
  if (n.u > std::numeric_limits<std::uint32_t>::max()) {
    fail(fmt::format("invalid value: integer `{}`, expected u32", n.u));
  }
  return static_cast<std::uint32_t>(n.u);
}

std::int32_t Reader::read_i32() {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '-' && !is_digit(*c)) fail_invalid_type("i32");
  Number n = parse_number();
  if (n.kind == Number::Kind::Float) {
    fail(fmt::format("invalid type: floating point `{}`, expected i32", describe_float(n.f)));
  }
  if (n.kind == Number::Kind::Unsigned && n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    fail(fmt::format("invalid value: integer `{}`, expected i32", n.u));
  if (n.kind == Number::Kind::Signed && n.i < std::numeric_limits<std::int32_t>::min())
    fail(fmt::format("invalid value: integer `{}`, expected i32", n.i));
  return n.kind == Number::Kind::Unsigned ? static_cast<std::int32_t>(n.u) : static_cast<std::int32_t>(n.i);
}

std::size_t Reader::read_choice(std::span<const std::string_view> names) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  if (*c != '"') fail_peek("expected value");
  eat();
  std::string text = parse_string(true);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == text) return k;
  }
  std::string expected;
  if (names.size() == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
      expected += fmt::format("{}`{}`", k ? ", " : "", names[k]);
    }
  }
  fail(fmt::format("unknown variant `{}`, expected {}", text, expected));
}

bool Reader::take_null() {
  if (peek_ws() != 'n') return false;
  eat();
  parse_ident("ull");
  return true;
}

nlohmann::json Reader::read_any() {
  return read_tree<nlohmann::json>(false, false);
}

nlohmann::ordered_json Reader::read_any_unique() {
  return read_tree<nlohmann::ordered_json>(true, false);
}

nlohmann::ordered_json Reader::read_secret_tree() {
  return read_tree<nlohmann::ordered_json>(false, true);
}

std::size_t Reader::raw_string_size() const {
  std::size_t k = i_;
  while (k < s_.size() && s_[k] != '"') k += s_[k] == '\\' ? 2 : 1;
  return std::min(k, s_.size()) - i_;
}

template <class J>
J Reader::read_tree(bool unique_keys, bool wiped_strings) {
  auto c = peek_ws();
  if (!c) fail_peek("EOF while parsing a value");
  switch (*c) {
    case 'n':
      eat();
      parse_ident("ull");
      return nullptr;
    case 't':
      eat();
      parse_ident("rue");
      return true;
    case 'f':
      eat();
      parse_ident("alse");
      return false;
    case '"': {
      eat();
      if (!wiped_strings) return parse_string(true);
      // Decoded into one wiped buffer that never grows, then copied once into the tree at
      // its exact size: no outgrown or moved-from string is left behind.
      base::SecretString text;
      text.reserve(raw_string_size());
      parse_string_into(text, true);
      return J(text.view());
    }
    // What is built so far is wiped if reading fails before it is handed back.
    case '[': {
      enter();
      eat();
      WipedTree<J> array(J::array());
      bool first = true;
      while (has_next_element(first)) array.value.push_back(read_tree<J>(unique_keys, wiped_strings));
      eat();
      leave();
      return std::move(array.value);
    }
    case '{': {
      enter();
      eat();
      WipedTree<J> object(J::object());
      bool first = true;
      while (has_next_key(first)) {
        eat();
        std::string key = parse_string(true);
        const auto held = object.value.find(key);
        if (unique_keys && held != object.value.end()) fail(fmt::format("duplicate field `{}`", key));
        if (wiped_strings && held != object.value.end()) wipe_strings(*held);
        parse_colon();
        object.value[key] = read_tree<J>(unique_keys, wiped_strings);
      }
      eat();
      leave();
      return std::move(object.value);
    }
    default:
      if (*c == '-' || is_digit(*c)) {
        Number n = parse_number();
        if (n.kind == Number::Kind::Unsigned) return n.u;
        if (n.kind == Number::Kind::Signed) return n.i;
        return n.f;
      }
      fail_peek("expected value");
  }
}

void Reader::skip_value() {
  // Iterative, so that deep nesting in an ignored value cannot exhaust the stack.
  std::vector<char> frames;
  for (;;) {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    bool opened = false;
    switch (*c) {
      case 'n':
        eat();
        parse_ident("ull");
        break;
      case 't':
        eat();
        parse_ident("rue");
        break;
      case 'f':
        eat();
        parse_ident("alse");
        break;
      case '"':
        eat();
        (void)parse_string(false);
        break;
      case '[':
      case '{':
        eat();
        frames.push_back(static_cast<char>(*c));
        // The levels that enclose the skipped value count toward the limit too.
        if (static_cast<std::size_t>(depth_) + frames.size() > static_cast<std::size_t>(max_depth_))
          fail("recursion limit exceeded");
        opened = true;
        break;
      default:
        if (*c == '-' || is_digit(*c)) {
          skip_number();
        } else {
          fail_peek("expected value");
        }
    }
    if (frames.empty()) return;
    bool accept_comma = !opened;
    // Close what ends here, or step to the next element or member.
    for (;;) {
      char frame = frames.back();
      auto n = peek_ws();
      if (!n) fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (*n == ',' && accept_comma) {
        eat();
        break;
      }
      if ((*n == ']' && frame == '[') || (*n == '}' && frame == '{')) {
        eat();
        frames.pop_back();
        if (frames.empty()) return;
        accept_comma = true;
        continue;
      }
      if (accept_comma) fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    if (frames.back() == '{') {
      auto k = peek_ws();
      if (!k) fail_peek("EOF while parsing an object");
      if (*k != '"') fail_peek("key must be a string");
      eat();
      (void)parse_string(false);
      parse_colon();
    }
  }
}

void Reader::expect_end() {
  if (peek_ws()) fail_peek("trailing characters");
}

}  // namespace korvane::json
