#pragma once

// The permission bits of a properties dialog over one pane's selected items: what the
// nine boxes and the octal field show, which bits the user changed, and the change that
// Apply asks for. Only the bits the user touched are written, so items whose bits differ
// keep what they had elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/file_entry.h"

namespace korvane::explorer {

// What Apply hands on: bits to set and to clear on every named item.
struct PermissionChange {
  std::vector<std::string> names;
  std::uint32_t mode = 0;
  std::uint32_t mask = 0;
  bool recursive = false;
  bool folders_searchable = false;
  bool operator==(const PermissionChange&) const = default;
};

class PermissionForm {
 public:
  // `settable` is false where the side cannot change permissions at all.
  PermissionForm(const std::vector<FileEntry>& entries, bool settable);

  std::uint32_t bits() const { return bits_; }
  std::uint32_t touched() const { return touched_; }
  bool supported() const { return supported_; }
  bool has_folder() const { return has_folder_; }
  const std::vector<std::string>& names() const { return names_; }
  bool recursive() const { return recursive_; }
  bool dir_x() const { return dir_x_; }
  // Whether the "items differ" note shows: some differing bit is still untouched.
  bool shows_mixed_note() const { return (mixed_ & ~touched_) != 0; }
  // Empty while a differing bit is untouched, else three octal digits.
  std::string octal_text() const;

  void toggle(std::uint32_t bit, bool on);
  // A complete three-digit value makes every bit explicit; anything shorter changes nothing.
  void type_octal(std::string_view text);
  void set_recursive(bool on) { recursive_ = on; }
  void set_dir_x(bool on) { dir_x_ = on; }

  // None when Apply has nothing to send.
  std::optional<PermissionChange> apply() const;

 private:
  friend struct PermissionFormWatch;  // the tests' look at the bits that differ (testing/)
  std::vector<std::string> names_;
  std::uint32_t bits_ = 0777;
  std::uint32_t mixed_ = 0;
  std::uint32_t touched_ = 0;
  bool supported_ = false;
  bool has_folder_ = false;
  bool recursive_ = false;
  bool dir_x_ = true;
};

// Up to three octal digits (the empty text too): what the octal field lets one type.
bool acceptable_octal(std::string_view text);

}  // namespace korvane::explorer
