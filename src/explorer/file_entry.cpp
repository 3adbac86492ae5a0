#include "explorer/file_entry.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/unicode.h"

namespace korvane::explorer {

namespace {

using ssh::sftp::FileKind;

EntryKind kind_of(FileKind kind) {
  switch (kind) {
    case FileKind::Directory: return EntryKind::Folder;
    case FileKind::Symlink: return EntryKind::Link;
    default: return EntryKind::File;  // devices, pipes and sockets too
  }
}

// The listing's target kind: 0 file, 1 folder, 2 link, 3 other, 255 unresolved.
std::optional<EntryKind> target_kind_of(std::uint8_t kind) {
  switch (kind) {
    case 0: return EntryKind::File;
    case 1: return EntryKind::Folder;
    case 2: return EntryKind::Link;
    case 3: return EntryKind::File;
    default: return std::nullopt;
  }
}

// Full Unicode upper case (root locale): "ß" becomes "SS".
std::string upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// An ASCII name's lower case is its bytes lowered one by one: no context changes an
// ASCII letter's lower case, and the first name beyond ASCII compares its whole lower case.
bool lowered_name_less(std::string_view a, bool a_lowered, std::string_view b, bool b_lowered) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = a_lowered ? a[i] : ascii_lower(a[i]);
    const char y = b_lowered ? b[i] : ascii_lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

FileEntry entry_from_listing(ssh::sftp::RemoteEntry entry) {
  FileEntry row;
  row.kind = kind_of(entry.kind);
  if (row.kind == EntryKind::Link) row.link_target_kind = target_kind_of(entry.target_kind);
  if (entry.modified) row.modified = *entry.modified;
  row.permissions = entry.permissions;
  row.name = std::move(entry.name);
  row.owner = std::move(entry.owner);
  row.group = std::move(entry.group);
  row.link_target = std::move(entry.link_target);
  row.size = entry.size;
  row.problem = name_problem(row.name);
  return row;
}

FileEntry parent_entry() {
  FileEntry row;
  row.name = "..";
  row.kind = EntryKind::Folder;
  return row;
}

NameProblem name_problem(std::string_view name) {
  if (name.empty()) return NameProblem::Empty;
  if (name == "." || name == "..") return NameProblem::Dots;
  if (name.find('\0') != std::string_view::npos) return NameProblem::Nul;
  if (name.find('/') != std::string_view::npos) return NameProblem::Slash;
  // Bytes that are not UTF-8 arrive decoded with U+FFFD: the real name is lost.
  if (!base::is_valid_utf8(name) || name.find("\xEF\xBF\xBD") != std::string_view::npos) return NameProblem::NotUtf8;
  return NameProblem::None;
}

std::string type_text(const FileEntry& entry, const TypeTexts& texts) {
  if (entry.is_parent()) return texts.parent;
  switch (entry.kind) {
    case EntryKind::Folder: return texts.folder;
    case EntryKind::Link: return texts.link;
    case EntryKind::File: break;
  }
  const auto dot = entry.name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == entry.name.size()) return texts.file;
  std::string out = texts.extension;
  const auto at = out.find("%{ext}");
  if (at != std::string::npos) out.replace(at, 6, upper(std::string_view(entry.name).substr(dot + 1)));
  return out;
}

}  // namespace korvane::explorer
