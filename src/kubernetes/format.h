#pragma once

// How the Kubernetes views read and write the values kubectl prints: quantities (250m,
// 1.5Gi), memory in GiB, RFC 3339 times at the fixed offset +08:00, and the scalar text of
// a JSON value.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

inline constexpr std::string_view kDash = "\u2014";
inline constexpr std::string_view kDot = " \u00B7 ";

// Cores for a CPU text, bytes for a memory text; none for anything else, a negative,
// infinite or NaN value.
std::optional<double> parse_quantity(std::string_view text);
// "15.26 G", "<0.01 G"; a text that is no quantity comes back unchanged.
std::string format_memory_gib(std::string_view text);
// The same for an amount of bytes.
std::string format_gib(double bytes);

struct Rfc3339Time {
  std::chrono::sys_seconds seconds;
  std::string fraction;  // the digits after the point, as written; empty when none
};
std::optional<Rfc3339Time> parse_rfc3339(std::string_view text);
// "2024-05-01 18:00:00 +08:00"; a text that is no RFC 3339 time stays as it is.
std::string format_k8s_time(std::string_view text);
// "2024-05-02T09:30:00.500+08:00": the log line's own form, moved to +08:00.
std::string rfc3339_at_plus8(const Rfc3339Time& time);

// A non-empty string as is, a number as the JSON writer writes it, true or false; none for
// null, the empty string, arrays and objects.
std::optional<std::string> scalar_text(const Json& value);

// The value under `keys`, or none when a step is missing or not an object.
const Json* json_at(const Json& value, std::initializer_list<std::string_view> keys);
// The string under `keys`, or empty.
std::string text_of(const Json& value, std::initializer_list<std::string_view> keys);
// The string under `keys` (an empty one too), or the dash.
std::string text_or_dash(const Json& value, std::initializer_list<std::string_view> keys);
// A JSON number that is a non-negative integer.
std::optional<std::uint64_t> count_at(const Json& value, std::initializer_list<std::string_view> keys);

// Equality that keeps the JSON types apart: 1 and 1.0 differ, as do 1 and true.
bool same_json(const Json& a, const Json& b);

// Moves the object's last key into the place of `key`, as the API objects are cleaned.
void swap_remove_key(Json& object, std::string_view key);

}  // namespace korvane::kubernetes
