#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvane::startup {

using Json = nlohmann::ordered_json;

// Parses one JSON document followed only by white space, with the settings file's
// reader and its messages; a member given twice in one object is an error
// ("duplicate field `name`").
std::expected<Json, std::string> parse_json_strict(std::string_view text);

// How a reader names the kind of a value in its messages ("a string", "null", ...).
std::string describe_json_kind(const Json& value);

}  // namespace korvane::startup
