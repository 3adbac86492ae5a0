/*
 * Parses JSON text and reads typed members out of it, handing faults back as messages. The two
 * read functions use require_member for presence, then check type and range themselves and word a
 * mismatch through describe_json_kind. No state is kept between calls.
 */
#include "sync/json_shape.h"

namespace korvane::sync {

std::expected<Json, std::string> parse_sync_json(std::string_view text) {
  // With exceptions off, a fault gives a discarded value, so good input is parsed only once.
  Json value = Json::parse(text, nullptr, false);
  if (!value.is_discarded()) return value;
  // Parse again with exceptions to get the fault's description, which names its line and
  // column; a parse that only discards the value says nothing about the fault.
  try {
    [[maybe_unused]] const Json again = Json::parse(text);
  } catch (const Json::exception& e) {  // a number out of range is not a parse_error
    const std::string_view what = e.what();
    // The library begins its message with a tag such as "[json.exception.parse_error.101] "; the
    // text after the first "] " is returned, or the whole message when there is no tag.
    const auto tag_end = what.find("] ");
    return std::unexpected(std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2)));
  }
  return std::unexpected("not JSON");
}

std::string describe_json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_kind(value) + ", expected " + std::string(expected);
}

// The pointer refers into object, so it must not be used once object is changed or destroyed. A
// member holding null is still found.
const Json* find_member(const Json& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &*found;
}

std::expected<const Json*, std::string> require_member(const Json& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  if (found == object.end()) return std::unexpected(missing_field(name));
  return &*found;
}

// The parser stores a number below zero as signed and one with a fraction or exponent as floating
// point, so 7 passes while -7, 7.0 and 7e0 do not.
bool is_json_integer(const Json& value) {
  return value.is_number_unsigned();
}

std::optional<std::uint64_t> json_uint(const Json* value, std::uint64_t max) {
  if (value == nullptr || !is_json_integer(*value)) return std::nullopt;
  const auto number = value->get<std::uint64_t>();
  if (number > max) return std::nullopt;
  return number;
}

std::expected<std::uint32_t, std::string> read_u32(const Json& object, std::string_view name) {
  auto member = require_member(object, name);
  if (!member) return std::unexpected(member.error());
  const Json& value = **member;
  // is_number_integer holds for signed and unsigned alike, so the second test leaves the negative
  // ones: -5 is reported as an invalid value, while 1.5 falls through to an invalid type.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return std::unexpected("invalid value: " + describe_json_kind(value) + ", expected u32");
  }
  if (!is_json_integer(value)) return std::unexpected(invalid_type(value, "u32"));
  const auto number = value.get<std::uint64_t>();
  if (number > UINT32_MAX) return std::unexpected("invalid value: " + describe_json_kind(value) + ", expected u32");
  return static_cast<std::uint32_t>(number);
}

std::expected<std::string, std::string> read_text(const Json& object, std::string_view name) {
  auto member = require_member(object, name);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_string()) return std::unexpected(invalid_type(**member, "a string"));
  return (*member)->get<std::string>();
}

// The members are copied, so the result does not depend on object staying alive.
Json extra_members(const Json& object, std::initializer_list<std::string_view> known) {
  Json extra = Json::object();
  for (const auto& [key, value] : object.items()) {
    bool is_known = false;
    for (std::string_view name : known) is_known = is_known || key == name;
    if (!is_known) extra[key] = value;
  }
  return extra;
}

}  // namespace korvane::sync
