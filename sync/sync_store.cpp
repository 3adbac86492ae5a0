/*
 * Etag and path rules common to the stores, as stateless string checks.
 */
#include "sync/sync_store.h"

namespace korvane::sync {

// Without "~r", `find` gives npos and the whole etag is kept; "5-9~r1" gives "5-9".
std::string_view settled_part(std::string_view etag) {
  return etag.substr(0, etag.find("~r"));
}

bool etags_match(std::string_view current, std::string_view expected) {
  return settled_part(current) == settled_part(expected);
}

SyncFormatError not_a_store_path(std::string_view path) {
  return SyncFormatError::io("not a path in the store: " + std::string(path));
}

bool refused_by_every_store(std::string_view segment) {
  return segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos ||
         segment.find('\\') != std::string_view::npos;
}

}  // namespace korvane::sync
