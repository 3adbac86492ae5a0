/*
 * Packs a list of differing entries and checks that they come back equal, both whole and through
 * the single-field getters. The same list then serves to check the names after the first row goes
 * and the sharing of owner and group texts. Tests refer to its rows by position, so a row added in
 * the middle shifts the indices used below.
 */
#include "explorer/packed_rows.h"
#include "explorer/testing/pack_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::explorer {
namespace {

FileEntry entry(std::string name, SharedText owner, SharedText group) {
  FileEntry e;
  e.name = std::move(name);
  e.owner = std::move(owner);
  e.group = std::move(group);
  return e;
}

// Rows that differ in every field a row can leave out or share, beside each other.
std::vector<FileEntry> mixed_rows() {
  std::vector<FileEntry> rows;
  rows.push_back(parent_entry());
  rows.push_back(entry("plain.txt", "alice", "staff"));
  // 2^40 does not fit in 32 bits, so a size cut short on the way would show.
  rows.back().size = 1ull << 40;
  // Present but 0: it must come back as 0 and not as a missing time.
  rows.back().modified = 0;
  rows.back().permissions = 0100644;
  rows.push_back(entry("", "staff", {}));  // an owner named as the last row's group
  rows.back().problem = NameProblem::Empty;
  // The mirror of the row before, which has "staff" as owner and no group. Were absent texts not
  // part of the key, the two could end up sharing one pair.
  rows.push_back(entry("no-owner", {}, "staff"));
  rows.push_back(entry("link", "alice", "staff"));
  rows.back().kind = EntryKind::Link;
  rows.back().link_target = "/srv/shared/folder";
  rows.back().link_target_kind = EntryKind::Folder;
  rows.push_back(entry("dangling", "alice", "staff"));
  rows.back().kind = EntryKind::Link;
  rows.back().link_target = "";
  rows.push_back(entry("Ünïcödé – a name longer than any small string keeps in place.tar.gz", "bob", "bob"));
  // The largest 32-bit value, which must not be taken for a mark of "no time".
  rows.back().modified = 4294967295u;
  rows.back().permissions = 0;
  rows.push_back(entry("bad\xEF\xBF\xBD", "alice", "staff"));
  rows.back().problem = NameProblem::NotUtf8;
  rows.push_back(entry("folder", "alice", "staff"));
  rows.back().kind = EntryKind::Folder;
  return rows;
}

TEST(PackedRows, GiveBackEveryRowAsItCame) {
  const std::vector<FileEntry> rows = mixed_rows();
  const PackedRows packed = pack_rows(rows);
  ASSERT_EQ(packed.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(packed.at(i), rows[i]) << i;
    EXPECT_EQ(packed.name(i), rows[i].name) << i;
    EXPECT_EQ(packed.folder_like(i), rows[i].folder_like()) << i;
    EXPECT_EQ(packed.is_parent(i), rows[i].is_parent()) << i;
    // Asked directly as well as through at(), since panes may read one field without building an
    // entry.
    EXPECT_EQ(packed.modified(i), rows[i].modified) << i;
    EXPECT_EQ(packed.permissions(i), rows[i].permissions) << i;
  }
  EXPECT_EQ(unpack_rows(packed), rows);
}

TEST(PackedRows, RowsAfterTheFirstKeepTheirNamesWhenItGoes) {
  std::vector<FileEntry> rows = mixed_rows();
  PackedRows packed = pack_rows(rows);
  // The names now start at offset 2, past the bytes of the dropped "..".
  packed.erase_first();
  rows.erase(rows.begin());
  EXPECT_EQ(unpack_rows(packed), rows);
  // With a single row there is no next one whose start could bound a name; the listing must simply
  // become empty.
  packed = pack_rows({parent_entry()});
  packed.erase_first();
  EXPECT_TRUE(packed.empty());
}

TEST(PackedRows, OwnersAndGroupsAreKeptOnceEach) {
  const PackedRows packed = pack_rows(mixed_rows());
  // The rows share the texts the listing gave, however many name them.
  const FileEntry first = packed.at(1), later = packed.at(8);
  // Addresses are compared, as equal texts would not show that they are shared. Rows 1 and 8,
  // "plain.txt" and "folder", both name alice and staff, with rows of other owners between them.
  EXPECT_EQ(&*first.owner, &*later.owner);
  EXPECT_EQ(&*first.group, &*later.group);
}

}  // namespace
}  // namespace korvane::explorer
