/*
 * Checks how listing entries become rows and how FileRows filters, orders and looks them up. Small
 * builders make rows through entry_from_listing, pack_rows packs them, and shown() joins the
 * visible names into one line that a test compares with the expected order. Several tests set the
 * sort or filter before set_rows, so the view must hold for rows that come later; others change it
 * afterwards, when the order already shown decides between equal rows. The later tests arrange one
 * listing in two FileRows by different routes and expect the same line from both.
 */
#include "explorer/file_rows.h"

#include "explorer/pane_state.h"
#include "explorer/testing/pack_rows.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

using ssh::sftp::FileKind;

// The time is set on the finished row instead of the entry, so nullopt gives a row without a time
// whatever entry_from_listing makes of an untouched entry.
FileEntry file(std::string name, std::uint64_t size = 0, std::optional<std::uint32_t> modified = std::nullopt) {
  ssh::sftp::RemoteEntry e;
  e.name = std::move(name);
  e.kind = FileKind::File;
  e.size = size;
  FileEntry row = entry_from_listing(std::move(e));
  row.modified = modified;
  return row;
}

FileEntry folder(std::string name, std::uint64_t size = 0) {
  ssh::sftp::RemoteEntry e;
  e.name = std::move(name);
  e.kind = FileKind::Directory;
  e.size = size;
  return entry_from_listing(std::move(e));
}

// `target` is the raw kind number of a listing. The cases below rely on 1 coming out as a folder,
// on 0 sorting among the files and on 255 giving no target kind.
FileEntry link(std::string name, std::uint8_t target) {
  ssh::sftp::RemoteEntry e;
  e.name = std::move(name);
  e.kind = FileKind::Symlink;
  e.target_kind = target;
  return entry_from_listing(std::move(e));
}

// Names are joined by one space, so an empty name shows only as a doubled space, and names that
// hold spaces would make the result ambiguous.
std::string shown(const FileRows& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.visible_count(); ++i) out += (i ? " " : "") + rows.visible(i).name;
  return out;
}

TEST(FileEntryRows, MakesRowsFromListingEntries) {
  ssh::sftp::RemoteEntry e;
  e.name = "Notes.TXT";
  e.kind = FileKind::Other;  // a pipe or a device shows as a file
  e.modified = 1700000000;
  e.permissions = 0100644;
  e.size = 12;
  const FileEntry row = entry_from_listing(e);
  EXPECT_EQ(row.kind, EntryKind::File);
  EXPECT_EQ(row.modified, 1700000000u);
  EXPECT_FALSE(row.link_target_kind);
  EXPECT_EQ(link("l", 1).link_target_kind, EntryKind::Folder);
  EXPECT_TRUE(link("l", 1).folder_like());
  EXPECT_EQ(link("dangling", 255).link_target_kind, std::nullopt);
}

TEST(FileEntryRows, NamesOrderByTheirFullLowerCase) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // of a against b: -1 before, 0 alike, 1 after
  } cases[] = {
      {"Notes.TXT", "notes.txu", -1},
      {"a", "B", -1},
      {"abc", "ABCD", -1},
      {"README", "readme", 0},
      {"É", "é", 0},
      // The final sigma of a lower-cased word, as the full mapping has it.
      {"ΟΔΟΣ", "οδος", 0},
      {"ΟΔΟΣ", "οδοσ", -1},
      // The Kelvin sign lower-cases to an ASCII "k", though its bytes sort after it.
      {"\u212Aa", "kb", -1},
      {"kb", "\u212Aa", 1},
      {"\u212A", "k", 0},
  };
  // Sorted by name, the two rows in either listed order: names alike keep that order.
  const auto sorted = [](const char* first, const char* second) {
    FileRows rows;
    // The sort is set while there are no rows yet, so set_rows itself has to arrange them.
    rows.set_sort({"name", SortDirection::Ascending});
    rows.set_rows(pack_rows({file(first), file(second)}));
    return shown(rows);
  };
  for (const auto& c : cases) {
    const std::string a_first = std::string(c.a) + " " + c.b, b_first = std::string(c.b) + " " + c.a;
    // Together the two checks tell "alike" from "before". With order 0 the first listed row must
    // come first both times, so the expected line flips with the listing; with -1 or 1 the same
    // line is expected from both listings.
    EXPECT_EQ(sorted(c.a, c.b), c.order <= 0 ? a_first : b_first) << c.a << " / " << c.b;
    EXPECT_EQ(sorted(c.b, c.a), c.order < 0 ? a_first : b_first) << c.b << " / " << c.a;
  }
}

