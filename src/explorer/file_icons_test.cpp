/*
 * Checks the icon tables themselves, then the colour lookup over them, and last the way from a
 * listing entry through its key to a picture. The lookup's binary search relies on the order that
 * the first test verifies, so a failure there can explain failures in the others.
 */
#include "explorer/file_icons.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "explorer/file_icon_tables.h"

namespace korvane::explorer {
namespace {

using K = FileIconKind;

TEST(FileIcons, TablesAreSortedUniqueAndComplete) {
  namespace t = icon_tables;
  struct Table {
    const char* name;
    std::span<const t::IconRow> rows;
    // The exact row count, so adding or removing a table row means changing the number here as
    // well.
    std::size_t size;
  } tables[] = {{"light folders", t::light_folders(), 5},
                {"folders", t::folders(), 1656},
                {"file names", t::file_names(), 364},
                {"light extensions", t::light_extensions(), 6},
                {"extensions", t::extensions(), 680}};
  for (const auto& table : tables) {
    EXPECT_EQ(table.rows.size(), table.size) << table.name;
    // Looks for a neighbour pair whose first key is not smaller than the second, which catches
    // both a wrong order and a duplicate key.
    EXPECT_TRUE(std::adjacent_find(table.rows.begin(), table.rows.end(),
                                   [](const auto& a, const auto& b) { return a.key >= b.key; }) == table.rows.end())
        << table.name;
  }
}

// The pairs with and without a leading "_" or "." show that folder names match whole, with nothing
// stripped. "Src" and "Dockerfile" depend on lower-casing, and the two ".idea" rows differ only by
// theme.
TEST(FileIcons, ColorLookup) {
  struct Case {
    std::string name;
    K kind;
    bool light;
    std::string icon;
  } cases[] = {
      {"Src", K::Folder, false, "folder-src"},
      {".github", K::Folder, false, "folder-github"},
      {"media", K::Folder, false, "folder"},
      {"_media", K::Folder, false, "folder-video"},
      {".ssh", K::Folder, false, "folder-secure"},
      {"ssh", K::Folder, false, "folder"},
      {"redis", K::FolderLink, false, "folder-redis"},
      {".idea", K::Folder, true, "folder-intellij_light"},
      {".idea", K::Folder, false, "folder-intellij"},
      {"Dockerfile", K::File, false, "docker"},
      {"README.md", K::File, false, "readme"},
      {"backup.tar.gz", K::File, false, "zip"},
      {"notes.", K::File, false, "file"},
      {"Makefile2", K::File, false, "file"},
      {"hosts", K::File, false, "hosts"},
      {"hosts", K::File, true, "hosts_light"},
      {"config.toml", K::FileLink, true, "toml_light"},
      {"config.toml", K::File, false, "toml"},
      {"..", K::Parent, true, "folder"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(color_icon({c.name, c.kind}, c.light), "icons/files/" + c.icon + ".svg") << c.name << " " << c.light;
}

TEST(FileIcons, EntryKeysAndPlainSymbols) {
  ssh::sftp::RemoteEntry link;
  link.name = "current";
  link.kind = ssh::sftp::FileKind::Symlink;
  link.link_target = "/srv/releases/app.tar.gz";
  // Target kind 0 is a file and 1 a folder, which decides between FileLink and FolderLink below.
  link.target_kind = 0;
  const auto key = file_icon_for_entry(entry_from_listing(link));
  EXPECT_EQ(key, (FileIconKey{"app.tar.gz", K::FileLink}));
  EXPECT_EQ(color_icon(key, false), "icons/files/zip.svg");
  link.link_target = "/srv/data//";
  link.target_kind = 1;
  EXPECT_EQ(file_icon_for_entry(entry_from_listing(link)), (FileIconKey{"data", K::FolderLink}));
  // The root has no last component, so the key falls back to the link's own name.
  link.link_target = "/";
  EXPECT_EQ(file_icon_for_entry(entry_from_listing(link)).name, "current");
  // 255 leaves the target kind without a value, and that does not compare equal to Folder.
  link.target_kind = 255;
  EXPECT_EQ(file_icon_for_entry(entry_from_listing(link)).kind, K::FileLink) << "unknown targets count as files";
  EXPECT_EQ(file_icon_for_entry(parent_entry()).kind, K::Parent);
  EXPECT_EQ(monochrome_icon(K::Parent), "icons/folder-up.svg");
  EXPECT_EQ(monochrome_icon(K::FolderLink), "icons/folder-symlink.svg");
}

}  // namespace
}  // namespace korvane::explorer
