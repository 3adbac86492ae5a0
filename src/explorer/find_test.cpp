/*
 * Checks mask parsing and matching, the order of results and the folder walk without a server. The
 * walk tests let `pump` hand its requests to `Sent`, which records them, then play the server by
 * passing a listing or an error to `handle` under the recorded id. Another `pump` then asks for
 * the folders that the reply queued. The sorting tests call `found_before` directly on rows built
 * by hand, through `std::stable_sort` as the walk does.
 */
#include <gtest/gtest.h>

#include "explorer/find_masks.h"
#include "explorer/find_walk.h"
#include "base/unicode.h"
#include "explorer/testing/find_ids_watch.h"
#include "explorer/testing/find_walk_watch.h"

namespace korvane::explorer {
namespace {

using ssh::sftp::FileKind;
using ssh::sftp::RemoteEntry;
using ssh::sftp::RemoteListing;

// Turns the masks' code points back into UTF-8, so that the expectations compare plain strings and
// a failure prints readable text.
std::vector<std::string> texts(const std::vector<Mask>& masks) {
  std::vector<std::string> out;
  for (const Mask& m : masks) {
    std::string s;
    for (char32_t c : m) base::append_utf8(s, c);
    out.push_back(s);
  }
  return out;
}

TEST(NameMasks, SplitTrimLowerAndFolderPieces) {
  struct Case {
    std::string text;
    std::vector<std::string> files, folders;
  };
  // One trailing slash makes a piece a folder mask and is taken off: "logs//" leaves "logs/".
  // Blanks are trimmed from the whole piece, before the slash goes, so "logs /" keeps its inner
  // space. "*.*" is stored as "*", which is why it also finds names without a dot.
  const Case cases[] = {
      {"*.log; nginx.conf", {"*.log", "nginx.conf"}, {}},
      {"*.log,*.TXT", {"*.log", "*.txt"}, {}},
      {"logs/", {}, {"logs"}},
      {"logs//", {}, {"logs/"}},
      {"logs /", {}, {"logs "}},
      {"*.*; *.*/", {"*"}, {"*"}},
      {"\u3000Straße\u00a0", {"straße"}, {}},
      {"İ", {"i\u0307"}, {}},  // full lower case: one character becomes two
  };
  for (const Case& c : cases) {
    const auto masks = parse_name_masks(c.text);
    ASSERT_TRUE(masks) << c.text;
    EXPECT_EQ(texts(masks->files), c.files) << c.text;
    EXPECT_EQ(texts(masks->folders), c.folders) << c.text;
  }
  // Text that leaves no mask gives an empty result, not a pair of empty lists. "/" counts as such,
  // since nothing remains once its slash is taken off.
  for (const char* none : {"", " ; ;", "/", " / , ;"}) EXPECT_FALSE(parse_name_masks(none)) << none;
}

TEST(NameMasks, StarsAndQuestionMarksCountCharacters) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // "a*b*c" on "abcbc" needs the second star to grow: stopping at the first "c" leaves "bc" over,
  // so the star must take "cb" before the last "c" fits. "a/b" holds a slash that is not at the
  // end and so stays a file mask. A question mark stands for a code point and not a byte: "é" is
  // two bytes in UTF-8 but takes one mark.
  const Case cases[] = {
      {"*.log", "error.log", true},
      {"*.LOG", "ERROR.Log", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"?.txt", ".txt", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "abcb", false},
      {"*", "", true},
      {"**", "", true},
      {"?", "", false},
      {"*", "Makefile", true},
      {"*.*", "Makefile", true},
      {"a/b", "a/b", true},
      {"?.txt", "é.txt", true},
      {"??.txt", "日本.txt", true},
      {"?.txt", "日本.txt", false},
      {"*x", "xxxxxxxxxxy", false},
      {"*.tar.gz", "a.tar.tar.gz", true},
  };
  for (const Case& c : cases) {
    const auto masks = parse_name_masks(c.mask);
    ASSERT_TRUE(masks) << c.mask;
    const Mask mask = masks->files.at(0);
    // Parsing has lower-cased the mask, so the name must be lower-cased before matching, as the
    // walk does with its keys. That is how "*.LOG" finds "ERROR.Log".
    EXPECT_EQ(mask_matches(mask, code_points(base::unicode_lower(c.name))), c.matches) << c.mask << " " << c.name;
  }
}

// `target` matters for links: the walk test passes 1 for "lib", and the walk then treats that link
// as a folder.
RemoteEntry entry(std::string name, FileKind kind, std::uint8_t target = 255) {
  RemoteEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.target_kind = target;
  return e;
}

// Stands in for the worker and keeps the requests in the order they were sent. The callback
// captures `this`, so the object must stay in place while a callback from `send()` is in use.
struct Sent {
  std::vector<ssh::sftp::request::List> requests;
  FindWalk::Send send() {
    return [this](ssh::sftp::request::List r) {
      requests.push_back(std::move(r));
      return true;
    };
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.path);
    return out;
  }
};