TEST(FileEntryRows, RowsOfAListingKeepTheirOwnersAndGroups) {
  std::vector<ssh::sftp::RemoteEntry> entries(3);
  const char* owners[] = {"alice", "bob", "alice"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].name = "f" + std::to_string(i);
    entries[i].owner = owners[i];
    entries[i].group = "staff";
  }
  // Only the last entry loses its group, so its row must come out with none although the entries
  // before it share "staff".
  entries[2].group.reset();
  const auto rows = listing_rows("/", std::move(entries));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(*rows.at(i).owner, owners[i]);
  EXPECT_EQ(*rows.at(1).group, "staff");
  EXPECT_FALSE(rows.at(2).group);
  // Rows compare by what they hold, whichever listing made them.
  EXPECT_EQ(rows.at(0).owner, SharedText("alice"));
  EXPECT_NE(rows.at(0).owner, rows.at(1).owner);
  EXPECT_NE(rows.at(1).group, rows.at(2).group);
}

TEST(FileEntryRows, MarksNamesThatNoPathCanHold) {
  struct Case {
    // A std::string, not a char pointer, because one name holds a NUL: "a\0b" is given with its
    // length of 3 and would otherwise end after "a".
    std::string name;
    NameProblem problem;
  } cases[] = {
      {"fine name.txt", NameProblem::None},
      {"", NameProblem::Empty},
      {"a/b", NameProblem::Slash},
      {std::string("a\0b", 3), NameProblem::Nul},
      {"..", NameProblem::Dots},
      {"bad\xEF\xBF\xBD", NameProblem::NotUtf8},
      {"raw\xFF", NameProblem::NotUtf8},
      {"new\nline", NameProblem::None},
  };
  // U+FFFD, the bytes EF BF BD, is well-formed UTF-8, yet a name holding it counts as NotUtf8 just
  // as the raw byte FF does. A newline is no problem for a path.
  for (const auto& c : cases) EXPECT_EQ(name_problem(c.name), c.problem) << c.name;
}

TEST(FileEntryRows, TypeTexts) {
  const TypeTexts texts;
  struct Case {
    FileEntry row;
    std::string type;
  } cases[] = {
      {file("notes.tar.gz"), "GZ file"},
      {file(".bashrc"), "File"},
      {file("report."), "File"},
      {file("README"), "File"},
      {file("straße.ß"), "SS file"},
      {folder("src"), "Folder"},
      {link("l", 1), "Link"},
      {parent_entry(), "Parent folder"},
  };
  // The extension is what follows the last dot, so "notes.tar.gz" gives GZ. A dot that starts or
  // ends the name gives none, and upper-casing uses the full mapping, where one ß becomes SS. A
  // link stays "Link" even when it leads to a folder.
  for (const auto& c : cases) EXPECT_EQ(type_text(c.row, texts), c.type) << c.row.name;
}

TEST(FileRows, HiddenNamesFilteredParentAndEmptyKept) {
  FileRows rows;
  rows.set_rows(pack_rows({parent_entry(), file(".hidden"), file("."), file(".config"), file("plain"), file("")}));
  // Three rows remain: "..", the empty name and "plain". The empty name sorts before "plain",
  // which leaves two spaces in a row. The name "." is hidden like any other dot name except the
  // parent's.
  EXPECT_EQ(shown(rows), ".. " + std::string(" plain"));
  EXPECT_TRUE(rows.hides_some());
  EXPECT_TRUE(rows.set_show_hidden(true));
  EXPECT_EQ(rows.visible_count(), 6u);
  EXPECT_FALSE(rows.set_show_hidden(true)) << "unchanged";
  EXPECT_FALSE(rows.hides_some());
}

