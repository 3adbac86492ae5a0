#pragma once

// Rows of a test's own entries, in their order, as a listing packs them, so that a test sets
// up a folder without a server; and the entries back out of packed rows, for a test to compare.

#include <cstddef>
#include <vector>

#include "explorer/file_entry.h"
#include "explorer/packed_rows.h"

namespace korvane::explorer {

inline PackedRows pack_rows(const std::vector<FileEntry>& entries) {
  PackedRows packed;
  std::size_t name_bytes = 0;
  for (const FileEntry& e : entries) name_bytes += e.name.size();
  packed.reserve(entries.size(), name_bytes);
  for (const FileEntry& e : entries) packed.push_back(e);
  return packed;
}

inline std::vector<FileEntry> unpack_rows(const PackedRows& rows) {
  std::vector<FileEntry> entries;
  entries.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) entries.push_back(rows.at(i));
  return entries;
}

}  // namespace korvane::explorer
