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

}  // namespace korvane::json