TEST(FindWalk, WalksDepthFirstFromTheRootWithoutDoubleSlashes) {
  FindIds ids;
  Sent sent;
  FindWalk walk("/", *parse_name_masks("*.conf; etc/"), false);
  walk.pump(ids, sent.send(), "bad path");
  ASSERT_EQ(sent.paths(), std::vector<std::string>{"/"});
  // `FindIds` increments before it returns, so the first id is one above the base.
  EXPECT_EQ(sent.requests[0].id, kFindFirstId + 1);
  // Hidden names are off, so "." and ".git" are neither matched nor queued. "etc" matches the
  // folder mask and "a.conf" the file mask; "var" and "lib" match nothing but are still walked.
  EXPECT_TRUE(walk.handle(sent.requests[0].id,
                          RemoteListing{"/",
                                        {entry("var", FileKind::Directory), entry("etc", FileKind::Directory),
                                         entry(".", FileKind::Directory), entry("a.conf", FileKind::File),
                                         entry("lib", FileKind::Symlink, 1), entry(".git", FileKind::Directory)}}));
  // Three folders are waiting and the default limit is four, so one call sends all three.
  walk.pump(ids, sent.send(), "bad path");
  // Children by lower-cased name, ahead of anything queued; the link to a folder is walked.
  EXPECT_EQ(sent.paths(), (std::vector<std::string>{"/", "/etc", "/lib", "/var"}));
  EXPECT_EQ(testing::outstanding(walk), 3u);
  // Replies may come in any order. The server resolved /lib to /usr/lib, but the result keeps the
  // folder as requested and is listed as /lib/x.conf.
  EXPECT_TRUE(walk.handle(sent.requests[2].id, RemoteListing{"/usr/lib", {entry("x.conf", FileKind::File)}}));
  EXPECT_TRUE(walk.handle(sent.requests[1].id, RemoteListing{"/etc", {entry("b.conf", FileKind::File)}}));
  // A failure below the root adds to the unreadable count and does not fail the search. This was
  // the last listing outstanding, so it also ends the walk as Done and sorts the results.
  EXPECT_TRUE(walk.handle(sent.requests[3].id, std::unexpected(std::string("Permission denied"))));
  EXPECT_FALSE(walk.handle(sent.requests[3].id, RemoteListing{"/var", {}})) << "answered already";
  EXPECT_EQ(walk.outcome(), FindOutcome::Done);
  EXPECT_EQ(walk.unreadable(), 1u);
  std::vector<std::string> found;
  for (const auto& r : walk.results()) found.push_back(r.path());
  // Folders first, then by folder and name.
  EXPECT_EQ(found, (std::vector<std::string>{"/etc", "/a.conf", "/etc/b.conf", "/lib/x.conf"}));
  EXPECT_EQ(walk.results()[0].folder, "/");
}

// Folders and links to folders stay first whichever column sorts and in either direction;
// the default order breaks a column's ties.
TEST(FindResults, FoldersComeFirstInEveryOrder) {
  // Builds a row with a lower-cased key, as the walk does. The key is read from `f.entry.name`
  // because `e` has been moved from by then.
  const auto found = [](std::string name, FileKind kind, std::uint64_t size, std::string folder) {
    auto e = entry(std::move(name), kind);
    FoundEntry f{entry_from_listing(std::move(e)), std::move(folder)};
    f.key = base::unicode_lower(f.entry.name);
    f.entry.size = size;
    return f;
  };
  const std::vector<FoundEntry> rows = {
      found("zeta.txt", FileKind::File, 10, "/a"), found("Beta", FileKind::Directory, 0, "/b"),
      found("alpha.txt", FileKind::File, 30, "/b"), found("gamma", FileKind::Directory, 0, "/a"),
      found("Alpha.txt", FileKind::File, 30, "/a")};
  struct Case {
    std::optional<FoundSort> sort;
    std::vector<std::string> paths;
  };
  // Descending order reverses the ties as well. By size, both alpha.txt rows are 30, so the
  // default order, reversed, puts /b/alpha.txt before /a/Alpha.txt; the two folders tie at 0 and
  // put /b/Beta first. Folders still precede files, since that rule is applied before the
  // direction.
  const Case cases[] = {
      {std::nullopt, {"/a/gamma", "/b/Beta", "/a/Alpha.txt", "/a/zeta.txt", "/b/alpha.txt"}},
      {FoundSort{0, false}, {"/b/Beta", "/a/gamma", "/a/Alpha.txt", "/b/alpha.txt", "/a/zeta.txt"}},
      {FoundSort{0, true}, {"/a/gamma", "/b/Beta", "/a/zeta.txt", "/b/alpha.txt", "/a/Alpha.txt"}},
      {FoundSort{2, true}, {"/b/Beta", "/a/gamma", "/b/alpha.txt", "/a/Alpha.txt", "/a/zeta.txt"}},
  };
  for (const auto& c : cases) {
    auto sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const FoundEntry& a, const FoundEntry& b) { return found_before(a, b, c.sort); });
    std::vector<std::string> paths;
    for (const auto& r : sorted) paths.push_back(r.path());
    EXPECT_EQ(paths, c.paths) << (c.sort ? c.sort->column : -1);
  }
}

