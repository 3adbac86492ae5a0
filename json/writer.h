#pragma once

// The pretty-printed form of "settings.json": two spaces per level, "\n" line ends,
// "key": value, empty containers as {} and [].

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::json {

class Writer {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the object being written.
  void key(std::string_view name);
  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void unsigned_integer(std::uint64_t value);
  // Shortest form that reads back to the same float, always with a fraction; null when
  // not finite.
  void f32(float value);
  void optional_string(const std::optional<std::string>& text);
  void optional_f32(const std::optional<float>& value);

  const std::string& text() const { return out_; }

 private:
  void before_value();
  void newline_indent();

  struct Frame {
    bool empty = true;
  };
  std::string out_;
  std::vector<Frame> frames_;
  bool after_key_ = false;
};

std::string format_f32(float value);
std::string quote(std::string_view text);

// The same quoted and escaped form, appended to a std::string or a base::SecretString: a
// secret is escaped straight into its wiped buffer, with no copy on the way.
template <class Text>
void append_quoted(Text& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += byte;
        }
    }
  }
  out += '"';
}

}  // namespace korvane::json
