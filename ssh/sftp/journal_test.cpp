/*
 * Exercises the journal's whole cycle: how a record's file name is derived, how a record turns
 * into JSON and back, how it is saved, loaded and removed on disk, and which records the checks
 * refuse. The upload tests start from one valid record and change a field or a piece of its text,
 * so that a refusal can be traced to that change. Tests that touch the disk work in a temporary
 * folder, and one of them forks children that are killed while saving.
 */
#include "ssh/sftp/journal.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "base/read_rest.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;

// A valid record in its first phase, with source metadata, link target and original left empty.
// UploadChecks repeats the endpoint, host key, source and target as literals, so a change to one
// of them here must be made there too.
ResumeRecord upload_record() {
  ResumeRecord r;
  r.endpoint = "root@10.0.0.5:2222";
  r.host_key = "SHA256:abc";
  r.source = "/home/me/a.txt";
  r.target = "/srv/a.txt";
  r.temporary = "/srv/a.txt.filepart";
  r.backup = "/srv/.korvane-2f1c1e0c-6b6f-4a34-8f1f-6e1b6f7d9a10.backup";
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

TEST(Journal, FileNameIsTheDigestOfLengthPrefixedPieces) {
  std::string input;
  auto put = [&](std::string_view s) {
    // The length goes first as eight bytes, highest first: for the 6 bytes of "u@h:22" that is
    // seven zero bytes and then 0x06. Without it, the pieces "ab", "c" and "a", "bc" would feed
    // the hash the same bytes.
    for (int i = 0; i < 8; ++i) input += static_cast<char>(static_cast<std::uint64_t>(s.size()) >> (56 - 8 * i));
    input += s;
  };
  put("u@h:22");
  put("/a");
  put("C:\\b");
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), d);
  // Two digits for each of the 32 bytes and a closing NUL make 65; the NUL of one snprintf is
  // overwritten by the next pair.
  char hex[65];
  for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_EQ(journal_file_name("/j", "u@h:22", "/a", "C:\\b"), fs::path("/j") / (std::string(hex) + ".json"));
  EXPECT_NE(journal_file_name("/j", "u@h:22", "C:\\b", "/a"), journal_file_name("/j", "u@h:22", "/a", "C:\\b"));
}

TEST(Journal, UploadRecordRoundTripsWithNullsAbsentAndHugeTimes) {
  auto r = upload_record();
  auto json = serialize_upload_record(r);
  ASSERT_TRUE(json);
  // No value in this record holds a space, so one found here would come from formatting.
  EXPECT_EQ(json->find(' '), std::string::npos);
  EXPECT_EQ(json->substr(0, 12), "{\"version\":2");
  auto back = parse_upload_record(*json);
  ASSERT_TRUE(back) << back.error().full_text();
  EXPECT_EQ(*back, r);
  // The nullable keys may be left out.
  auto absent = parse_upload_record(
      R"({"version":2,"endpoint":"root@10.0.0.5:2222","host_key":"SHA256:abc","source":"/home/me/a.txt",)"
      R"("target":"/srv/a.txt","temporary":"/srv/a.txt.filepart",)"
      R"("backup":"/srv/.korvane-2f1c1e0c-6b6f-4a34-8f1f-6e1b6f7d9a10.backup","phase":"Writing","extra":[1,{"x":2}]})");
  ASSERT_TRUE(absent) << absent.error().full_text();
  // The text lacks source_metadata, link_target and original, which must come back empty; the
  // nested value under "extra" has to be stepped over whole.
  EXPECT_EQ(*absent, r);

  // 2^100 + 3 fits neither 64 bits nor the 53-bit precision of a double, so a reader that went
  // through either would return another time.
  r.source_metadata = SourceMetadata{7, (static_cast<u128>(1) << 100) + 3};
  r.original = FileMetadata{FileKind::File, 9, 1700000000, 0100644};
  r.link_target = "x";
  r.phase = ResumePhase::BackedUp;
  auto again = parse_upload_record(*serialize_upload_record(r));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, r);
}

TEST(Journal, DamagedRecords) {
  const std::string good = *serialize_upload_record(upload_record());
  // `from` must occur in the text: otherwise find gives npos and replace throws.
  auto with = [&](std::string from, std::string to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // 4294967296 is 2^32, one more than the 32-bit version can hold. The last case cuts the comma
  // along with the endpoint, so the rest is still well-formed JSON and fails for the missing key
  // alone.
  const std::string cases[] = {
      with("\"Writing\"", "\"writing\""),
      with("{\"version\":2,", "{\"version\":2,\"version\":2,"),
      with("\"version\":2", "\"version\":\"2\""),
      with("\"version\":2", "\"version\":-2"),
      with("\"version\":2", "\"version\":4294967296"),
      good + "x",
      good.substr(0, good.size() - 1),
      with(",\"endpoint\":\"root@10.0.0.5:2222\"", ""),
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_upload_record(c)) << c;
  EXPECT_TRUE(parse_upload_record(good + " \n"));
}

TEST(Journal, APathThatIsNotUtf8CannotBeSaved) {
  auto r = upload_record();
  // The byte 0xff never occurs in valid UTF-8, though a POSIX file name may hold it.
  r.source = "/home/\xff";
  auto json = serialize_upload_record(r);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().text(), "path contains invalid UTF-8 characters");
}

