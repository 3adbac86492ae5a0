#pragma once

// What a WebDAV server answers: a multistatus listing read into entries, and a failed
// reply turned into the store error with a readable reason.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/http_client.h"
#include "sync/sync_error.h"

namespace korvane::sync {

// One resource of a multistatus answer; its values come from its first good property group.
struct DavEntry {
  std::string href;
  std::optional<std::string> entity_tag;
  std::optional<std::string> last_modified;
  std::optional<std::uint64_t> length;
  bool collection = false;
  bool operator==(const DavEntry&) const = default;
};

// The resources whose own status is good and whose href is set, in document order. Element
// names match by local name in any case. Libexpat reads it; a document type or an entity
// declaration is refused. `io` "an unreadable listing: " and the fault otherwise.
std::expected<std::vector<DavEntry>, SyncFormatError> read_multistatus(std::string_view body);

// The etag of a listed resource: "e:" from its entity tag, else "t:" from its time and size.
std::string dav_entry_etag(const DavEntry& entry, std::optional<std::uint64_t> server_date);

// The store error of a reply outside 200..299: the method, the URL (no login, decoded), the
// status and, in parentheses, the words of the body's HTML.
SyncFormatError webdav_reply_error(std::string_view method, const std::string& url, const HttpReply& reply);

}  // namespace korvane::sync
