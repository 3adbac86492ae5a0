#pragma once

// What a WebDAV store learned of its server's entity tags: 0 nothing yet, 1 every listed
// file had one, 2 one had none. A test sees which way of writing the store will take.

#include <cstdint>

#include "sync/webdav_store.h"

namespace korvane::sync {

struct WebDavEtags {
  static std::uint8_t support(const WebDavStore& store) { return store.etag_support_.load(); }
};

namespace testing {

inline std::uint8_t etag_support(const WebDavStore& store) {
  return WebDavEtags::support(store);
}

}  // namespace testing
}  // namespace korvane::sync
