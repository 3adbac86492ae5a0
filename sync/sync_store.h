#pragma once

// The one way the sync reaches where its files live: list, read, write, delete, each a
// blocking call on the caller's thread that returns its result or a `SyncFormatError`.
//
// - Paths are store paths: "/"-separated segments relative to the location's root, no
//   leading "/". No store takes a "." or ".." segment, or one holding NUL or "\".
// - `list` gives the plain files directly in a folder, sorted by name byte by byte; a
//   missing folder lists empty.
// - `read` refuses a file longer than its limit with `too_large` (exactly the limit is
//   fine); a missing file is `not_found`, which callers take as "not written yet".
// - `write` creates missing parent folders and returns the new etag. Two devices are kept
//   apart by its condition, not by locks: `Absent` on an existing file, or `Matches` on a
//   file that changed or vanished, gives `changed`.
// - An etag is opaque; one ending in "~r<number>" is unsettled (a change within the same
//   second might not show) and never equals a later one, but `Matches` compares etags cut
//   at their first "~r".
//
// A store is shared between threads and used one operation at a time by each.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sync/sync_error.h"

namespace korvane::sync {

struct ObjectInfo {
  std::string name;
  std::string etag;
  std::uint64_t size = 0;  // 0 when the store does not know it
  bool operator==(const ObjectInfo&) const = default;
};

namespace write_condition {
struct Any {};
struct Absent {};
struct Matches {
  std::string etag;
};
}  // namespace write_condition
using WriteCondition = std::variant<write_condition::Any, write_condition::Absent, write_condition::Matches>;

struct ReadResult {
  std::string bytes;
  std::string etag;
};

// The limits callers read with.
inline constexpr std::uint64_t kVaultReadLimit = 1 << 20;
inline constexpr std::uint64_t kSnapshotReadLimit = 16 << 20;

class SyncStore {
 public:
  virtual ~SyncStore() = default;
  virtual std::expected<std::vector<ObjectInfo>, SyncFormatError> list(std::string folder) = 0;
  virtual std::expected<ReadResult, SyncFormatError> read(std::string path, std::uint64_t limit) = 0;
  virtual std::expected<std::string, SyncFormatError> write(std::string path, std::string bytes,
                                                            WriteCondition condition) = 0;
  virtual std::expected<void, SyncFormatError> remove(std::string path) = 0;
};

// The part of an etag that a `Matches` condition compares: everything before its first "~r".
std::string_view settled_part(std::string_view etag);
bool etags_match(std::string_view current, std::string_view expected);

// The `io` error of a path no store takes.
SyncFormatError not_a_store_path(std::string_view path);
// Whether a segment is one no store takes: ".", "..", or holding NUL or "\".
bool refused_by_every_store(std::string_view segment);

}  // namespace korvane::sync
