/*
 * Builds JSON text by appending to one string, while a stack with one frame per open container
 * drives commas and indentation. Each value first passes through before_value, which separates it
 * from what came before. Calls must nest properly: a key needs an open object, and an end call
 * closes the innermost container.
 */
#include "json/writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace korvane::json {

std::string format_f32(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? end : buf);
  auto e = text.find('e');
  if (e != std::string::npos) {
    // 1e+20 -> 1e20, 1.5e-07 -> 1.5e-7
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    // Drops leading zeros but keeps the last digit: "07" becomes "7", and "00" would become "0".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "e" + (negative ? "-" : "") + exponent;
  }
  // A whole number such as 14 arrives here as "14" and leaves as "14.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(frames_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    // key() has already written the comma, indent and colon, so the value continues on that line.
    after_key_ = false;
    return;
  }
  if (frames_.empty()) return;
  if (!frames_.back().empty) out_ += ',';
  frames_.back().empty = false;
  newline_indent();
}

void Writer::key(std::string_view name) {
  if (!frames_.back().empty) out_ += ',';
  frames_.back().empty = false;
  newline_indent();
  out_ += quote(name);
  out_ += ": ";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  frames_.push_back({});
}

void Writer::end_object() {
  bool empty = frames_.back().empty;
  // Popped before indenting, so the closing brace lines up with the parent's level; an empty
  // object stays {} on one line.
  frames_.pop_back();
  if (!empty) newline_indent();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  frames_.push_back({});
}

void Writer::end_array() {
  bool empty = frames_.back().empty;
  frames_.pop_back();
  if (!empty) newline_indent();
  out_ += ']';
}

void Writer::string(std::string_view text) {
  before_value();
  out_ += quote(text);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  out_ += fmt::format("{}", value);
}

void Writer::f32(float value) {
  before_value();
  // NaN and infinity have no JSON number form, so they become null.
  out_ += std::isfinite(value) ? format_f32(value) : "null";
}

void Writer::optional_string(const std::optional<std::string>& text) {
  if (text) {
    string(*text);
  } else {
    null();
  }
}

void Writer::optional_f32(const std::optional<float>& value) {
  if (value) {
    f32(*value);
  } else {
    null();
  }
}

}  // namespace korvane::json
