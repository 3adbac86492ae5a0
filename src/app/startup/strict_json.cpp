/*
 * Turns text into a JSON value or an error message, and words a value's kind for messages; the
 * reader's ReadFailure exceptions end here as the error half of the result.
 */
#include "app/startup/strict_json.h"

#include "json/reader.h"

namespace korvane::startup {

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  json::Reader reader(text);
  try {
    Json value = reader.read_any_unique();
    // Without this, `{} x` would be accepted with its tail dropped.
    reader.expect_end();
    return value;
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

std::string describe_json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump() already quotes a string, so no backticks are added.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace korvane::startup
