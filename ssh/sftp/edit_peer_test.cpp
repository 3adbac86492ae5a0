// Remote text files against sftp-server, and short reads against a scripted peer.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/read_rest.h"
#include "ssh/sftp/edit.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/testing/scoped_mount.h"
#include "ssh/sftp/wire.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using testing::run;

// Reads through the local file system and not over SFTP, so a test compares what really reached
// the disk.
std::string bytes_at(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

// Member order matters: the folder exists before the server process starts on it, and destruction
// runs the other way, so engine, client and `io` are gone before the server and its folder.
// Nothing runs on `io` by itself; a test has to drive it with `run` or `run_for`.
class EditTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the tests use `client` without
  // checking it.
  void SetUp() override {
    auto c = testing::start_client(io, server.take_fd());
    ASSERT_TRUE(c);
    client = *c;
  }
  // The server runs on this machine, so the same absolute path names the file both for SFTP
  // requests and for local checks.
  std::string at(const std::string& rel) const { return (root.path() / rel).string(); }
  std::string slurp(const std::string& rel) const {
    std::ifstream in(root.path() / rel, std::ios::binary);
    return base::read_rest(in);
  }
  // Goes through the request task and not `write_remote_text`, so a failure has a SaveError at its
  // head, and successive saves in one test share `engine.litter`.
  Result<FileStamp> save(const std::string& rel, std::string text, std::optional<FileStamp> stamp) {
    return run(io, run_save_text(engine, client, at(rel), std::vector<std::uint8_t>(text.begin(), text.end()), stamp));
  }

  testsupport::TempDir root{"korvane-edit"};
  testing::SftpServerProcess server{root.path()};
  asio::io_context io;
  SharedClient client;
  SftpEngine engine{nullptr};
};

// Tries both sides of the boundary: 5,242,880 bytes, exactly 160 chunks of 32,768, must open, and
// 5,242,881 must not.
TEST_F(EditTest, TheSizeLimitIsInclusive) {
  root.write("limit", std::string(kEditorLimit, 'a'));
  root.write("over", std::string(kEditorLimit + 1, 'a'));
  auto ok = run(io, read_remote_file(client, at("limit"), kEditorLimit, true));
  ASSERT_TRUE(ok) << ok.error().full_text();
  EXPECT_EQ(ok->bytes.size(), kEditorLimit);
  EXPECT_EQ(ok->bytes.back(), 'a');
  auto over = run(io, read_remote_file(client, at("over"), kEditorLimit, true));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().get<TextOpenError>()->kind, TextOpenError::Kind::TooLarge);
  // The refusal carries the file's real size, not the limit it went over.
  EXPECT_EQ(over.error().get<TextOpenError>()->size, kEditorLimit + 1);
  // Covers both outcomes above: the read that succeeded and the one that was refused must each
  // have given back any handle they opened.
  EXPECT_EQ(client->session().open_handles.load(), 0u);
}

TEST_F(EditTest, EmptyFilesMissingFilesFoldersAndZeroBytes) {
  root.write("empty", "");
  auto empty = run(io, read_remote_file(client, at("empty"), kEditorLimit, true));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes.empty());
  // An empty file still has a full stamp, size 0 with a time, so a later save has something to
  // compare with.
  EXPECT_EQ(empty->stamp.size, 0u);
  EXPECT_TRUE(empty->stamp.time);
  // `read_remote_file` is called directly here, without the conversion to the reply's form, so a
  // missing file shows up as a plain EditError. The size, type and text refusals are
  // TextOpenErrors already at this level.
  const auto none = run(io, read_remote_file(client, at("none"), 10, true));
  ASSERT_FALSE(none);
  const auto* const missing = none.error().get<EditError>();
  ASSERT_NE(missing, nullptr) << none.error().full_text();
  EXPECT_EQ(*missing, EditError::Missing);
  fs::create_directory(root.path() / "dir");
  EXPECT_EQ(run(io, read_remote_file(client, at("dir"), 10, true)).error().get<TextOpenError>()->kind,
            TextOpenError::Kind::NotFile);
  // The text check covers the first 8,192 bytes. Index 8191 is the last one inside, so `z1` is
  // refused; index 8192 is the first one outside, so `z2` opens. Both files are 9,000 bytes long,
  // so the zero byte's position is their sole difference.
  std::string z1(9000, 'a'), z2(9000, 'a');
  z1[8191] = '\0';
  z2[8192] = '\0';
  root.write("z1", z1);
  root.write("z2", z2);
  EXPECT_EQ(run(io, read_remote_file(client, at("z1"), kEditorLimit, true)).error().get<TextOpenError>()->kind,
            TextOpenError::Kind::NotText);
  EXPECT_TRUE(run(io, read_remote_file(client, at("z2"), kEditorLimit, true)));
  EXPECT_TRUE(run(io, read_remote_file(client, at("z1"), kEditorLimit, false))) << "no text check";
}