TEST(Journal, SaveLoadRemove) {
  testsupport::TempDir dir;
  const auto folder = dir.path() / "upload-resume";
  auto r = upload_record();
  // The folder doesn't exist yet, which counts as "no record" and not as an error.
  EXPECT_FALSE(*load_upload_record(folder, r.endpoint, r.source, r.target));
  ASSERT_TRUE(save_upload_record(folder, r));
  r.phase = ResumePhase::Publishing;
  ASSERT_TRUE(save_upload_record(folder, r));
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  // The phase takes no part in the file name, so the second save replaces the first, and no helper
  // file may stay behind.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".json");
  auto loaded = load_upload_record(folder, r.endpoint, r.source, r.target);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, r);
  ASSERT_TRUE(remove_upload_record(folder, r));
  EXPECT_TRUE(remove_upload_record(folder, r)) << "already gone";

  std::ofstream(journal_file_name(folder, r.endpoint, r.source.native(), r.target)) << "{";
  auto damaged = load_upload_record(folder, r.endpoint, r.source, r.target);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(*damaged.error().get<JournalError>(), JournalError::UploadDamaged);
  ASSERT_NE(damaged.error().cause(), nullptr);
}

TEST(Journal, AChildKilledMidSaveLeavesTheOldOrTheNewRecord) {
  testsupport::TempDir dir;
  const auto folder = dir.path() / "download-resume";
  auto r = new_download_record("u@h:22", "k", "/remote/big", FileMetadata{FileKind::File, 1, 2, 3}, "/dl/big");
  ASSERT_TRUE(save_download_record(folder, r));
  const auto path = journal_file_name(folder, r.endpoint, r.source, r.target.native());
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto n = r;
      for (std::uint64_t i = 0;; ++i) {
        // The child saves until it is killed, so it never runs on into the parent's half of the
        // test. The changing size makes successive records differ.
        n.source_metadata.size = i;
        (void)save_download_record(folder, n);
      }
    }
    // A longer while each round, so that the kill lands at other points of a save.
    ::usleep(2000 + round * 500);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child has been reaped, so nothing writes any more. The size may be old or new; an empty
    // result or an error would mean that the kill exposed a missing or half-written file.
    auto loaded = load_download_record(folder, r.endpoint, r.source, r.target);
    ASSERT_TRUE(loaded && *loaded) << slurp(path);
  }
}

TEST(Journal, UploadChecks) {
  const auto r = upload_record();
  auto check = [&](const ResumeRecord& x) {
    // The doubled slash is deliberate: the source must match as a path, not as a string.
    return check_upload_record(x, "root@10.0.0.5:2222", "SHA256:abc", "/home/me//a.txt", "/srv/a.txt");
  };
  EXPECT_TRUE(check(r));
  // Gives nullopt for an accepted record, so comparing with a JournalError also fails when the
  // check wrongly passes.
  auto kind = [&](ResumeRecord x) -> std::optional<JournalError> {
    auto c = check(x);
    if (c) return std::nullopt;
    if (const auto* const refused = c.error().get<JournalError>()) return *refused;
    ADD_FAILURE() << "not a journal error: " << c.error().full_text();
    return std::nullopt;
  };
  auto v1 = r;
  v1.version = 1;
  EXPECT_EQ(kind(v1), JournalError::Mismatch);
  auto key = r;
  key.host_key = "other";
  EXPECT_EQ(kind(key), JournalError::Mismatch);
  auto tmp = r;
  tmp.temporary = "/srv/a.txt.part";
  EXPECT_EQ(kind(tmp), JournalError::TemporaryInvalid);
  auto not_uuid = r;
  not_uuid.backup = "/srv/.korvane-not-a-uuid.backup";
  EXPECT_EQ(kind(not_uuid), JournalError::TemporaryInvalid);
  auto elsewhere = r;
  // The UUID is in plain form, which is allowed, so what gets this refused is the folder: the
  // backup must sit beside the target.
  elsewhere.backup = "/etc/.korvane-2f1c1e0c6b6f4a348f1f6e1b6f7d9a10.backup";
  EXPECT_EQ(kind(elsewhere), JournalError::TemporaryInvalid);
  auto braced = r;
  braced.backup = "/srv/.korvane-{2f1c1e0c-6b6f-4a34-8f1f-6e1b6f7d9a10}.backup";
  EXPECT_TRUE(check(braced));
  auto folder = r;
  folder.original = FileMetadata{FileKind::Directory, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(kind(folder), JournalError::ReplacesFolder);
}

TEST(Journal, DownloadChecksAndPartialPath) {
  EXPECT_EQ(partial_path("/dl/a.iso"), fs::path("/dl/a.iso.filepart"));
  EXPECT_EQ(partial_path("/"), fs::path("/.filepart"));
  auto r = new_download_record("e", "k", "/s", {}, "/dl/a.iso");
  EXPECT_TRUE(check_download_record(r, "e", "k", "/s", "/dl//a.iso"));
  r.temporary = "/dl/a.iso.part";
  EXPECT_FALSE(check_download_record(r, "e", "k", "/s", "/dl/a.iso"));
}

TEST(Journal, SourceMetadata) {
  testsupport::TempDir dir;
  auto f = dir.write("f", "abc");
  // Access time, then modification time. 1 s + 500000000 ns must read back as 1500000000 ns, which
  // catches a dropped fraction.
  struct timespec times[2] = {{1, 500000000}, {1, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  auto m = read_source_metadata(f);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 3u);
  EXPECT_EQ(m->modified_ns, static_cast<u128>(1500000000));
  fs::create_symlink(f, dir.path() / "l");
  // The link leads to a regular file, so following it would succeed instead.
  EXPECT_EQ(*read_source_metadata(dir.path() / "l").error().get<JournalError>(), JournalError::SourceNotFile);
  EXPECT_EQ(*read_source_metadata(dir.path()).error().get<JournalError>(), JournalError::SourceNotFile);
}

}  // namespace
}  // namespace korvane::ssh::sftp
