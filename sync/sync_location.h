#pragma once

// Where the sync keeps its files. The login (a WebDAV password, an S3 secret key) is never
// part of it: the keychain holds it and hands it over when a store is opened.

#include <string>
#include <variant>

namespace korvane::sync {

namespace location {
struct Folder {
  std::string path;
  bool operator==(const Folder&) const = default;
};
struct WebDav {
  std::string url;
  std::string username;
  bool operator==(const WebDav&) const = default;
};
struct S3 {
  std::string endpoint;
  std::string region;
  std::string bucket;
  std::string prefix;
  bool path_style = false;
  std::string access_key;
  bool operator==(const S3&) const = default;
};
}  // namespace location

using SyncLocation = std::variant<location::Folder, location::WebDav, location::S3>;

}  // namespace korvane::sync
