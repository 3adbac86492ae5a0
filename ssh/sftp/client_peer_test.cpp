// The request layer against OpenSSH's sftp-server on a socket pair.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ssh/sftp/client.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/testing/peers.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using testing::run;

// Each test runs against a real server process on a fresh temporary folder, with one client
// connected to it. A test prepares or inspects files directly on disk through `root` and sends
// requests through `client`, so that what the server did is checked without trusting the request
// layer itself. `run` drives one coroutine on `io` to its end and hands back its result.
class SftpServerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can dereference `client`
  // without checking it.
  void SetUp() override {
    auto c = testing::start_client(io, server.take_fd());
    ASSERT_TRUE(c) << c.error().full_text();
    client = *c;
  }
  std::string at(const std::string& rel) const { return (root.path() / rel).string(); }

  // The order of these members matters: the server is built from `root.path()`, and destruction
  // runs in reverse, so the client goes before the io_context it runs on, and the folder goes
  // last.
  testsupport::TempDir root{"korvane-sftp"};
  testing::SftpServerProcess server{root.path()};
  asio::io_context io;
  SharedClient client;
};

// The expected path is canonical because realpath resolves links, and the temporary folder itself
// may be reached through one.
TEST_F(SftpServerTest, RealpathOfDotIsTheStartFolder) {
  auto home = run(io, sftp_realpath(*client, "."));
  ASSERT_TRUE(home) << home.error().full_text();
  EXPECT_EQ(*home, fs::canonical(root.path()).string());
}

TEST_F(SftpServerTest, StatFollowsLinksAndLstatDoesNot) {
  root.write("f.txt", "hello");
  fs::create_symlink("f.txt", root.path() / "link");
  auto st = run(io, sftp_stat(*client, at("link")));
  auto lst = run(io, sftp_lstat(*client, at("link")));
  ASSERT_TRUE(st && *st);
  ASSERT_TRUE(lst && *lst);
  EXPECT_EQ((*st)->kind, FileKind::File);
  EXPECT_EQ((*st)->size, 5u);
  EXPECT_EQ((*lst)->kind, FileKind::Symlink);
  // A missing path is an answer, not an error: the Result holds a value, and the optional inside
  // it is empty.
  auto missing = run(io, sftp_stat(*client, at("nope")));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

// Mode 0 on the folder denies the search permission that a stat of anything inside needs. The
// caller has to be able to tell "not there" from "can't know", so this must not come back as an
// empty optional.
TEST_F(SftpServerTest, StatDeniedIsAFailureNotNone) {
  fs::create_directory(root.path() / "closed");
  root.write("closed/x", "x");
  ::chmod((root.path() / "closed").c_str(), 0);
  auto st = run(io, sftp_stat(*client, at("closed/x")));
  ::chmod((root.path() / "closed").c_str(), 0755);
  // The skip comes after the mode is restored, because GTEST_SKIP returns at once and a folder
  // left at mode 0 could hinder the cleanup.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().get<SftpStatusError>(), nullptr);
  // 3 is SSH_FX_PERMISSION_DENIED.
  EXPECT_EQ(st.error().get<SftpStatusError>()->code, 3u);
}

TEST_F(SftpServerTest, WriteReadAndShortReads) {
  auto h = run(io, sftp_create_truncate(*client, at("data")));
  ASSERT_TRUE(h) << h.error().full_text();
  std::vector<std::uint8_t> bytes(100000);
  // 7 is odd, so any 256 neighbouring bytes all differ, and a tail read from a slightly wrong
  // offset can't match by chance.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(run(io, sftp_write(*client, *h, 0, std::span(bytes).subspan(0, 32768))));
  // The second call carries the remaining 100000 - 32768 = 67232 bytes and starts right where the
  // first one ended.
  ASSERT_TRUE(run(io, sftp_write(*client, *h, 32768, std::span(bytes).subspan(32768))));
  // The session counts open handles; the count must return to 0 after the close, or a handle has
  // leaked.
  EXPECT_EQ(client->session().open_handles.load(), 1u);
  ASSERT_TRUE(run(io, sftp_close_handle(*client, *h)));
  EXPECT_EQ(client->session().open_handles.load(), 0u);

  auto r = run(io, sftp_open_read(*client, at("data")));
  ASSERT_TRUE(r);
  // Only 10 bytes remain after offset 99990, so a request for 100 gives a short read of 10, not an
  // error.
  auto tail = run(io, sftp_read(*client, *r, 99990, 100));
  ASSERT_TRUE(tail && *tail);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 10, bytes.end()),
            std::vector<std::uint8_t>((*tail)->bytes.begin(), (*tail)->bytes.end()));
  // Offset 100000 is exactly the file's size: the end of the file is a success with an empty
  // optional.
  auto eof = run(io, sftp_read(*client, *r, 100000, 100));
  ASSERT_TRUE(eof);
  EXPECT_FALSE(eof->has_value());
  ASSERT_TRUE(run(io, sftp_close_handle(*client, *r)));
  auto missing = run(io, sftp_open_read(*client, at("missing")));
  ASSERT_FALSE(missing);
  // 2 is SSH_FX_NO_SUCH_FILE. Unlike stat, an open reports a missing file as a failure.
  EXPECT_EQ(missing.error().get<SftpStatusError>()->code, 2u);
}

