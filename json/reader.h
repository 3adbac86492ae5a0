#pragma once

// A strict, schema-driven JSON reader over bytes. The caller reads values by the type it
// expects; a failure stops reading with one message and the place where the reader
// stood (line from 1; column = bytes of that line up to the last byte looked at).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace korvane::json {

struct ReadFailure {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string text() const;  // "<message> at line L column C"
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : s_(bytes) {}
  // Starts at `at` inside `bytes`, a value met before, so that failures name their place
  // in the whole text.
  Reader(std::string_view bytes, std::size_t at) : s_(bytes), i_(at) {}

  // Arrays and objects may nest at most `levels` deep (128 unless set).
  void limit_depth(int levels) { max_depth_ = levels; }
  // Where reading stands, from the start of the text.
  std::size_t offset() const { return i_; }

  // Reads a record: `fields` are the keys it knows; `read_field` reads the value of
  // fields[i]. Unknown keys are skipped, a repeated known key fails. An array holds the
  // values of all the fields in their order instead.
  void read_struct(std::string_view type_name, std::span<const std::string_view> fields,
                   const std::function<void(std::size_t)>& read_field);
  // Reads an object member by member, duplicates included; `read_value` must consume
  // the value of `key`. Anything but an object fails with the wrong-kind message.
  void read_members(std::string_view expected, const std::function<void(const std::string&)>& read_value);
  // Reads an array element by element; `read_element` must consume the value of
  // element i. Anything but an array fails with the wrong-kind message.
  void read_elements(std::string_view expected, const std::function<void(std::size_t)>& read_element);
  bool read_bool();
  std::string read_string();
  // The same for a password or key: the text is decoded straight into wiped memory, so no
  // buffer of the reading keeps a copy of it.
  base::SecretString read_secret_string();
  // Any number, as the nearest finite float (one beyond the largest reads as the largest).
  float read_f32();
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  std::int32_t read_i32();
  // One of `names` (exact); returns its index.
  std::size_t read_choice(std::span<const std::string_view> names);
  // True when the next value is null, which is then consumed.
  bool take_null();
  // Any well-formed value, as a tree; later duplicate keys win.
  nlohmann::json read_any();
  // The same in member order, where a key given twice in one object fails
  // ("duplicate field `name`").
  nlohmann::ordered_json read_any_unique();
  // Any well-formed value, as a tree in member order (later duplicate keys win), for JSON
  // that holds secrets: each string is decoded in wiped memory and lands in the tree as its
  // only copy, of exact size, and a value a later duplicate replaces is wiped. The caller
  // wipes the tree when done (json/wipe.h); a failed read wipes what it had built.
  nlohmann::ordered_json read_secret_tree();
  // Skips one well-formed value.
  void skip_value();
  // The next byte after white space, not consumed.
  std::optional<unsigned char> peek_ws();
  // Only white space may follow.
  void expect_end();

  // Fails with `message` at the current place (after what has been consumed).
  [[noreturn]] void fail(std::string message) const;
  // The wrong-kind message for the value ahead, which is consumed first.
  [[noreturn]] void fail_invalid_type(std::string_view expected);

 private:
  std::optional<unsigned char> peek() const;
  void eat() { ++i_; }
  [[noreturn]] void fail_peek(std::string message) const;
  ReadFailure failure_at(std::size_t index, std::string message) const;
  void read_struct_elements(std::string_view type_name, std::size_t count,
                            const std::function<void(std::size_t)>& read_field);

  void parse_ident(std::string_view rest);
  std::string parse_string(bool validate_utf8);  // after the opening quote
  // Into `out`: a std::string or a base::SecretString.
  template <class Text>
  void parse_string_into(Text& out, bool validate_utf8);
  template <class Text>
  void parse_escape(Text& out, bool validate);
  std::uint16_t hex_escape();
  struct Number {
    enum class Kind { Unsigned, Signed, Float } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };
  Number parse_number();  // at '-' or a digit
  void skip_number();
  bool has_next_key(bool& first);
  bool has_next_element(bool& first);
  void parse_colon();
  void enter();
  void leave() { --depth_; }
  template <class J>
  J read_tree(bool unique_keys, bool wiped_strings);
  // The bytes from here to the closing quote of the string being read: no decoded form is
  // longer, so a buffer of that size never moves while the string is decoded into it.
  std::size_t raw_string_size() const;

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
  int max_depth_ = 128;
};

// Descriptions as the messages use them.
std::string describe_float(double value);
std::string describe_string(std::string_view text);
// An array length as a length message wants it: "1 element", "2 elements".
std::string describe_elements(std::size_t count);

}  // namespace korvane::json
