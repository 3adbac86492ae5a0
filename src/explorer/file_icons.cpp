/*
 * Turns a listing row into a key of name and kind, and that key into an asset path: a fixed symbol
 * for each kind, or a colour picture found in sorted tables. The colour path lower-cases the name
 * before any lookup, so a table key with upper-case letters could not be hit. Names without a hit
 * end at the plain folder or file picture.
 */
#include "explorer/file_icons.h"

#include <algorithm>

#include "base/unicode.h"
#include "explorer/file_icon_tables.h"

namespace korvane::explorer {

namespace {

using icon_tables::IconRow;

// Binary search by byte order, so the table has to be sorted by key. A missing key lands on the
// next greater row or on the end, hence both checks before the hit counts.
std::optional<std::string_view> find(std::span<const IconRow> table, std::string_view key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const IconRow& row, std::string_view k) { return row.key < k; });
  if (it == table.end() || it->key != key) return std::nullopt;
  return it->icon;
}

// The light table only needs the exceptions: a key missing there falls through to the common
// table.
std::optional<std::string_view> lookup(bool light, std::span<const IconRow> light_table, std::span<const IconRow> table,
                                       std::string_view key) {
  if (light)
    if (auto hit = find(light_table, key)) return hit;
  return find(table, key);
}

std::string path_of(std::string_view icon) {
  return "icons/files/" + std::string(icon) + ".svg";
}

// The last component of a link's target; trailing separators do not count.
std::string link_icon_name(const std::string& target, const std::string& own) {
  // "/srv/data//" loses its trailing separators and gives "data"; "/" leaves nothing, so the
  // link's own name is used.
  std::string_view t = target;
  while (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.remove_suffix(1);
  const auto cut = t.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? t : t.substr(cut + 1);
  return last.empty() ? own : std::string(last);
}

}  // namespace

bool is_link(FileIconKind kind) {
  return kind == FileIconKind::FolderLink || kind == FileIconKind::FileLink;
}

FileIconKey file_icon_for_entry(const FileEntry& entry) {
  FileIconKey key;
  key.name = entry.link_target ? link_icon_name(*entry.link_target, entry.name) : entry.name;
  // Tested before Folder because the ".." row is a folder too. A link counts as a folder link only
  // when its target resolved to a folder; an unresolved target gives FileLink.
  if (entry.is_parent())
    key.kind = FileIconKind::Parent;
  else if (entry.kind == EntryKind::Folder)
    key.kind = FileIconKind::Folder;
  else if (entry.kind == EntryKind::Link)
    key.kind = entry.link_target_kind == EntryKind::Folder ? FileIconKind::FolderLink : FileIconKind::FileLink;
  else
    key.kind = FileIconKind::File;
  return key;
}

std::string_view monochrome_icon(FileIconKind kind) {
  switch (kind) {
    case FileIconKind::Folder: return "icons/folder.svg";
    case FileIconKind::File: return "icons/file.svg";
    case FileIconKind::FolderLink: return "icons/folder-symlink.svg";
    case FileIconKind::FileLink: return "icons/file-symlink.svg";
    default: return "icons/folder-up.svg";
  }
}

std::string color_icon(const FileIconKey& key, bool light) {
  if (key.kind == FileIconKind::Parent) return path_of("folder");
  const std::string name = base::unicode_lower(key.name);
  if (key.kind == FileIconKind::Folder || key.kind == FileIconKind::FolderLink) {
    const auto hit = lookup(light, icon_tables::light_folders(), icon_tables::folders(), name);
    return path_of(hit.value_or("folder"));
  }
  if (light && name == "hosts") return path_of("hosts_light");
  if (const auto hit = find(icon_tables::file_names(), name)) return path_of(*hit);
  // Tries the longest suffix first: "backup.tar.gz" asks for "tar.gz", then "gz". In "notes." the
  // suffix is empty and the loop ends.
  for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    const std::string_view suffix = std::string_view(name).substr(dot + 1);
    if (suffix.empty()) continue;
    if (const auto hit = lookup(light, icon_tables::light_extensions(), icon_tables::extensions(), suffix))
      return path_of(*hit);
  }
  return path_of("file");
}

}  // namespace korvane::explorer