TEST_F(EditTest, SaveChecksTheStampAndKeepsModeAndLinks) {
  root.write("t.txt", "old");
  ::chmod((root.path() / "t.txt").c_str(), 0640);
  // The target is relative and resolves inside the test folder. Opening and saving through the
  // link must both act on `t.txt`, whose 0640 mode is checked afterwards.
  fs::create_symlink("t.txt", root.path() / "link.txt");
  auto opened = run(io, read_remote_file(client, at("link.txt"), kEditorLimit, true));
  ASSERT_TRUE(opened);
  auto saved = save("link.txt", "new text", opened->stamp);
  ASSERT_TRUE(saved) << saved.error().full_text();
  EXPECT_EQ(slurp("t.txt"), "new text");
  EXPECT_TRUE(fs::is_symlink(root.path() / "link.txt")) << "the link stays a link";
  // The mask drops the file type, and 0640 is spelled out as read and write for the owner, read
  // for the group.
  EXPECT_EQ(fs::status(root.path() / "t.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The returned stamp describes the file after the write: "new text" is 8 bytes, where the opened
  // file had 3.
  EXPECT_EQ(saved->size, 8u);
  for (auto& e : fs::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".korvane-"), std::string::npos) << "no leftovers";

  // Someone else changes it: the stale stamp is refused and nothing is written.
  root.write("t.txt", "theirs!!");
  // `opened->stamp` still describes the 3 bytes of "old", so it matches neither our own save nor
  // the foreign 8 bytes now in the file.
  auto stale = save("t.txt", "mine", opened->stamp);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().get<SaveError>()->kind, SaveError::Kind::Changed);
  EXPECT_EQ(slurp("t.txt"), "theirs!!");
  fs::remove(root.path() / "t.txt");
  // An expected stamp with no file behind it counts as a change; the save must not quietly create
  // the file again.
  EXPECT_EQ(save("t.txt", "x", *saved).error().get<SaveError>()->kind, SaveError::Kind::Changed) << "deleted";

  // Without a stamp there is nothing to compare: the first save creates the file, the second
  // overwrites it. Saving no bytes must still truncate, or "fresh" would survive.
  ASSERT_TRUE(save("created.txt", "fresh", std::nullopt));
  EXPECT_EQ(slurp("created.txt"), "fresh");
  ASSERT_TRUE(save("created.txt", "", std::nullopt));
  EXPECT_EQ(slurp("created.txt"), "");
}

// A file the server won't let us write is refused with the server's answer, as writing it in
// place would be, though the folder would let a new file take its name; it keeps its bytes.
TEST(EditReadOnly, AFileWeMayNotWriteIsRefusedAndKept) {
  testsupport::TempDir root{"korvane-edit-ro"};
  root.write("ro.txt", "kept");
  ::chmod((root.path() / "ro.txt").c_str(), 0444);
  // Root isn't held back by mode bits, so under root the folder and file go to another user and
  // the server is told to log in as that user. Owning the folder matters: the login could create
  // or rename files there, so a save that replaced the file would succeed and fail this test.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(root.path().c_str(), testing::kNobody, testing::kNobody), 0);
    ASSERT_EQ(::chown((root.path() / "ro.txt").c_str(), testing::kNobody, testing::kNobody), 0);
  }
  testing::SftpServerProcess server{root.path(), true};
  asio::io_context io;
  auto client = testing::start_client(io, server.take_fd());
  ASSERT_TRUE(client);
  SftpEngine engine{nullptr};
  const std::string path = (root.path() / "ro.txt").string();
  auto opened = run(io, read_remote_file(*client, path, kEditorLimit, true));
  ASSERT_TRUE(opened) << opened.error().full_text();

  const std::string text = "changed";
  auto saved =
      run(io, run_save_text(engine, *client, path, std::vector<std::uint8_t>(text.begin(), text.end()), opened->stamp));
  ASSERT_FALSE(saved) << "saved over a file we may not write";
  // The SaveError is at the head of the chain and the server's own status lies deeper, hence
  // `find` and not `get`.
  const auto* const status = saved.error().find<SftpStatusError>();
  ASSERT_NE(status, nullptr) << saved.error().full_text();
  EXPECT_EQ(status->code, fx::kPermissionDenied);
  std::ifstream in(root.path() / "ro.txt", std::ios::binary);
  EXPECT_EQ(base::read_rest(in), "kept");
  for (auto& e : fs::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".korvane-"), std::string::npos) << "no leftovers";
}