TEST(FileRows, SortsByEachColumn) {
  // 0444 reads r--r--r-- and 0644 reads rw-r--r--. They first differ at the second letter, where
  // "-" sorts before "w", so the row named "r" comes first when ascending.
  const auto rights = [](std::string name, std::optional<std::uint32_t> mode) {
    FileEntry row = file(std::move(name));
    row.permissions = mode;
    return row;
  };
  const auto owned = [](std::string name, std::optional<std::string> owner) {
    FileEntry row = file(std::move(name));
    row.owner = std::move(owner);
    return row;
  };
  struct Case {
    const char* what;
    std::vector<FileEntry> rows;
    // No key: the default sort. A SortState member trips GCC's unwinding analysis at -O3.
    const char* key;
    SortDirection direction;
    std::string order;
  } cases[] = {
      {"names ignore case", {file("B"), file("a"), file("C")}, nullptr, {}, "a B C"},
      {"names beyond ASCII by their full lower case",
       {file("οδοσ"), file("\u212Ab"), file("ΟΔΟΣ"), file("KA")},
       nullptr,
       {},
       "KA \u212Ab ΟΔΟΣ οδοσ"},
      {"equal keys keep listing order", {file("Readme"), file("README")}, nullptr, {}, "Readme README"},
      {"no natural digit order", {file("file2"), file("file10")}, nullptr, {}, "file10 file2"},
      {"folders first, even descending",
       {file("z", 5), folder("f1", 1), file("y", 9), folder("f2", 7), file("x", 5)},
       "size",
       SortDirection::Descending,
       "f2 f1 y z x"},
      {"size ascending", {file("b", 3), file("a", 3), file("c", 1)}, "size", SortDirection::Ascending, "c a b"},
      {"no time first ascending",
       {file("t2", 0, 20), file("none"), file("t1", 0, 10)},
       "modified",
       SortDirection::Ascending,
       "none t1 t2"},
      {"no time last descending",
       {file("t2", 0, 20), file("none"), file("t1", 0, 10)},
       "modified",
       SortDirection::Descending,
       "t2 t1 none"},
      {"links to folders among folders", {file("a"), link("b", 0), link("c", 1), folder("d")}, nullptr, {}, "c d a b"},
      {"rights by letters",
       {rights("w", 0644), rights("r", 0444), rights("none", std::nullopt)},
       "rights",
       SortDirection::Ascending,
       "none r w"},
      {"owner bytes, missing first",
       {owned("x", "root"), owned("y", std::nullopt), owned("z", "adm")},
       "owner",
       SortDirection::Ascending,
       "y z x"},
      {"type text then name",
       {file("b.txt"), file("a.zip"), file("c.txt")},
       "type",
       SortDirection::Ascending,
       "b.txt c.txt a.zip"},
      {"parent stays first descending",
       {parent_entry(), file("a"), file("b")},
       "name",
       SortDirection::Descending,
       ".. b a"},
  };
  for (const auto& c : cases) {
    FileRows rows;
    // A default SortState has direction None, which still shows folders first and names in
    // ascending order. Equal values in another column fall back to the name: by ascending size,
    // "a" comes before "b" at 3 bytes each although "b" is listed first.
    rows.set_sort(c.key != nullptr ? SortState{c.key, c.direction} : SortState{});
    rows.set_rows(pack_rows(c.rows));
    EXPECT_EQ(shown(rows), c.order) << c.what;
  }
}

// Rows equal under a new column keep the order of the column sorted before, in both
// directions; a change of filter starts again from the listing's order.
TEST(FileRows, TiesKeepTheOrderOfTheColumnSortedBefore) {
  FileRows rows;
  // README and Readme are alike in lower case, so a sort by name can't separate them and their
  // order tells which arrangement came before. The sizes 1 and 9 put them the other way round than
  // the listing does.
  rows.set_rows(pack_rows({file("README", 1), file("Readme", 9), file("b", 5), file(".readme", 9)}));
  rows.set_sort({"size", SortDirection::Descending});
  EXPECT_EQ(shown(rows), "Readme b README");
  rows.set_sort({"name", SortDirection::Ascending});
  // The size sort left Readme ahead of README, and the tie under "name" keeps it so. Sorting from
  // the listing again would put README first.
  EXPECT_EQ(shown(rows), "b Readme README");
  rows.set_sort({"name", SortDirection::Descending});
  EXPECT_EQ(shown(rows), "Readme README b");
  rows.set_show_hidden(true);
  // The new filter rebuilds the visible rows from the listing, so README is ahead again.
  // Descending by name, ".readme" ends last because "." sorts below the letters.
  EXPECT_EQ(shown(rows), "README Readme b .readme");
}

