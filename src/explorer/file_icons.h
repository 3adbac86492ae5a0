#pragma once

// Which picture a row of a file list shows: a plain symbol per kind, or in the colour
// style one chosen by the folder name, the file name or the extension. Paths name the
// embedded assets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "explorer/file_entry.h"

namespace korvane::explorer {

enum class FileIconKind : std::uint8_t { Parent = 0, Folder = 1, File = 2, FolderLink = 3, FileLink = 4 };
enum class FileIconStyle : std::uint8_t { Monochrome = 0, Color = 1 };

struct FileIconKey {
  std::string name;
  FileIconKind kind = FileIconKind::File;
  bool operator==(const FileIconKey&) const = default;
};

// The key of a row: a link is chosen by the last part of its target.
FileIconKey file_icon_for_entry(const FileEntry& entry);
std::string_view monochrome_icon(FileIconKind kind);
std::string color_icon(const FileIconKey& key, bool light_theme);
bool is_link(FileIconKind kind);

}  // namespace korvane::explorer