// A save writes the file's own bytes in place, so what belongs to the file stays as it was:
// its owner and group (a login as another user, or root saving a user's file), its other
// names, its mode and its access list.
TEST(EditInPlace, TheFileKeepsItsOwnerLinksAndAccessList) {
  // Giving files away with chown and starting the server as a different user both need root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file and the server other users";
  struct Case {
    const char* name;
    bool login_as_nobody;
    uid_t owner;
  };
  // Owner and login differ in both cases. With mode 0666 the write itself is allowed, so what is
  // tested is whether ownership survives it.
  const Case cases[] = {
      {"another user's login saves root's file", true, 0},
      {"root's login saves another user's file", false, testing::kNobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir root{"korvane-edit-owner"};
    // Open to all, so that nothing but the file's own mode decides what the login may do.
    ::chmod(root.path().c_str(), 0777);
    const fs::path file = root.write("shared.txt", "old text\n");
    const fs::path other = root.path() / "other-name.txt";
    // Both names share one inode. A write in place shows through either name, while a new file
    // renamed over `shared.txt` would leave the old bytes under the other name and drop the link
    // count to 1.
    fs::create_hard_link(file, other);
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    // One more user may read and write it: an access list of its own beside the mode.
    const std::uint32_t acl_header = 2;
    // The attribute is passed as raw bytes, so the entry must have no padding: a 4-byte header and
    // five entries of 8 bytes make 44.
    struct [[gnu::packed]] AclEntry {
      std::uint16_t tag, perm;
      std::uint32_t id;
    };
    const AclEntry entries[] = {{0x01, 6, ~0u}, {0x02, 6, 4242}, {0x04, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 6, ~0u}};
    std::string acl(reinterpret_cast<const char*>(&acl_header), sizeof acl_header);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    // Not every file system takes access lists. When this one refuses, the list isn't compared
    // later, but the owner, link and content checks still run.
    const bool has_acl = ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

    testing::SftpServerProcess server{root.path(), c.login_as_nobody};
    asio::io_context io;
    auto client = testing::start_client(io, server.take_fd());
    ASSERT_TRUE(client);
    SftpEngine engine{nullptr};
    auto opened = run(io, read_remote_file(*client, file.string(), kEditorLimit, true));
    ASSERT_TRUE(opened) << opened.error().full_text();
    // 30 bytes over the old 9, so the save has to grow the file as well as overwrite it.
    const std::string text = "new text, longer than the old\n";
    auto saved = run(io, run_save_text(engine, *client, file.string(),
                                       std::vector<std::uint8_t>(text.begin(), text.end()), opened->stamp));
    ASSERT_TRUE(saved) << saved.error().full_text();

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    // The chown above gave the group the same number as the owner, so one field serves both
    // checks.
    EXPECT_EQ(st.st_gid, c.owner);
    EXPECT_EQ(st.st_nlink, 2u) << "the file's other name was split off";
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(bytes_at(other), text) << "the other name holds the old bytes";
    EXPECT_EQ(bytes_at(file), text);
    if (has_acl) {
      // The 64 spare bytes let a list that grew be read and compared, where a buffer of the exact
      // size would make the call fail.
      std::string now(acl.size() + 64, '\0');
      const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", now.data(), now.size());
      EXPECT_GT(n, 0) << "the access list was dropped";
      // A failed call returns -1, which would turn into an enormous size in the cast; it is
      // clamped to 0 first.
      now.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n > 0) {
        EXPECT_EQ(now, acl);
      }
    }
    for (auto& e : fs::directory_iterator(root.path()))
      EXPECT_EQ(e.path().filename().string().find(".korvane-"), std::string::npos) << "no other name was made";
  }
}