TEST(FileRows, KnowsWhichNamesItsVisibleRowsHold) {
  FileRows rows;
  EXPECT_FALSE(rows.shows("a")) << "no rows yet";
  std::vector<FileEntry> listing{parent_entry(), file(".env"), file("a"), file("")};
  // A thousand more names fill the open-addressed index enough for lookups to run into slots taken
  // by other names.
  for (int i = 0; i < 1000; ++i) listing.push_back(file("f" + std::to_string(i)));
  rows.set_rows(pack_rows(listing));
  for (const char* name : {"..", "a", "", "f0", "f999"}) EXPECT_TRUE(rows.shows(name)) << name;
  // ".env" is among the rows but filtered out, "A" differs from "a" only by case, "f1000" is one
  // past the last name made, and "f" is just the start of many names. A lookup needs the exact
  // name of a visible row.
  for (const char* name : {".env", "A", "f1000", "f"}) EXPECT_FALSE(rows.shows(name)) << name;
  rows.set_show_hidden(true);
  EXPECT_TRUE(rows.shows(".env"));
  // The copy must be taken before set_rows replaces the rows. Its slots hold row numbers, not
  // views into the original's names, so they go on matching the copy's own rows.
  const FileRows copy = rows;
  rows.set_rows(pack_rows({file("b")}));
  EXPECT_TRUE(copy.shows("f500")) << "a copy keeps its own index";
  EXPECT_FALSE(rows.shows("a"));
}

// Rows that let go of their ranks and name index, as shown rows do while a load runs,
// sort, filter and find names as rows that kept them: each sort after the drop, and a
// filter change, against the same rows arranged afresh.
TEST(FileRows, RowsThatLetGoOfTheirRanksArrangeAsBefore) {
  // Keep these names distinct in lower case. `kept` goes through other sorts first and `fresh`
  // doesn't, so two names alike could keep different orders and the comparison would fail for that
  // reason alone.
  std::vector<FileEntry> listing{parent_entry(),       folder("Src", 4), file(".env", 2, 30),   file("b.txt", 9, 10),
                                 file("A.zip", 1, 20), file("c.TXT", 9), file("\u212Ab", 3, 10)};
  // Rights are set on one row and owners on two, so the other rows put absent values into both
  // sorts.
  listing[3].permissions = 0644;
  listing[4].owner = std::string("root");
  listing[5].owner = std::string("adm");
  const SortState sorts[] = {{"name", SortDirection::Ascending},     {"size", SortDirection::Descending},
                             {"modified", SortDirection::Ascending}, {"rights", SortDirection::Descending},
                             {"owner", SortDirection::Ascending},    {"type", SortDirection::Ascending},
                             {"name", SortDirection::None}};
  for (const bool hidden : {false, true})
    for (const SortState& sort : sorts) {
      FileRows kept;
      kept.set_rows(pack_rows(listing));
      // Going through each column first makes its ranks, so that the drop has something to let go
      // of.
      for (const SortState& before : sorts) kept.set_sort(before);
      kept.drop_rebuildable();
      kept.set_show_hidden(hidden);
      kept.set_sort(sort);
      FileRows fresh;
      fresh.set_show_hidden(hidden);
      fresh.set_sort(sort);
      fresh.set_rows(pack_rows(listing));
      EXPECT_EQ(shown(kept), shown(fresh)) << sort.key << " hidden " << hidden;
      // Dropped a second time, so that the lookups below have to make the name index anew and
      // can't use one left over from arranging.
      kept.drop_rebuildable();
      for (const FileEntry& row : listing) EXPECT_EQ(kept.shows(row.name), fresh.shows(row.name)) << row.name;
      EXPECT_FALSE(kept.shows("B.TXT"));
    }
}

