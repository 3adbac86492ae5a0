// One small tree listed by the worker over a loopback sshd and by this computer's file
// system: both sides give the same rows (dot files, links to a folder, a file and
// nowhere, an unreadable folder, names differing in case, a newline in a name).
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "explorer/file_rows.h"
#include "explorer/pane_state.h"
#include "explorer/testing/pack_rows.h"
#include "sftp/local_file_system.h"
#include "ssh/sftp/testing/worker_fixture.h"

namespace korvane::explorer {
namespace {

namespace fs = std::filesystem;
using ssh::sftp::testing::own_request;
using ssh::sftp::testing::Worker;

// The part of a row that both sides must agree on. The target is empty for anything but a link,
// and also for a link that leads nowhere. Size, rights and owner are left out and checked
// separately for the remote side.
struct Row {
  std::string name;
  EntryKind kind;
  std::optional<EntryKind> target;
  bool operator==(const Row&) const = default;
};

// Sends the entries through FileRows and reads back the visible ones, so the result reflects its
// sorting and its hidden-file filter, not the order of the listing.
std::vector<Row> shown(PackedRows entries, bool hidden) {
  FileRows rows;
  rows.set_show_hidden(hidden);
  rows.set_rows(std::move(entries));
  std::vector<Row> out;
  for (std::size_t i = 0; i < rows.visible_count(); ++i) {
    const auto& e = rows.visible(i);
    out.push_back({e.name, e.kind, e.link_target_kind});
  }
  return out;
}

// Holds a temporary tree, a loopback server and a connected worker for each test. Within this
// namespace the fixture's name hides nothing in ssh::sftp, but the listing type of the same name
// has to be written with its namespace.
class RemoteListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolves links in the temporary path, so that the paths reported by both sides can be
    // compared as text.
    root_ = fs::canonical(tree_.path());
    fs::create_directories(root_ / "only-dots");
    std::ofstream(root_ / "only-dots" / ".a") << "a";
    std::ofstream(root_ / "only-dots" / ".b") << "b";
    fs::create_directories(root_ / "Case");
    fs::create_directories(root_ / "case");
    fs::create_directories(root_ / "closed");
    std::ofstream(root_ / "file.txt") << "hello";
    std::ofstream(root_ / "new\nline") << "";
    fs::create_directory_symlink(root_ / "Case", root_ / "to-folder");
    fs::create_symlink(root_ / "file.txt", root_ / "to-file");
    // The target is not created, which makes this the link that leads nowhere.
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    ::chmod((root_ / "closed").c_str(), 0);
    world_.trust(server_);
    request_ = own_request(world_, server_);
    worker_.start(request_);
    // Without a connection no listing can arrive, so the test stops here and prints the server's
    // log.
    ASSERT_TRUE(worker_.wait_for<ssh::sftp::Connected>(1)) << server_.log();
  }
  void TearDown() override {
    // The worker stops while the request and the server still exist. After that the closed folder
    // gets its rights back, before tree_ is destroyed.
    worker_.stop();
    ::chmod((root_ / "closed").c_str(), 0755);
  }

  // Sends one request and waits until one more listing than before has arrived, then takes the
  // newest. This works because the tests ask for one folder at a time; the id is not compared.
  // When nothing arrives, the TimedOut error lets the caller's ASSERT end the test.
  ssh::Result<ssh::sftp::RemoteListing> list(const fs::path& folder) {
    const auto before = worker_.count<ssh::sftp::Listing>();
    worker_.send(ssh::sftp::request::List{++id_, folder.string()});
    EXPECT_TRUE(worker_.wait_for<ssh::sftp::Listing>(before + 1)) << server_.log();
    const auto listings = worker_.all<ssh::sftp::Listing>();
    if (listings.size() <= before || listings.back() == nullptr) return std::unexpected(ssh::TimedOut{});
    return listings.back()->result;
  }

  // Members are destroyed in reverse order, so the worker goes first and the tree last. Keep
  // worker_ below the request, the world and the server it uses.
  testsupport::TempDir tree_{"korvane-tree"};
  fs::path root_;
  testsupport::SshdServer server_;
  ssh::testing::PeerWorld world_;
  ssh::sftp::SftpConnectRequest request_;  // the worker reads it while it runs
  Worker worker_;
  std::uint64_t id_ = 0;
};