// A result without a time is older than one at the epoch's first second, not its equal.
TEST(FindResults, AResultWithoutATimeSortsBelowEveryTime) {
  const auto found = [](std::string name, std::optional<std::uint32_t> modified) {
    FoundEntry f{entry_from_listing(entry(std::move(name), FileKind::File)), "/d"};
    f.key = f.entry.name;
    f.entry.modified = modified;
    return f;
  };
  // The names are chosen so that a tie would show. Were a missing time equal to 0, the name would
  // decide, putting "a-epoch" before "b-none" when ascending and after it when descending, the
  // reverse of what is expected both times.
  const std::vector<FoundEntry> rows = {found("c-later", 5), found("a-epoch", 0), found("b-none", std::nullopt)};
  for (const bool descending : {false, true}) {
    auto sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const FoundEntry& a, const FoundEntry& b) {
      return found_before(a, b, FoundSort{3, descending});
    });
    std::vector<std::string> names;
    for (const auto& r : sorted) names.push_back(r.entry.name);
    const std::vector<std::string> oldest_first = {"b-none", "a-epoch", "c-later"};
    EXPECT_EQ(names, descending ? std::vector<std::string>(oldest_first.rbegin(), oldest_first.rend()) : oldest_first);
  }
}

TEST(FindWalk, RootFailureInvalidPathsAndTheCap) {
  // The four walks share the id source and the recorder, so ids go on rising and the request
  // counts below are running totals. `testing::last(ids)` is the id of the walk pumped last.
  FindIds ids;
  Sent sent;
  FindWalk failing("/nowhere", *parse_name_masks("*"), false);
  failing.pump(ids, sent.send(), "bad path");
  failing.handle(testing::last(ids), std::unexpected(std::string("No such file")));
  EXPECT_EQ(failing.outcome(), FindOutcome::Failed);
  EXPECT_EQ(failing.message(), "No such file");

  FindWalk empty_root("", *parse_name_masks("*"), false);
  // `pump` takes an id for the empty path but answers it itself with the given text. As that path
  // is the root, the whole search fails.
  empty_root.pump(ids, sent.send(), "bad path");
  EXPECT_EQ(empty_root.outcome(), FindOutcome::Failed);
  EXPECT_EQ(empty_root.message(), "bad path");
  EXPECT_EQ(sent.requests.size(), 1u) << "never sent";

  // A child whose name holds a NUL is never asked for; it counts as unreadable.
  FindWalk nul("/r", *parse_name_masks("*"), false);
  nul.pump(ids, sent.send(), "bad path");
  // The length 3 is passed because a string built from the bare literal would end at the NUL.
  nul.handle(testing::last(ids), RemoteListing{"/r", {entry(std::string("a\0b", 3), FileKind::Directory)}});
  // This pump refuses the child, counts it and finds nothing left to do, so the walk ends without
  // another reply.
  nul.pump(ids, sent.send(), "bad path");
  EXPECT_EQ(nul.outcome(), FindOutcome::Done);
  EXPECT_EQ(nul.unreadable(), 1u);
  EXPECT_EQ(sent.requests.size(), 2u);

  // The three files reach the cap exactly, which is enough to stop. Folder "d" was queued by the
  // same listing and is dropped by the stop, so the next pump has nothing to send.
  FindWalk capped("/r", *parse_name_masks("*"), false, FindLimits{.cap = 3});
  capped.pump(ids, sent.send(), "bad path");
  capped.handle(testing::last(ids), RemoteListing{"/r",
                                                  {entry("a", FileKind::File), entry("b", FileKind::File),
                                                   entry("c", FileKind::File), entry("d", FileKind::Directory)}});
  EXPECT_EQ(capped.outcome(), FindOutcome::Stopped);
  EXPECT_TRUE(testing::capped(capped));
  capped.pump(ids, sent.send(), "bad path");
  EXPECT_EQ(testing::outstanding(capped), 0u) << "nothing more is asked";
}

}  // namespace
}  // namespace korvane::explorer