TEST(FileRows, HeaderClicksCycleAndSurviveNewRowsAndFilter) {
  SortState s;
  std::vector<SortDirection> seen;
  for (int i = 0; i < 4; ++i) {
    // Starting from "name" with no sort, the first click lands on a new column and gives
    // descending. Clicks two and three give ascending and none, and the fourth begins the cycle
    // again.
    s = next_sort(s, "size");
    seen.push_back(s.direction);
  }
  EXPECT_EQ(seen, (std::vector{SortDirection::Descending, SortDirection::Ascending, SortDirection::None,
                               SortDirection::Descending}));
  // `s` is descending by size here. Clicking another column starts at descending and doesn't carry
  // on the old column's cycle.
  EXPECT_EQ(next_sort(s, "name"), (SortState{"name", SortDirection::Descending}));

  FileRows rows;
  rows.set_sort({"name", SortDirection::Descending});
  rows.set_rows(pack_rows({file("a"), file(".b"), file("c")}));
  EXPECT_EQ(shown(rows), "c a");
  rows.set_show_hidden(true);
  EXPECT_EQ(shown(rows), "c a .b");
  rows.set_rows(pack_rows({file("x"), file("y")}));
  EXPECT_EQ(shown(rows), "y x");
  EXPECT_EQ(rows.visible_index("x"), 1u);
  // The names are views into the rows' own storage, so they are compared while `rows` still holds
  // the same listing.
  EXPECT_EQ(rows.visible_names(), (std::vector<std::string_view>{"y", "x"}));
}

// Rows arranged in a copy made elsewhere come out as the pane's own would, and rows that
// fall behind a filter or sort chosen meanwhile catch up with it.
TEST(FileRows, RowsArrangedInAnEmptyCopyMatchThePanesAndCatchUpWithItsView) {
  // Each call builds the listing afresh, so the FileRows compared below share no rows. As the
  // names are distinct in lower case, a different history of sorts can't change the order of ties.
  const auto listing = [] {
    std::vector<FileEntry> r{parent_entry(),          file("b.txt", 5, 20), folder("Src", 9), file(".env", 1, 30),
                             file("A.tar.gz", 5, 10), link("to-src", 1),    file("readme")};
    r[1].owner = "zoe";
    r[1].permissions = 0100644;
    r[4].owner = "al";
    r[4].permissions = 0100600;
    return r;
  };
  // A plain file's text sorts after the extensions' here, before them in the default texts.
  TypeTexts texts;
  texts.file = "plain file";
  const struct {
    SortState sort;
    bool hidden;
  } views[] = {
      {{}, false},
      {{"size", SortDirection::Descending}, true},
      {{"modified", SortDirection::Ascending}, true},
      {{"owner", SortDirection::Descending}, false},
      {{"rights", SortDirection::Ascending}, true},
      {{"type", SortDirection::Descending}, true},
  };
  for (const auto& v : views) {
    FileRows pane;
    // The texts come before the rows, so a sort by type ranks "plain file" from the start.
    // `behind` is arranged under the default texts and has to rank its types again in follow_view.
    pane.set_type_texts(texts);
    pane.set_show_hidden(v.hidden);
    pane.set_sort(v.sort);
    FileRows elsewhere = pane.empty_like();
    EXPECT_EQ(elsewhere.visible_count(), 0u);
    elsewhere.set_rows(pack_rows(listing()));
    // The pane gets its rows only after empty_like was taken from it, so `elsewhere` can match it
    // only through the view it was given.
    pane.set_rows(pack_rows(listing()));
    EXPECT_EQ(shown(elsewhere), shown(pane)) << v.sort.key;

    // Arranged in the default view, then the pane's view is taken on.
    FileRows behind;
    behind.set_rows(pack_rows(listing()));
    behind.follow_view(pane);
    EXPECT_EQ(shown(behind), shown(pane)) << v.sort.key;
    EXPECT_EQ(behind.sort(), pane.sort());
    EXPECT_EQ(behind.show_hidden(), pane.show_hidden());
    EXPECT_EQ(behind.type_texts(), pane.type_texts());
  }
}

}  // namespace
}  // namespace korvane::explorer