TEST_F(RemoteListing, BothSidesGiveTheSameRows) {
  auto remote = list(root_);
  ASSERT_TRUE(remote) << remote.error().text();
  const sftp::LinuxFileSystem local_files{};
  auto local = local_files.list_local_folder(root_);
  ASSERT_TRUE(local);
  EXPECT_EQ(remote->path, local->path);
  // The parent row comes first, then folders together with links to folders, then the rest by
  // name. The dangling link is sorted among the files, since it has no folder as its target.
  const std::vector<Row> expected = {
      {"..", EntryKind::Folder, std::nullopt},        {"Case", EntryKind::Folder, std::nullopt},
      {"case", EntryKind::Folder, std::nullopt},      {"closed", EntryKind::Folder, std::nullopt},
      {"only-dots", EntryKind::Folder, std::nullopt}, {"to-folder", EntryKind::Link, EntryKind::Folder},
      {"dangling", EntryKind::Link, std::nullopt},    {"file.txt", EntryKind::File, std::nullopt},
      {"new\nline", EntryKind::File, std::nullopt},   {"to-file", EntryKind::Link, EntryKind::File},
  };
  const auto remote_rows = listing_rows(remote->path, remote->entries);
  const auto remote_shown = shown(remote_rows, false);
  // Case and case compare equal: they keep the order the folder lists them in.
  const auto by_name = [](std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return rows;
  };
  // Sorting both sides by name removes the open order of Case and case, so this checks the set of
  // rows, and the comparison after it checks that both sides show them in the same order.
  EXPECT_EQ(by_name(remote_shown), by_name(expected));
  EXPECT_EQ(shown(listing_rows(local->path, local->entries), false), remote_shown);
  // Checks the order against the expected list, with the places of Case and case left open: there
  // the shown name is compared with itself.
  for (std::size_t i = 0; i < remote_shown.size(); ++i)
    EXPECT_EQ(remote_shown[i].name,
              expected[i].name == "Case" || expected[i].name == "case" ? remote_shown[i].name : expected[i].name);
  for (const auto& row : unpack_rows(remote_rows)) {
    if (row.name != "file.txt") continue;
    // The five bytes of "hello".
    EXPECT_EQ(row.size, 5u);
    EXPECT_TRUE(row.permissions && row.owner) << "the server gives rights and owner";
  }

  // A folder of dot files alone shows only its parent row until hidden files are shown.
  auto dots = list(root_ / "only-dots");
  ASSERT_TRUE(dots);
  const auto dot_rows = listing_rows(dots->path, dots->entries);
  // The parent row alone; with hidden files shown, .a and .b join it and make three.
  EXPECT_EQ(shown(dot_rows, false).size(), 1u);
  EXPECT_EQ(shown(dot_rows, true).size(), 3u);
}

TEST_F(RemoteListing, ANameThatIsNotUtf8IsMarkedAndTheRestStillShows) {
  fs::create_directories(root_ / "odd");
  // The byte 0xFF cannot occur in valid UTF-8, so this name has to be replaced to be shown.
  std::ofstream(root_ / "odd" / "\xff") << "x";
  std::ofstream(root_ / "odd" / "plain") << "y";
  auto remote = list(root_ / "odd");
  ASSERT_TRUE(remote) << remote.error().text();
  const sftp::LinuxFileSystem local_files{};
  auto local = local_files.list_local_folder(root_ / "odd");
  ASSERT_TRUE(local) << local.error().message;
  // Reduces a listing to each row's name and problem; the map makes the comparison independent of
  // the order of the rows.
  const auto problems = [](const std::string& path, std::vector<ssh::sftp::RemoteEntry> entries) {
    std::map<std::string, NameProblem> out;
    for (const auto& row : unpack_rows(listing_rows(path, std::move(entries)))) out[row.name] = row.problem;
    return out;
  };
  // EF BF BD is U+FFFD, the replacement character, which stands in for the bad byte. The row is
  // kept and marked, and its neighbour plain is unaffected on both sides.
  const std::map<std::string, NameProblem> expected = {
      {"..", NameProblem::None}, {"\xEF\xBF\xBD", NameProblem::NotUtf8}, {"plain", NameProblem::None}};
  EXPECT_EQ(problems(remote->path, remote->entries), expected);
  EXPECT_EQ(problems(local->path, local->entries), expected);
}

}  // namespace
}  // namespace korvane::explorer
