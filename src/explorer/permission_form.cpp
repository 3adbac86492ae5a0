/*
 * Folds the permissions of the selected items into one set of nine bits and tracks which of them
 * the user touched. The constructor settles the names, the bits shown and the bits that differ;
 * toggle and type_octal then change the shown bits and mark them as touched. From those two sets
 * apply works out what to set and what to clear.
 */
#include "explorer/permission_form.h"

namespace korvane::explorer {

PermissionForm::PermissionForm(const std::vector<FileEntry>& entries, bool settable) {
  // Neutral starts for the AND and the OR below. Items with 0644 and 0600 give common 0600 and any
  // 0644, so 0044 is mixed; with no item counted, the bits stay 0777 and none is mixed.
  std::uint32_t common = 0777, any = 0;
  for (const FileEntry& e : entries) {
    if (e.kind == EntryKind::Folder) has_folder_ = true;
    if (e.kind == EntryKind::Link) continue;
    names_.push_back(e.name);
    if (!e.permissions || !settable) continue;
    common &= *e.permissions;
    any |= *e.permissions;
    supported_ = true;
  }
  bits_ = common & 0777;
  mixed_ = any & ~common & 0777;
}

std::string PermissionForm::octal_text() const {
  if (shows_mixed_note()) return {};
  std::string out(3, '0');
  for (int i = 0; i < 3; ++i) out[std::size_t(i)] = char('0' + ((bits_ >> (3 * (2 - i))) & 7));
  return out;
}

void PermissionForm::toggle(std::uint32_t bit, bool on) {
  bit &= 0777;
  touched_ |= bit;
  bits_ = on ? (bits_ | bit) : (bits_ & ~bit);
}

void PermissionForm::type_octal(std::string_view text) {
  if (text.size() != 3 || !acceptable_octal(text)) return;
  bits_ = std::uint32_t(((text[0] - '0') << 6) | ((text[1] - '0') << 3) | (text[2] - '0'));
  touched_ = 0777;
}

std::optional<PermissionChange> PermissionForm::apply() const {
  if (!supported_) return std::nullopt;
  PermissionChange change;
  change.names = names_;
  change.mode = touched_ & 0777 & bits_;
  change.mask = touched_ & 0777 & ~bits_;
  if (recursive_ && has_folder_) {
    // Even with no bit touched, a recursive change still has work to do while dir_x_ is on.
    if (change.mode == 0 && change.mask == 0 && !dir_x_) return std::nullopt;
    change.recursive = true;
    change.folders_searchable = dir_x_;
    return change;
  }
  if (change.mode == 0 && change.mask == 0) return std::nullopt;
  return change;
}

bool acceptable_octal(std::string_view text) {
  if (text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '7') return false;
  return true;
}

}  // namespace korvane::explorer