// A write that fails after the truncate leaves the file partly written under its own name,
// closed: one open of the file itself, for writing, and no other name made or renamed.
TEST(EditInPlace, AWriteThatFailsLeavesTheFileItselfPartlyWritten) {
  // Counts the WRITE requests, so that the third one can be failed while those around it succeed.
  std::atomic<int> writes{0};
  testing::ScriptedPeer peer([&](const testing::SeenPacket& p) -> std::vector<std::uint8_t> {
    switch (p.type) {
      case fxp::kInit: return testing::version_packet(3);
      // With the folder listing refused, the search for old temporaries finds nothing, so a REMOVE
      // seen later could not come from that tidying.
      case fxp::kOpendir: return testing::status_packet(p.id, fx::kFailure);
      case fxp::kStat:
      case fxp::kLstat: {
        // Describes an ordinary 3-byte file. The answer is the same for STAT and LSTAT and never
        // changes, not even after the writes.
        Attrs a;
        a.size = 3;
        a.permissions = 0100644;
        a.atime = a.mtime = 5;
        return PacketWriter(fxp::kAttrs).u32(p.id).attrs(a).finish();
      }
      case fxp::kOpen: return testing::handle_packet(p.id, "h");
      case fxp::kWrite: return testing::status_packet(p.id, ++writes == 3 ? fx::kFailure : fx::kOk);
      default: return testing::status_packet(p.id, fx::kOk);
    }
  });
  asio::io_context io;
  auto client = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(client);
  SftpEngine engine{nullptr};
  // Five full chunks, fewer than the 16 that may be in flight, so later ones may already be on
  // their way when the third is refused.
  std::vector<std::uint8_t> bytes(5 * kEditChunk, 'x');
  auto saved = run(io, run_save_text(engine, *client, "/srv/f", bytes, std::nullopt));
  ASSERT_FALSE(saved);
  const auto* const failed = saved.error().get<SaveError>();
  ASSERT_NE(failed, nullptr) << saved.error().full_text();
  // Interrupted and not Failed: the truncating open had already succeeded, so the old content is
  // gone.
  EXPECT_EQ(failed->kind, SaveError::Kind::Interrupted);

  std::vector<std::string> opened;
  int closes = 0;
  // Goes through what the peer received rather than what the client reports, because requests to
  // rename, remove or change attributes would be answered with success and leave no other trace.
  for (const auto& p : peer.seen()) {
    EXPECT_NE(p.type, fxp::kRename);
    EXPECT_NE(p.type, fxp::kRemove);
    EXPECT_NE(p.type, fxp::kSetstat);
    // The comparison adds 1 for a CLOSE and 0 for anything else.
    closes += p.type == fxp::kClose;
    if (p.type != fxp::kOpen) continue;
    // Fields must be read in wire order: the path comes first, then the open flags.
    PacketReader r(p.body);
    opened.push_back(r.string());
    EXPECT_EQ(r.u32(), pflag::kWrite | pflag::kCreat | pflag::kTrunc);
  }
  // Comparing with a one-element list checks the path and the number of opens together.
  EXPECT_EQ(opened, std::vector<std::string>{"/srv/f"});
  EXPECT_EQ(closes, 1);
}

