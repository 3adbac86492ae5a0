#pragma once

// One row of a folder listing as a file pane shows it, made from the listing entries
// of either side. A name that no path can hold still gets a row, marked with why.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/shared_text.h"
#include "ssh/sftp/client.h"

namespace korvane::explorer {

using base::SharedText;
using base::SharedTexts;

enum class EntryKind : std::uint8_t { Folder = 0, File = 1, Link = 2 };

// Why a listed name cannot be acted on; the row is shown all the same.
enum class NameProblem : std::uint8_t { None, NotUtf8, Slash, Nul, Empty, Dots };

// A folder of many rows holds one of these for each: its fields are laid out to leave no
// room unused.
struct FileEntry {
  std::string name;
  SharedText link_target;
  // Most rows of a folder name the same few owners and groups, so each such text is kept
  // once and shared by the rows.
  SharedText owner;
  SharedText group;
  std::uint64_t size = 0;
  // Seconds since 1970, as both listings give them.
  std::optional<std::uint32_t> modified;
  std::optional<std::uint32_t> permissions;
  EntryKind kind = EntryKind::File;
  std::optional<EntryKind> link_target_kind;
  NameProblem problem = NameProblem::None;

  bool folder_like() const { return kind == EntryKind::Folder || link_target_kind == EntryKind::Folder; }
  bool is_parent() const { return name == ".."; }
  bool operator==(const FileEntry&) const = default;
};

// The row keeps the listing's owner and group names, shared with its other entries.
FileEntry entry_from_listing(ssh::sftp::RemoteEntry entry);
FileEntry parent_entry();
// What keeps `name` from being one clean path component.
NameProblem name_problem(std::string_view name);

// Whether `a` sorts before `b` by name: their full Unicode lower case (root locale), byte
// by byte, over names of which those beyond ASCII come lower-cased already (`a_lowered`,
// `b_lowered`: whether that side is), for sorts that make each once. Names of plain
// ASCII, the common case, compare in place.
bool lowered_name_less(std::string_view a, bool a_lowered, std::string_view b, bool b_lowered);
bool is_ascii(std::string_view text);

// The texts of the "Type" column in the interface language; `extension` holds "%{ext}".
struct TypeTexts {
  std::string parent = "Parent folder";
  std::string file = "File";
  std::string folder = "Folder";
  std::string link = "Link";
  std::string extension = "%{ext} file";
  bool operator==(const TypeTexts&) const = default;
};
std::string type_text(const FileEntry& entry, const TypeTexts& texts);

}  // namespace korvane::explorer