// The three opens depend on their order: the plain one needs the name absent, the exclusive one
// then creates it, and the last one needs it present.
TEST_F(SftpServerTest, OpenWriteExclusiveAndPlain) {
  EXPECT_FALSE(run(io, sftp_open_write(*client, at("new"), false))) << "plain write doesn't create";
  auto h = run(io, sftp_open_write(*client, at("new"), true));
  ASSERT_TRUE(h);
  ASSERT_TRUE(run(io, sftp_close_handle(*client, *h)));
  EXPECT_FALSE(run(io, sftp_open_write(*client, at("new"), true))) << "exclusive fails on an existing file";
}

TEST_F(SftpServerTest, SetPermissionsSendsOnlyTheNineBitsAndTheTime) {
  root.write("p", "x");
  ASSERT_TRUE(run(io, sftp_set_permissions(*client, at("p"), 04755, 1000)));
  struct stat st {};
  ASSERT_EQ(::stat(at("p").c_str(), &st), 0);
  // The mask is 07777, not 0777, so that a set-uid bit that got through would show: 04755 has to
  // arrive as 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_mtime, 1000);
  EXPECT_EQ(st.st_atime, 1000);
}

// Every step uses what the one before it left: the folder can't be removed while `b` is in it, and
// can be once `b` is gone.
TEST_F(SftpServerTest, FolderOperationsAndRenameRemove) {
  ASSERT_TRUE(run(io, sftp_mkdir(*client, at("d"))));
  EXPECT_TRUE(fs::is_directory(root.path() / "d"));
  root.write("d/a", "1");
  ASSERT_TRUE(run(io, sftp_rename(*client, at("d/a"), at("d/b"))));
  EXPECT_TRUE(fs::exists(root.path() / "d/b"));
  EXPECT_FALSE(run(io, sftp_rmdir(*client, at("d")))) << "not empty";
  ASSERT_TRUE(run(io, sftp_remove(*client, at("d/b"))));
  auto again = run(io, sftp_remove(*client, at("d/b")));
  ASSERT_FALSE(again) << "a missing file fails";
  EXPECT_EQ(again.error().get<SftpStatusError>()->code, 2u);
  ASSERT_TRUE(run(io, sftp_rmdir(*client, at("d"))));
}

TEST_F(SftpServerTest, SymlinkTakesTheTargetFirstAndReadlinkGivesIt) {
  ASSERT_TRUE(run(io, sftp_symlink(*client, "../relative/target", at("l"))));
  // The link is read from the disk, not through the client, so a swap of target and link in both
  // requests couldn't cancel itself out. The target doesn't exist, which shows that its text is
  // stored as given.
  EXPECT_EQ(fs::read_symlink(root.path() / "l").string(), "../relative/target");
  auto target = run(io, sftp_readlink(*client, at("l")));
  ASSERT_TRUE(target);
  EXPECT_EQ(*target, "../relative/target");
}

