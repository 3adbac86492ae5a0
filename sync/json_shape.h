#pragma once

// Reading the sync's JSON files member by member, with the messages the settings file
// gives ("missing field `keys`", "invalid type: string \"1\", expected u32"). Objects keep
// their members in order; a member given twice keeps its first place and its later value.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane::sync {

using Json = nlohmann::ordered_json;

// One JSON document; the reader's description of a fault names its line and column.
std::expected<Json, std::string> parse_sync_json(std::string_view text);

std::string describe_json_kind(const Json& value);
std::string missing_field(std::string_view name);
std::string invalid_type(const Json& value, std::string_view expected);

// A member of `object` (an object already), or null.
const Json* find_member(const Json& object, std::string_view name);
// A member of `object` (an object already), or the message of its absence or its shape.
std::expected<const Json*, std::string> require_member(const Json& object, std::string_view name);
std::expected<std::uint32_t, std::string> read_u32(const Json& object, std::string_view name);
std::expected<std::string, std::string> read_text(const Json& object, std::string_view name);
// The members of `object` not among `known`, in order.
Json extra_members(const Json& object, std::initializer_list<std::string_view> known);
// A JSON integer here is unsigned and written without fraction or exponent.
bool is_json_integer(const Json& value);
// The value as such an integer of at most `max`; none for null, another type or more.
std::optional<std::uint64_t> json_uint(const Json* value, std::uint64_t max = UINT64_MAX);

}  // namespace korvane::sync
