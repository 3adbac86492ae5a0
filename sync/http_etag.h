#pragma once

// The etags the two HTTP stores hand out, in one text form:
//
// - "e:" and the server's entity tag (quotes kept, a leading "W/" dropped), when it gave one;
// - else "t:", the last-modified text, ":", the size: settled only when the server's Date
//   lies at least 3 s after that time, else made unique with "~r" and a process-wide count.
//
// "%" and "~" are escaped ("%25", "%7E") so "~r" can only be the suffix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sync {

std::string entity_etag(std::string_view entity_tag);
std::string time_etag(std::optional<std::string_view> last_modified, std::uint64_t size,
                      std::optional<std::uint64_t> server_date);
// The entity tag to send in a conditional request; none for any etag not of the "e:" form.
std::optional<std::string> etag_entity_tag(std::string_view etag);

}  // namespace korvane::sync
