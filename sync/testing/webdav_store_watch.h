#pragma once

// The address a WebDAV store puts its files under: a test checks how a folder's address is read.

#include <string>

#include <string>

#include "sync/webdav_store.h"

namespace korvane::sync {

struct WebDavStoreWatch {
  static const std::string& base_url(const WebDavStore& store) { return store.url_; }
};

namespace testing {

inline const std::string& base_url(const WebDavStore& store) {
  return WebDavStoreWatch::base_url(store);
}

}  // namespace testing
}  // namespace korvane::sync
