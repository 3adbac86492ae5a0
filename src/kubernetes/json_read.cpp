/*
 * Parses JSON text into a value and turns each failure into an error string. The parser sends its
 * events to a builder that counts nesting and passes them on to the library's DOM parser, so a
 * text that is too deep stops before more of the tree is built. Afterwards the builder's fields
 * tell the depth refusal from a syntax or number error, which gets a line and column.
 */
#include "kubernetes/json_read.h"

#include "terminal/translate.h"

namespace korvane::kubernetes {
namespace {

// The DOM builder behind a depth count; its false ends the parse at once.
class CappedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit CappedBuilder(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& raw) { return dom_.number_float(value, raw); }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool key(string_t& value) { return dom_.key(value); }
  // The depth is counted first, so a container over the limit never reaches dom_.
  bool start_object(std::size_t size) { return deeper() && dom_.start_object(size); }
  bool end_object() { return shallower() && dom_.end_object(); }
  bool start_array(std::size_t size) { return deeper() && dom_.start_array(size); }
  bool end_array() { return shallower() && dom_.end_array(); }
  // Only records the error; read_json_text words it later, when it has the text to locate the byte
  // in. A stop for depth does not come through here and leaves `failure` empty.
  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& error) {
    failure_byte = byte;
    failure = error.what();
    return false;
  }

  bool too_deep = false;
  std::size_t failure_byte = 0;
  std::string failure;

 private:
  bool deeper() {
    // Depth 200 passes and 201 stops the parse. Objects and arrays share the one count.
    if (++depth_ <= kMaxJsonDepth) return true;
    too_deep = true;
    return false;
  }
  bool shallower() {
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
};

// The reader counts the byte where it stopped; lines and columns are the user's.
std::string located_json_error(std::string_view what, std::size_t byte, std::string_view text) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::expected<Json, std::string> read_json_text(std::string_view text) {
  Json value;
  CappedBuilder builder(value);
  bool read = false;
  try {
    // The last argument is strict mode: anything but whitespace after the value is an error.
    read = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
  } catch (const Json::exception& e) {
    // The builder reports every failure itself; this guards a reader that throws anyway.
    return std::unexpected(std::string(e.what()));
  }
  // Tested before `read`, which is false for this case too but has no message to show.
  if (builder.too_deep)
    return std::unexpected(terminal::tr("k8s.json_too_deep", {{"depth", std::to_string(kMaxJsonDepth)}}));
  if (!read)
    return std::unexpected(builder.failure.empty() ? std::string("unreadable JSON")
                                                   : located_json_error(builder.failure, builder.failure_byte, text));
  return value;
}

}  // namespace korvane::kubernetes