// A save the server's full disk can't hold is refused before the truncate, the file kept
// whole; one that needs no more room than the file had goes through on the same disk. A
// server that doesn't offer statvfs@openssh.com is written to as before, and its full
// disk leaves the file cut.
TEST(EditRoom, ASaveTheDiskCannotHoldIsRefusedBeforeAnythingIsWritten) {
  // An empty `refused` means that the save must succeed.
  struct Case {
    const char* name;
    std::size_t size;
    bool offered;
    std::optional<SaveError::Kind> refused;
  };
  // The old file's 61,893 bytes fill 16 blocks of 4,096, and the filler takes the rest of the
  // disk. Overwriting therefore frees 16 blocks: 30,000 bytes need 8 and fit, 140,000 need 35 and
  // don't. The new file has no blocks to free at all.
  const Case cases[] = {
      {"grows past the room", 140'000, true, SaveError::Kind::Failed},
      {"a new file past the room", 140'000, true, SaveError::Kind::Failed},
      {"shrinks on a full disk", 30'000, true, std::nullopt},
      {"a server that can't tell", 140'000, false, SaveError::Kind::Interrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir root{"korvane-edit-room"};
    const fs::path folder = root.path() / "disk";
    auto disk = testing::ScopedMount::tmpfs(folder, 512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs CAP_SYS_ADMIN (run as root)";
    const bool fresh = std::string_view(c.name).starts_with("a new file");
    const fs::path file = folder / "notes.txt";
    const std::string old_text(61'893, 'o');
    if (!fresh) std::ofstream(file, std::ios::binary) << old_text;
    {
      // Every block the disk has left.
      std::ofstream filler(folder / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Up to 1 MiB is offered to a 512 KiB disk, so the stream fails before the count runs out.
      // Flushing after each block brings the failure out at once, which ends the loop.
      for (int i = 0; i < 256 && filler; ++i) filler << block << std::flush;
    }
    testing::SftpServerProcess server{root.path()};
    asio::io_context io;
    auto client = testing::start_client(io, server.take_fd());
    ASSERT_TRUE(client);
    // Asserted before the list is cleared below; otherwise the cases that count on the extension
    // could run without it.
    ASSERT_TRUE((*client)->offers("statvfs@openssh.com", "2")) << "sftp-server names the extension";
    // The server stays the same and still knows the extension; emptying the client's list is what
    // makes it look like one that doesn't offer it.
    if (!c.offered) (*client)->set_extensions({});
    SftpEngine engine{nullptr};
    // Stays empty for the new file, which can't be opened beforehand and so has no state to
    // expect.
    std::optional<FileStamp> stamp;
    if (!fresh) {
      auto opened = run(io, read_remote_file(*client, file.string(), kEditorLimit, true));
      ASSERT_TRUE(opened) << opened.error().full_text();
      stamp = opened->stamp;
    }
    const std::vector<std::uint8_t> text(c.size, 'n');
    auto saved = run(io, run_save_text(engine, *client, file.string(), text, stamp));
    if (!c.refused) {
      ASSERT_TRUE(saved) << saved.error().full_text();
      EXPECT_EQ(bytes_at(file), std::string(c.size, 'n'));
      continue;
    }
    ASSERT_FALSE(saved);
    ASSERT_NE(saved.error().get<SaveError>(), nullptr) << saved.error().full_text();
    EXPECT_EQ(saved.error().get<SaveError>()->kind, *c.refused) << saved.error().full_text();
    // NoRoom lies beneath the SaveError, so the whole chain is searched.
    const auto* room = saved.error().find<EditError>();
    if (c.offered) {
      ASSERT_NE(room, nullptr) << saved.error().full_text();
      EXPECT_EQ(*room, EditError::NoRoom);
      // A new file must not even exist, since an empty one would show that the open had gone
      // ahead; an old one must still hold its bytes.
      EXPECT_EQ(fresh ? !fs::exists(file) : bytes_at(file) == old_text, true) << "nothing was written";
    } else {
      EXPECT_LT(bytes_at(file).size(), c.size) << "the disk cut the file";
    }
    EXPECT_EQ((*client)->session().open_handles.load(), 0u);
  }
}

// Another writer's change of the same size with the time put back, as within one second
// or by `cp -p` and `rsync -t`: only the bytes tell, and the save is refused. Stamps that
// our own saves and copies return still let the next save through.
TEST_F(EditTest, AChangeOfTheSameSizeAndTimeIsSeen) {
  // The time is read before the write and put back after it. For the first change "ours\n" and
  // "them\n" are both 5 bytes, so size and time agree and the content alone gives it away.
  const auto path = root.path() / "t.txt";
  const auto theirs = [&](const std::string& text) {
    const auto when = fs::last_write_time(path);
    root.write("t.txt", text);
    fs::last_write_time(path, when);
  };
  root.write("t.txt", "ours\n");
  auto opened = run(io, read_remote_file(client, at("t.txt"), kEditorLimit, true));
  ASSERT_TRUE(opened);
  theirs("them\n");
  auto stale = save("t.txt", "mine\n", opened->stamp);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().get<SaveError>()->kind, SaveError::Kind::Changed);
  EXPECT_EQ(slurp("t.txt"), "them\n");

  auto fresh = run(io, read_remote_file(client, at("t.txt"), kEditorLimit, true));
  ASSERT_TRUE(fresh);
  // This stamp comes from a save and not from a read. The next save must accept it as it is,
  // although both may happen within the same second.
  auto saved = save("t.txt", "two\n", fresh->stamp);
  ASSERT_TRUE(saved) << saved.error().full_text();
  auto again = save("t.txt", "three\n", *saved);
  ASSERT_TRUE(again) << again.error().full_text();
  // Six bytes, the same as the "three\n" just saved, with the time restored. The stamp from our
  // own save must notice this as well as a stamp from a read does.
  theirs("four!\n");
  EXPECT_EQ(save("t.txt", "mine!\n", *again).error().get<SaveError>()->kind, SaveError::Kind::Changed);

  // The download's stamp is what the upload expects to find. The remote file changes between the
  // two, so the edited local copy must not replace it.
  testsupport::TempDir local;
  auto fetched = run(io, run_fetch_local_copy(engine, client, at("t.txt"), local.path() / "t.txt"));
  ASSERT_TRUE(fetched);
  local.write("t.txt", "edited\n");
  theirs("fifth!\n");
  auto up = run(io, run_upload_local_copy(engine, client, local.path() / "t.txt", at("t.txt"), *fetched));
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().get<SaveError>()->kind, SaveError::Kind::Changed);
  EXPECT_EQ(slurp("t.txt"), "fifth!\n");
  EXPECT_EQ(client->session().open_handles.load(), 0u);
}

// What a killed save left beside its file goes with the next open or save in that folder:
// only our own temporaries, only files, and only those no one has written for a while
// (another window may be saving there now), unless this worker knows it began one itself.
TEST_F(EditTest, LeftTemporariesGoWithTheNextOpenOrSave) {
  // Two hours is well past the ten minutes of `kStaleTemporary`, so small clock differences can't
  // affect the outcome.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const auto put = [&](const std::string& rel, bool stale) {
    root.write(rel, "partial");
    if (stale) fs::last_write_time(root.path() / rel, old);
  };
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  fs::create_directories(root.path() / "sub");
  root.write("a.txt", "a");
  put(".korvane-" + uuid + ".save", true);
  put("sub/.korvane-" + uuid + ".save", true);
  // The first name is right but the file is fresh. The others fail on one part of the name: the
  // ending, the UUID in the middle, or the start.
  const std::vector<std::string> kept = {
      ".korvane-7c9e6679-7425-40de-944b-e07fc1f90ae7.save",  // written just now
      ".korvane-" + uuid + ".backup",                        // not a save's temporary
      ".korvane-not-a-uuid.save",
      "report.korvane-" + uuid + ".save",
  };
  put(kept[0], false);
  // These are made old on purpose, so that their names alone protect them.
  for (std::size_t i = 1; i < kept.size(); ++i) put(kept[i], true);
  fs::create_directory(root.path() / ("sub/.korvane-" + uuid + "0.save"));

  // Opening `a.txt` tidies its own folder and no other. The temporary in `sub` has to survive
  // until something there is opened or saved.
  ASSERT_TRUE(run(io, run_read_file(engine, client, at("a.txt"), kEditorLimit, true)));
  EXPECT_FALSE(fs::exists(root.path() / (".korvane-" + uuid + ".save")));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(root.path() / name)) << name;
  EXPECT_TRUE(fs::exists(root.path() / ("sub/.korvane-" + uuid + ".save"))) << "another folder";

  // The first request in `sub`, which is why that folder is listed now.
  ASSERT_TRUE(save("sub/b.txt", "b", std::nullopt));
  EXPECT_FALSE(fs::exists(root.path() / ("sub/.korvane-" + uuid + ".save")));
  EXPECT_TRUE(fs::is_directory(root.path() / ("sub/.korvane-" + uuid + "0.save")));

  // One this worker began and saw no end of goes however new it is.
  engine.litter.unfinished.insert(at(kept[0]));
  // The folder was already looked through by the open above, so it isn't listed again. The fresh
  // file can go only through its entry in `unfinished`, which skips the age test.
  ASSERT_TRUE(save("a.txt", "again", std::nullopt));
  EXPECT_FALSE(fs::exists(root.path() / kept[0]));
  // A successful removal must also drop the record, or later saves in the folder would send the
  // same request again.
  EXPECT_TRUE(engine.litter.unfinished.empty());
}

// A download that fails part way leaves no part of the file among the local copies.
TEST_F(EditTest, AFailedLocalCopyLeavesNothing) {
  testsupport::TempDir local;
  // About 92 chunks, far more than the 16 that may be in flight, so the download can't have been
  // requested in full when the first bytes arrive.
  std::string big(3'000'000, 'q');
  root.write("big", big);
  // Stays empty while the task runs, which tells "not finished" apart from "failed". The task
  // writes to it by reference, so it must outlive the coroutine.
  std::optional<Result<FileStamp>> fetched;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        fetched = co_await run_fetch_local_copy(engine, client, at("big"), local.path() / "big");
      },
      asio::detached);
  // Once the first bytes are in the copy, the server goes.
  const auto begun = [&] {
    std::error_code ec;
    // For a missing file `file_size` returns the largest value, which is above 0, so the error
    // code has to be checked too.
    return fs::file_size(local.path() / "big", ec) > 0 && !ec;
  };
  // One-millisecond steps hand control back soon after the first bytes land, so the server can be
  // killed while the transfer is under way.
  for (int i = 0; i < 5000 && !begun(); ++i) testing::run_for(io, std::chrono::milliseconds(1));
  ASSERT_TRUE(begun());
  server.kill_now();
  // The loss is noticed only while `io` runs, so the loop keeps driving it, for about ten seconds
  // at most.
  for (int i = 0; i < 1000 && !fetched; ++i) testing::run_for(io, std::chrono::milliseconds(10));
  ASSERT_TRUE(fetched);
  ASSERT_FALSE(*fetched);
  EXPECT_FALSE(fs::exists(local.path() / "big"));
}

TEST_F(EditTest, ALargeSaveGoesOutInChunks) {
  // 30 full chunks and a last one of 16,963 bytes, which is more than one window of 16 and ends on
  // an odd piece.
  std::string big(1'000'003, 'x');
  // 32,768 leaves a remainder of 8 when divided by 26, so neighbouring chunks start 8 letters
  // apart and swapping them would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(save("big", big, std::nullopt));
  EXPECT_EQ(slurp("big"), big);
}

TEST_F(EditTest, FetchAndUploadALocalCopy) {
  testsupport::TempDir local;
  root.write("one", "1");
  auto stamp = run(io, run_fetch_local_copy(engine, client, at("one"), local.path() / "one"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 1u);
  std::string big(300'000, 'q');
  // This lands in the fourth of ten chunks, 25,152 bytes in. In a file of otherwise equal bytes,
  // it shows whether that chunk was put at the right offset.
  big[123456] = 'Z';
  root.write("big", big);
  ASSERT_TRUE(run(io, run_fetch_local_copy(engine, client, at("big"), local.path() / "big")));
  std::ifstream in(local.path() / "big", std::ios::binary);
  EXPECT_EQ(base::read_rest(in), big);

  fs::create_directory(root.path() / "dir");
  auto folder = run(io, run_fetch_local_copy(engine, client, at("dir"), local.path() / "dir-copy"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().get<TextOpenError>()->kind, TextOpenError::Kind::NotFile);
  // The local file is created only once the remote one has passed its checks; a refused folder
  // must not leave an empty copy.
  EXPECT_FALSE(fs::exists(local.path() / "dir-copy")) << "nothing created before the checks";

  local.write("one", "edited");
  // The remote file hasn't changed since the download, so the stamp from back then still lets the
  // upload through.
  auto up = run(io, run_upload_local_copy(engine, client, local.path() / "one", at("one"), *stamp));
  ASSERT_TRUE(up) << up.error().full_text();
  EXPECT_EQ(slurp("one"), "edited");
}

// A local copy that is slow to read (here a pipe with no writer yet) must not hold
// the worker's runtime: other requests are answered meanwhile.
TEST_F(EditTest, ASlowLocalCopyLeavesTheRuntimeFree) {
  testsupport::TempDir local;
  const auto pipe = local.path() / "pipe";
  // Opening a pipe for reading blocks until someone opens it for writing, which gives a local file
  // that is slow for as long as the test wants.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  root.write("other", "o");
  // Shared between the test's thread and the writer's, hence atomic.
  std::atomic<bool> answered{false}, writer_waited_out{false};
  // The writer opens its end only after the stat has been answered. If the upload's open blocked
  // the runtime, the stat could never finish first; the writer would give up after ten seconds and
  // record it.
  std::thread writer([&] {
    // Bounded, so a runtime blocked in the open still ends the test (failing).
    writer_waited_out = !testsupport::wait_until([&] { return answered.load(); }, std::chrono::seconds(10));
    std::ofstream out(pipe, std::ios::binary);
    out << "through a pipe";
  });
  std::optional<Result<FileStamp>> up;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        up = co_await run_upload_local_copy(engine, client, pipe, at("piped"), std::nullopt);
      },
      asio::detached);
  // Gives the upload time to reach the blocking open before the stat is sent; otherwise the two
  // might not overlap.
  testing::run_for(io, std::chrono::milliseconds(50));
  auto other = run(io, sftp_stat(*client, at("other")));
  answered = true;
  EXPECT_FALSE(writer_waited_out) << "the stat waited for the local open";
  ASSERT_TRUE(other);
  // The 14 bytes fit into the pipe's buffer, so the writer can finish while `io` stands still. The
  // upload itself completes in the loop below.
  writer.join();
  for (int i = 0; i < 500 && !up; ++i) testing::run_for(io, std::chrono::milliseconds(10));
  ASSERT_TRUE(up);
  ASSERT_TRUE(*up) << up->error().full_text();
  EXPECT_EQ(slurp("piped"), "through a pipe");
}

TEST_F(EditTest, NoClientFailsAtOnce) {
  // No server is involved: the missing client is reported before the path or the empty content
  // matters.
  auto r = run(io, run_save_text(engine, std::nullopt, "/x", {}, std::nullopt));
  ASSERT_FALSE(r);
  const auto* const failed = r.error().get<SaveError>();
  ASSERT_NE(failed, nullptr) << r.error().full_text();
  EXPECT_EQ(failed->kind, SaveError::Kind::Failed);
  // The reason sits directly beneath the SaveError, so it is reached with `cause` and read from
  // the head of what that returns.
  const auto* const cause = r.error().cause();
  ASSERT_NE(cause, nullptr) << r.error().full_text();
  const auto* const not_connected = cause->get<SftpError>();
  ASSERT_NE(not_connected, nullptr) << cause->full_text();
  EXPECT_EQ(not_connected->kind, SftpError::Kind::NotConnected);
}

// A peer that serves one file and answers every READ with at most 10,000 bytes.
TEST(EditShortReads, TheRestOfEachPieceIsAskedAgain) {
  std::string content(100'000, '.');
  // The pattern repeats after 23 letters, and 10,000 is not a multiple of 23, so a piece put down
  // 10,000 bytes too early or too late doesn't match.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 23);
  testing::ScriptedPeer peer([&](const testing::SeenPacket& p) -> std::vector<std::uint8_t> {
    PacketReader r(p.body);
    switch (p.type) {
      case fxp::kInit: return testing::version_packet(3);
      case fxp::kStat: {
        Attrs a;
        a.size = content.size();
        a.permissions = 0100644;
        a.atime = a.mtime = 5;
        return PacketWriter(fxp::kAttrs).u32(p.id).attrs(a).finish();
      }
      case fxp::kOpen: return testing::handle_packet(p.id, "h");
      case fxp::kRead: {
        (void)r.string();
        // Offset and length follow the handle string on the wire, so the handle has to be read
        // past first.
        const auto off = r.u64();
        const auto len = r.u32();
        // An offset at or past the end gets an end-of-file status. It also keeps the unsigned
        // subtraction below from wrapping.
        if (off >= content.size()) return testing::status_packet(p.id, fx::kEof);
        // The smallest of the request, the cap and what is left. A 32,768-byte request gets 10,000
        // bytes, so the piece needs at least four answers: three of 10,000 and one of 2,768.
        const auto n = std::min<std::uint64_t>({len, 10000, content.size() - off});
        std::string_view piece(content.data() + off, n);
        return PacketWriter(fxp::kData).u32(p.id).string(piece).finish();
      }
      default: return testing::status_packet(p.id, 0);
    }
  });
  asio::io_context io;
  auto client = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(client);
  auto got = run(io, read_remote_file(*client, "/f", kEditorLimit, true));
  ASSERT_TRUE(got) << got.error().full_text();
  // A client that took a short answer for the end of the piece would leave gaps or cut the content
  // off here.
  EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()), content);
  // The peer reports an mtime of 5 seconds; the stamp must hold it converted to file time, not as
  // raw seconds.
  EXPECT_EQ(got->stamp.time, unix_seconds_to_file_time(5));
}

}  // namespace
}  // namespace korvane::ssh::sftp