TEST_F(SftpServerTest, ListingWithKindsOwnersAndNoDots) {
  fs::create_directory(root.path() / "list");
  root.write("list/file", "abc");
  fs::create_directory(root.path() / "list/sub");
  fs::create_symlink("file", root.path() / "list/ln");
  ::mkfifo((root.path() / "list/fifo").c_str(), 0644);
  auto entries = run(io, sftp_read_dir(*client, at("list")));
  ASSERT_TRUE(entries) << entries.error().full_text();
  std::map<std::string, RemoteEntry> by_name;
  for (auto& e : *entries) by_name[e.name] = e;
  // `file`, `sub`, `ln` and `fifo`; with "." and ".." there would be six.
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_EQ(by_name["file"].kind, FileKind::File);
  EXPECT_EQ(by_name["file"].size, 3u);
  EXPECT_EQ(by_name["sub"].kind, FileKind::Directory);
  // The listing describes the link itself, although it points to a plain file.
  EXPECT_EQ(by_name["ln"].kind, FileKind::Symlink);
  EXPECT_EQ(by_name["fifo"].kind, FileKind::Other);
  // 255 is the default of `target_kind`, and an entry that isn't a link keeps it.
  EXPECT_EQ(by_name["file"].target_kind, 255);
  ASSERT_TRUE(by_name["file"].owner.has_value());
  EXPECT_FALSE((*by_name["file"].owner).empty());
  // One owner and one group for every entry here: the listing holds one copy of each.
  for (const auto& e : *entries) {
    ASSERT_TRUE(e.owner && e.group) << e.name;
    // Addresses are compared, not texts: equal texts in separate copies would fail here.
    EXPECT_EQ(&*e.owner, &*entries->front().owner) << e.name;
    EXPECT_EQ(&*e.group, &*entries->front().group) << e.name;
  }
  EXPECT_EQ(client->session().open_handles.load(), 0u);

  fs::create_directory(root.path() / "empty");
  auto none = run(io, sftp_read_dir(*client, at("empty")));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The byte 0xff never occurs in UTF-8. Decoding would put U+FFFD in its place, and such a name no
// longer leads back to the file on the server, so the whole listing fails instead of returning it.
TEST_F(SftpServerTest, ANameThatIsNotUtf8FailsTheListingAndClosesTheHandle) {
  fs::create_directory(root.path() / "bad");
  root.write("bad/\xff", "x");
  auto entries = run(io, sftp_read_dir(*client, at("bad")));
  ASSERT_FALSE(entries);
  const auto* const ambiguous = entries.error().get<SftpError>();
  ASSERT_NE(ambiguous, nullptr) << entries.error().full_text();
  EXPECT_EQ(ambiguous->kind, SftpError::Kind::AmbiguousName);
  // The failure comes after the folder was opened, so the error path has to close the handle too.
  EXPECT_EQ(client->session().open_handles.load(), 0u);
}

// The tree holds a link to a folder outside it. Removal must delete the link without descending
// through it, or `keep/k` would be lost.
TEST_F(SftpServerTest, RemoveTreeDeepestFirstAndLinksAlone) {
  fs::create_directories(root.path() / "t/a/b");
  root.write("t/a/b/f", "1");
  root.write("t/g", "2");
  fs::create_directory(root.path() / "keep");
  root.write("keep/k", "k");
  fs::create_symlink(root.path() / "keep", root.path() / "t/link-to-folder");
  ASSERT_TRUE(run(io, remove_remote_tree(*client, at("t"))));
  EXPECT_FALSE(fs::exists(root.path() / "t"));
  EXPECT_TRUE(fs::exists(root.path() / "keep/k"));
  // A tree that isn't there counts as removed, whereas `sftp_remove` fails on a missing file.
  EXPECT_TRUE(run(io, remove_remote_tree(*client, at("never-there"))));
}

TEST_F(SftpServerTest, ManyRequestsInFlightMatchTheirReplies) {
  // File number i holds i bytes, so the size in a reply tells which request it belongs to.
  for (int i = 0; i < 50; ++i) root.write("m" + std::to_string(i), std::string(i, 'x'));
  std::vector<std::optional<Result<std::optional<FileMetadata>>>> results(50);
  for (int i = 0; i < 50; ++i)
    asio::co_spawn(
        io,
        [&, i]() -> asio::awaitable<void> { results[i] = co_await sftp_stat(*client, at("m" + std::to_string(i))); },
        asio::detached);
  // An earlier run may have left the context stopped, and then `run_one` would return 0 without
  // doing anything.
  io.restart();
  // The loop ends when the results are in, not when the context runs out of work, since an open
  // session may keep work pending.
  while (io.run_one() > 0) {
    bool all = true;
    for (auto& r : results) all = all && r.has_value();
    if (all) break;
  }
  for (int i = 0; i < 50; ++i) {
    // Three layers are checked in turn: the coroutine finished, the request succeeded, and the
    // file was found.
    ASSERT_TRUE(results[i] && *results[i] && **results[i]);
    EXPECT_EQ((**results[i])->size, static_cast<std::uint64_t>(i));
  }
}

TEST(SftpServerPieces, ReadsInFlightPastTheReadRoomEachGetTheirOwnBytes) {
  // Replies of more than twice the session's read room, coming in pieces that end
  // inside packets: the part of a reply still to come moves to the front of the
  // room again and again while the others wait.
  testsupport::TempDir root{"korvane-sftp"};
  // The relay has to sit between server and client, so this test builds its own parts instead of
  // using the fixture, which connects the two directly.
  testing::SftpServerProcess server{root.path()};
  testing::SlicingRelay relay(server.take_fd(), 7919);
  asio::io_context io;
  auto c = testing::start_client(io, relay.take_fd());
  ASSERT_TRUE(c) << c.error().full_text();
  SharedClient client = *c;
  const std::string content = testing::pattern_bytes((9 << 20) + 1234, 11);
  root.write("big", content);
  auto h = run(io, sftp_open_read(*client, (root.path() / "big").string()));
  ASSERT_TRUE(h) << h.error().full_text();
  constexpr std::uint32_t kPiece = 32768;
  // Rounds up: 9438418 bytes make 288 full pieces and a last one of 1234 bytes, 289 in all.
  const std::size_t pieces = (content.size() + kPiece - 1) / kPiece;
  // The results keep the owners of their bytes until the comparison below, so bytes overwritten by
  // a later reply would be noticed.
  std::vector<std::optional<Result<std::optional<SftpData>>>> results(pieces);
  for (std::size_t i = 0; i < pieces; ++i)
    asio::co_spawn(
        io, [&, i]() -> asio::awaitable<void> { results[i] = co_await sftp_read(*client, *h, i * kPiece, kPiece); },
        asio::detached);
  io.restart();
  std::size_t done = 0;
  while (done < pieces && io.run_one() > 0) {
    // Counted afresh after each handler, as the reads may finish in any order.
    done = 0;
    for (auto& r : results) done += r.has_value();
  }
  std::string got;
  for (std::size_t i = 0; i < pieces; ++i) {
    ASSERT_TRUE(results[i] && *results[i] && **results[i]) << "piece " << i;
    got.append((***results[i]).bytes.begin(), (***results[i]).bytes.end());
  }
  EXPECT_EQ(got.size(), content.size());
  // A plain bool is tested because a failed EXPECT_EQ would print both texts, 9 MiB each.
  EXPECT_TRUE(got == content) << "a reply lost, repeated or moved bytes";
}

TEST_F(SftpServerTest, AServerThatDiesFailsWaitingRequestsAsLostAndSignalsClosed) {
  server.kill_now();
  auto st = run(io, sftp_stat(*client, "."));
  ASSERT_FALSE(st);
  // No status reply can come from a dead server, so the error is the library's own kind, not an
  // SftpStatusError.
  auto* lib = st.error().get<SftpLibraryError>();
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->text, "session closed");
  run(io, testing::wait_sftp_closed(*client));  // returns: the signal fired
}

}  // namespace
}  // namespace korvane::ssh::sftp
