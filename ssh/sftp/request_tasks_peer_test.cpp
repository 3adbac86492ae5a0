// The ordinary request tasks against OpenSSH's sftp-server, and the download
// reader against a scripted server that answers reads out of order and short,
// and small files whose data and close go out together.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/read_rest.h"
#include "ssh/sftp/download.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/upload.h"
#include "ssh/sftp/request_tasks.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/wire.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using testing::run;

// Fixture of the first tests: a real sftp-server process over a temporary folder, with a client
// connected to it on this test's own io_context. The order of the members matters. `server` takes
// its folder from `root`, and `engine` takes its sink from `recorder`, so both sources must be
// declared first. Destruction runs the other way, so the client goes before the loop and the
// server process.
struct Server {
  testsupport::TempDir root{"korvane-sftp-root"};
  testing::SftpServerProcess server{root.path()};
  asio::io_context io;
  testing::EventRecorder recorder;
  SftpEngine engine{recorder.sink()};
  SharedClient client;
  Server() {
    auto c = testing::start_client(io, server.take_fd());
    EXPECT_TRUE(c) << c.error().full_text();
    client = *c;
  }
  std::string at(const std::string& rel) const { return (root.path() / rel).string(); }
  // An empty optional means success, so in the tests below EXPECT_FALSE(s.operate(...)) reads as
  // "it worked" and EXPECT_TRUE as "it was refused".
  std::optional<Error> operate(FileOperation op) { return run(io, run_file_operation(engine, client, std::move(op))); }
  unsigned mode(const std::string& rel) const {
    // lstat gives the mode of a link itself, not of its target. The mask 07777 drops the file type
    // but keeps the set-id and sticky bits, which the permission cases compare.
    struct stat st {};
    ::lstat(at(rel).c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST(SftpRequestTasks, ListingResolvesThePathAndTheKindsOfLinks) {
  Server s;
  s.root.write("dir/file", "x");
  fs::create_directories(s.root.path() / "dir" / "sub");
  fs::create_symlink("sub", s.root.path() / "dir" / "to-folder");
  fs::create_symlink("nowhere", s.root.path() / "dir" / "dangling");
  fs::create_symlink("loop", s.root.path() / "dir" / "loop");
  // The path asked for is deliberately roundabout: "dir/./sub/.." must come back as the plain path
  // of "dir". The expected value goes through fs::canonical because the temporary root may itself
  // lie behind a link.
  auto listed = run(s.io, run_list_directory(s.engine, s.client, s.at("dir") + "/./sub/.."));
  ASSERT_TRUE(listed) << listed.error().full_text();
  EXPECT_EQ(listed->path, fs::canonical(s.root.path() / "dir").string());
  std::map<std::string, RemoteEntry> by_name;
  for (auto& e : listed->entries) by_name[e.name] = e;
  // The five are file, sub, to-folder, dangling and loop, so "." and ".." must not be listed. The
  // count comes before the lookups because operator[] on the map would quietly add an empty entry
  // for a missing name.
  ASSERT_EQ(by_name.size(), 5u);
  EXPECT_EQ(by_name["to-folder"].kind, FileKind::Symlink);
  EXPECT_EQ(by_name["to-folder"].target_kind, 1);
  // 255 stands for a link whose target cannot be resolved, be it absent or a link to itself, and
  // equally for an entry that is no link, such as "file" below. A broken link must not make the
  // listing as a whole fail.
  EXPECT_EQ(by_name["dangling"].target_kind, 255);
  EXPECT_EQ(by_name["loop"].target_kind, 255);
  EXPECT_EQ(by_name["file"].target_kind, 255);

  for (const std::string bad : {"dir/file", "missing"}) {
    auto failed = run(s.io, run_list_directory(s.engine, s.client, s.at(bad)));
    ASSERT_FALSE(failed);
    auto* e = failed.error().get<SftpError>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, SftpError::Kind::ListFailed);
    EXPECT_NE(failed.error().cause(), nullptr);
  }
  auto none = run(s.io, run_list_directory(s.engine, std::nullopt, "/"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().get<SftpError>()->kind, SftpError::Kind::NotConnected);
}

TEST(SftpRequestTasks, FileOperationsRefuseToReplaceAndCreateOnlyWhatIsMissing) {
  Server s;
  s.root.write("a/file", "x");
  // The link points at nothing, so a check that follows links would find the name free. The
  // refusal below shows that the link itself counts as an existing target.
  fs::create_symlink("nowhere", s.root.path() / "dangling");
  // A rename onto a dangling link renames nothing.
  auto refused = s.operate(operation::Rename{s.at("a/file"), s.at("dangling")});
  ASSERT_TRUE(refused);
  const auto* const exists = refused->get<SftpError>();
  ASSERT_NE(exists, nullptr) << refused->full_text();
  EXPECT_EQ(exists->kind, SftpError::Kind::Exists);
  // The error carries the last component of the path here, not the full remote path.
  EXPECT_EQ(exists->name, "dangling");
  EXPECT_TRUE(fs::exists(s.root.path() / "a" / "file"));

  // "a" exists while "b" and "c" do not, so one call has to make two levels. The repeated call
  // below finds all three and must still succeed.
  EXPECT_FALSE(s.operate(operation::CreateFolderPath{s.at("a/b/c")}));
  EXPECT_TRUE(fs::is_directory(s.root.path() / "a" / "b" / "c"));
  EXPECT_FALSE(s.operate(operation::CreateFolderPath{s.at("a/b/c")})) << "an existing folder is fine";
  auto through_file = s.operate(operation::CreateFolderPath{s.at("a/file/x/y")});
  ASSERT_TRUE(through_file);
  const auto* const not_a_folder = through_file->get<SftpError>();
  ASSERT_NE(not_a_folder, nullptr) << through_file->full_text();
  EXPECT_EQ(not_a_folder->kind, SftpError::Kind::NotAFolder);
  // The error names the component that blocks the way, a/file, and not the path that was asked for
  // or the first folder that could not be made.
  EXPECT_EQ(not_a_folder->remote_path, s.at("a/file"));

  EXPECT_TRUE(s.operate(operation::CreateFile{s.at("a/file")})) << "an existing file is not truncated";
  EXPECT_EQ(fs::file_size(s.root.path() / "a" / "file"), 1u);
  // Unlike CreateFolderPath, CreateFolder treats a folder that is already there as a failure.
  EXPECT_TRUE(s.operate(operation::CreateFolder{s.at("a/b")}));

  // "a" still holds a file and nested folders, so Delete has to empty it first. A path that does
  // not exist counts as deleted: the second one causes no failure.
  EXPECT_FALSE(s.operate(operation::Delete{{s.at("a"), s.at("never-there")}}));
  EXPECT_FALSE(fs::exists(s.root.path() / "a"));
  EXPECT_TRUE(fs::is_symlink(s.root.path() / "dangling"));
}

TEST(SftpRequestTasks, PermissionsFollowTheRule) {
  struct Case {
    std::string name;
    bool folder;
    unsigned before;
    std::uint32_t set, clear;
    unsigned after;
  };
  // The expected mode is the old one without `clear` and with `set`, and then, on folders, execute
  // for each class that can read. For the first case 0750 with 0004 gives 0754; others can now
  // read, so they gain execute and the result is 0755. The file in the second case stops at 0644.
  const std::vector<Case> cases{
      {"folder gets execute where read", true, 0750, 0004, 0, 0755},
      {"file gets no execute", false, 0640, 0004, 0, 0644},
      {"set-id bits stay", false, 04640, 0004, 0, 04644},
      {"clear names them", false, 04640, 0, 04000, 0640},
  };
  Server s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = s.root.path() / c.name;
    if (c.folder)
      fs::create_directory(p);
    else
      s.root.write(c.name, "x");
    ::chmod(p.c_str(), c.before);
    // folder_execute is on for the files as well, so these cases also show that it has no effect
    // on them. `recursive` is off.
    EXPECT_FALSE(s.operate(operation::SetPermissions{{p.string()}, c.set, c.clear, false, true}));
    EXPECT_EQ(s.mode(c.name), c.after);
  }
  // Recursive: the children follow; a link is left alone.
  fs::create_directories(s.root.path() / "tree" / "in");
  s.root.write("tree/in/f", "x");
  ::chmod((s.root.path() / "tree" / "in" / "f").c_str(), 0600);
  fs::create_symlink("in/f", s.root.path() / "tree" / "link");
  // The file two levels down goes from 0600 to 0600 | 0044 = 0644. It gets no execute bit,
  // although folder_execute is on for the whole walk.
  EXPECT_FALSE(s.operate(operation::SetPermissions{{s.at("tree")}, 0044, 0, true, true}));
  EXPECT_EQ(s.mode("tree/in/f"), 0644u);
}

TEST(SftpRequestTasks, OpenTextDecodesAndRefuses) {
  Server s;
  s.root.write("crlf", "a\r\nb\r\n");
  s.root.write("mixed", "a\r\nb\n");
  s.root.write("bom", "\xEF\xBB\xBF");
  // The length is given because the text holds a zero byte; built from the bare literal, the
  // string would end after "ab" and the file would be ordinary text.
  s.root.write("binary", std::string("ab\0cd", 5));
  fs::create_directory(s.root.path() / "folder");
  auto crlf = run(s.io, run_open_text(s.engine, s.client, s.at("crlf")));
  ASSERT_TRUE(crlf) << crlf.error().full_text();
  EXPECT_EQ(crlf->text, "a\nb\n");
  EXPECT_TRUE(crlf->format.crlf);
  // The size counts the bytes of the remote file, not of the decoded text: "a\r\nb\r\n" is 6
  // bytes, while the text with its line ends reduced has 4.
  EXPECT_EQ(crlf->size, 6u);
  EXPECT_TRUE(crlf->modified.has_value());
  auto mixed = run(s.io, run_open_text(s.engine, s.client, s.at("mixed")));
  ASSERT_TRUE(mixed);
  // With both kinds of line end in one file the text stays as it is. Reducing them to "\n" would
  // lose which line had which, and a single crlf flag could not record it.
  EXPECT_EQ(mixed->text, "a\r\nb\n");
  EXPECT_TRUE(mixed->format.mixed_line_endings);
  auto bom = run(s.io, run_open_text(s.engine, s.client, s.at("bom")));
  ASSERT_TRUE(bom);
  // The file is nothing but the three-byte mark. The mark moves out of the text and into the
  // format, which leaves an empty text and not an error.
  EXPECT_EQ(bom->text, "");
  EXPECT_TRUE(bom->format.bom);
  for (auto [name, kind] : std::vector<std::pair<std::string, TextOpenError::Kind>>{
           {"binary", TextOpenError::Kind::NotText}, {"folder", TextOpenError::Kind::NotFile}}) {
    auto refused = run(s.io, run_open_text(s.engine, s.client, s.at(name)));
    ASSERT_FALSE(refused) << name;
    const auto* const error = refused.error().get<TextOpenError>();
    ASSERT_NE(error, nullptr) << refused.error().full_text();
    EXPECT_EQ(error->kind, kind) << name;
  }
}

std::string testing_read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

// Builds a server's DATA answer: the id of the READ it belongs to, then the bytes as a
// length-prefixed string. The id is what lets the client match answers that arrive out of order.
std::vector<std::uint8_t> data_packet(std::uint32_t id, std::string_view bytes) {
  return PacketWriter(fxp::kData).u32(id).string(bytes).finish();
}

TEST(SftpDownloadReads, ReversedAndShortAnswersLandInOrder) {
  std::string content(700'000, '.');
  // The letter depends on the position, so that a misplaced piece shows. i * 7 alone would repeat
  // every 26 bytes; i / 1000 shifts the pattern each thousand. At i = 1000 the sum is 7001, which
  // is 7 modulo 26, so the letter is 'h' where i * 7 alone would give 'g'.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  std::vector<testing::SeenPacket> held;
  std::size_t reads = 0;
  auto reply = [&](const testing::SeenPacket& p, bool shorten) {
    PacketReader r(p.body);
    (void)r.string();
    const auto off = r.u64();
    const auto len = r.u32();
    auto n = std::min<std::uint64_t>(len, content.size() - off);
    // Halving stops at 1000 bytes, so a reader that keeps asking for the rest gets to the end.
    // With 4000 bytes wanted it receives 2000, then 1000, then the last 1000 whole.
    if (shorten && n > 1000) n /= 2;
    return data_packet(p.id, std::string_view(content.data() + off, n));
  };
  testing::ScriptedPeer peer([&](const testing::SeenPacket& p) -> std::vector<std::uint8_t> {
    switch (p.type) {
      case fxp::kInit: return testing::version_packet(3);
      case fxp::kOpen: return testing::handle_packet(p.id, "h");
      case fxp::kRead: {
        ++reads;
        // The first window comes back all at once, last piece first.
        if (reads <= kTransferWindow) {
          held.push_back(p);
          // An empty return sends nothing, so the peer stays silent until a full window of READs
          // is outstanding. A reader that waited for an answer earlier would stall here, and so
          // would content too short to need that many READs.
          if (held.size() < kTransferWindow) return {};
          std::vector<std::uint8_t> all;
          for (auto it = held.rbegin(); it != held.rend(); ++it) {
            auto one = reply(*it, false);
            all.insert(all.end(), one.begin(), one.end());
          }
          return all;
        }
        // Past the first window each READ is answered at once but short, so the reader must fetch
        // the missing tail of a piece before the file is complete.
        return reply(p, true);
      }
      default: return testing::status_packet(p.id, 0);
    }
  });
  asio::io_context io;
  auto client = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(client);
  testsupport::TempDir local{"korvane-local"};
  testing::EventRecorder recorder;
  base::WatchSender<bool> stop(false);
  auto plan = std::make_shared<DownloadPlan>();
  plan->items.push_back(
      DownloadItem{"/f", local.path() / "f", FileMetadata{FileKind::File, content.size(), 5, 0100644}, std::nullopt});
  // `pending` holds indexes into `items`. This plan is put together by hand, without a planning
  // step, so its single item has to be queued here.
  plan->pending.push_back(0);
  plan->journal = local.path() / "journal";
  auto run_state = std::make_shared<DownloadRun>(DownloadRun{
      plan, *client, TransferControl{recorder.sink(), stop.subscribe(), std::make_shared<TransferAnswers>()}, nullptr});
  auto done = run(io, download_files_parallel(run_state));
  ASSERT_TRUE(done) << done.error().full_text();
  std::ifstream in(local.path() / "f", std::ios::binary);
  EXPECT_EQ(base::read_rest(in), content);
  EXPECT_FALSE(fs::exists(local.path() / "f.filepart"));
  EXPECT_EQ(plan->tracker.fields().files_done, 1u);
  struct stat st {};
  ::stat((local.path() / "f").c_str(), &st);
  // The 5 comes from the metadata in the plan. The scripted peer sends no times at all, so the
  // local file can only have got it from there.
  EXPECT_EQ(st.st_mtim.tv_sec, 5);
}

TEST(SftpUploadCuts, AStreamCutAtTheNthWriteOrTheFirstRenameResumesIntact) {
  struct Case {
    std::string name;
    std::uint8_t type;
    std::size_t nth;
  };
  for (const auto& c : std::vector<Case>{{"write", fxp::kWrite, 5}, {"rename", fxp::kRename, 1}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir root{"korvane-sftp-root"}, local{"korvane-local"};
    std::string fresh(1'000'003, 'n');
    // Every 999th byte takes the low byte of its own offset: 999 gives 231, 1998 gives 206. The
    // marks differ along the file, so a chunk lost or written twice at the wrong place during the
    // resume would show in the comparison.
    for (std::size_t i = 0; i < fresh.size(); i += 999) fresh[i] = static_cast<char>(i);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the upload looks at the file.
    std::ofstream(local.path() / "f", std::ios::binary) << fresh;
    root.write("f", "the old file");
    asio::io_context io;
    testing::EventRecorder recorder;
    base::WatchSender<bool> stop(false);
    TransferControl control{recorder.sink(), stop.subscribe(), std::make_shared<TransferAnswers>()};
    auto batch = new_upload_batch({local.path() / "f"}, root.path().string());
    auto planned = run(io, plan_upload(local.path() / "journal", *batch, "endpoint", "test-host-key", control));
    ASSERT_TRUE(planned);
    auto plan = std::make_shared<UploadPlan>(std::move(*planned));
    // The target "f" already exists and nothing in this test answers questions, so the choice must
    // be in the plan before the run.
    plan->remembered = choice::kOverwrite;  // as if answered for all
    {
      // Server, relay and client live in this block alone, so the first connection is gone before
      // the second one starts. The plan outlives them and carries the state from which the next
      // run resumes.
      testing::SftpServerProcess server(root.path());
      testing::CuttingRelay relay(server.take_fd(), c.type, c.nth);
      auto client = testing::start_client(io, relay.take_fd());
      ASSERT_TRUE(client);
      auto cut =
          run(io, upload_files_parallel(std::make_shared<UploadRun>(UploadRun{plan, *client, control, nullptr})));
      ASSERT_FALSE(cut);
      EXPECT_TRUE(relay.cut());
      // A lost connection ends the run as a whole with an error. It is not booked as the failure
      // of one file, so the file can still be sent by the next run.
      EXPECT_TRUE(is_connection_lost(cut.error())) << cut.error().full_text();
    }
    testing::SftpServerProcess server(root.path());
    auto client = testing::start_client(io, server.take_fd());
    ASSERT_TRUE(client);
    auto done = run(io, upload_files_parallel(std::make_shared<UploadRun>(UploadRun{plan, *client, control, nullptr})));
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(testing_read(root.path() / "f"), fresh);
    // Whatever name the upload used on the way must be gone from the remote folder; the resumed
    // run leaves just the final file.
    for (auto& e : fs::directory_iterator(root.path())) EXPECT_EQ(e.path().filename(), "f");
    EXPECT_TRUE(fs::is_empty(local.path() / "journal"));
  }
}

// The first looks of small files start before their turn; a run that ends
// drops them, so that a later run sends what the files hold by then.
TEST(SftpUploadCuts, ARunAfterACutReadsTheSmallFilesAfresh) {
  testsupport::TempDir root{"korvane-sftp-root"}, local{"korvane-local"};
  std::vector<fs::path> sources;
  for (int i = 0; i < 8; ++i) {
    sources.push_back(local.path() / ("f" + std::to_string(i)));
    std::ofstream(sources.back(), std::ios::binary) << "old " << i;
  }
  asio::io_context io;
  testing::EventRecorder recorder;
  base::WatchSender<bool> stop(false);
  TransferControl control{recorder.sink(), stop.subscribe(), std::make_shared<TransferAnswers>()};
  auto batch = new_upload_batch(sources, root.path().string());
  auto planned = run(io, plan_upload(local.path() / "journal", *batch, "endpoint", "test-host-key", control));
  ASSERT_TRUE(planned);
  auto plan = std::make_shared<UploadPlan>(std::move(*planned));
  // An OPEN may reach the server just before the cut and its answer be lost: the
  // next run then finds that target made and asks; as if answered for all.
  plan->remembered = choice::kOverwrite;
  {
    testing::SftpServerProcess server(root.path());
    // The cut comes at the second WRITE, early enough that most of the eight files are still
    // pending, while later ones may already have been looked at.
    testing::CuttingRelay relay(server.take_fd(), fxp::kWrite, 2);
    auto client = testing::start_client(io, relay.take_fd());
    ASSERT_TRUE(client);
    auto cut = run(io, upload_files_parallel(std::make_shared<UploadRun>(UploadRun{plan, *client, control, nullptr})));
    ASSERT_FALSE(cut);
    EXPECT_TRUE(relay.cut());
  }
  // Copied before the second run, which works on the same plan and changes `pending`. The final
  // check needs to know which items the first run left.
  const std::set<std::size_t> left(plan->pending.begin(), plan->pending.end());
  ASSERT_GE(left.size(), 5u);
  // "new 3" is as long as "old 3", so a size check would not reveal stale bytes; the comparison of
  // contents below does.
  for (std::size_t i = 0; i < sources.size(); ++i) std::ofstream(sources[i], std::ios::binary) << "new " << i;
  testing::SftpServerProcess server(root.path());
  auto client = testing::start_client(io, server.take_fd());
  ASSERT_TRUE(client);
  auto done = run(io, upload_files_parallel(std::make_shared<UploadRun>(UploadRun{plan, *client, control, nullptr})));
  ASSERT_TRUE(done) << done.error().full_text();
  // Every item the first run left went in the second, with the new bytes.
  for (std::size_t i = 0; i < plan->items.size(); ++i) {
    const auto& source = plan->items[i].source;
    const std::string n = source.filename().string().substr(1);
    // The digit comes from the file's name, "f3" giving "3", and not from i, so the check does not
    // depend on the plan keeping the order of the sources. Files finished before the cut must
    // still hold the old bytes.
    EXPECT_EQ(testing_read(root.path() / source.filename()), (left.contains(i) ? "new " : "old ") + n);
  }
  EXPECT_EQ(plan->tracker.fields().files_done, sources.size());
}

// ---- small files: the data and the CLOSE in one round trip ----

// Answers every question of a run with `choice` until `done`.
asio::awaitable<void> answer_questions(testing::EventRecorder& recorder, std::shared_ptr<TransferAnswers> answers,
                                       std::uint8_t choice, const bool& done) {
  asio::steady_timer tick(co_await asio::this_coro::executor);
  std::size_t seen = 0;
  while (!done) {
    // `seen` lives outside the polling loop, so a question is answered once. An index stays valid
    // if the recorder gains events while the send is suspended, where an iterator might not.
    for (; seen < recorder.events.size(); ++seen)
      if (auto* q = std::get_if<TransferQuestion>(&recorder.events[seen]))
        co_await answers->send(TransferAnswer{q->id, 0, choice});
    // The wait hands the thread back to the loop. Without it this coroutine would spin and the
    // transfer it serves, which runs on the same io_context, would never move on.
    tick.expires_after(std::chrono::milliseconds(5));
    co_await tick.async_wait(asio::use_awaitable);
  }
}

// Runs `work` to its end while a second coroutine on the same loop answers its questions with
// kSkip. A run that asks about a failed file thus gets a reply and can finish, which is why the
// tests below expect the run to succeed even where the file fails.
template <class T>
T run_answering(asio::io_context& io, testing::EventRecorder& recorder, std::shared_ptr<TransferAnswers> answers,
                asio::awaitable<T> work) {
  bool done = false;
  asio::co_spawn(io, answer_questions(recorder, answers, choice::kSkip, done), asio::detached);
  T out = run(io, std::move(work));
  done = true;
  return out;
}

std::vector<std::uint8_t> types_of(const std::vector<testing::SeenPacket>& seen) {
  std::vector<std::uint8_t> out;
  for (const auto& p : seen) out.push_back(p.type);
  return out;
}

// The peer answers the WRITEs only once the CLOSE has come, so an upload that
// waited for them before closing would time out.
TEST(SftpSmallFiles, AnUploadSendsItsDataCloseAndTimesTogether) {
  struct Case {
    std::string name;
    std::uint32_t write_status, close_status;
    ItemOutcome outcome;
    bool removed;  // the target this batch made goes again
  };
  // The two failures differ in what happens to the remote file. After a failed WRITE the target is
  // removed again; after a failed CLOSE, with the WRITEs acknowledged, it stays.
  const std::vector<Case> cases{{"all well", fx::kOk, fx::kOk, ItemOutcome::Done, false},
                                {"a write fails", fx::kFailure, fx::kOk, ItemOutcome::Failed, true},
                                {"the close fails", fx::kOk, fx::kFailure, ItemOutcome::Failed, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir local{"korvane-local"};
    const std::string content = testing::pattern_bytes(70'000, 7);  // three WRITEs
    std::ofstream(local.path() / "f", std::ios::binary) << content;
    // Sized in full from the start because replace() throws for an offset past the end. In this
    // way the WRITEs may also arrive in any order.
    std::string received(content.size(), '\0');
    std::vector<std::uint32_t> held;
    testing::ScriptedPeer peer([&](const testing::SeenPacket& p) -> std::vector<std::uint8_t> {
      switch (p.type) {
        case fxp::kInit: return testing::version_packet(3);
        case fxp::kOpen: return testing::handle_packet(p.id, "h");
        case fxp::kWrite: {
          PacketReader r(p.body);
          (void)r.string();
          const auto off = r.u64();
          const std::string bytes = r.string();
          received.replace(off, bytes.size(), bytes);
          held.push_back(p.id);
          return {};
        }
        case fxp::kClose: {
          std::vector<std::uint8_t> all;
          // The WRITE answers go first, in the order of arrival, and the CLOSE answer last, all in
          // one buffer. The client has to split them and match them by id.
          for (auto id : held) {
            auto one = testing::status_packet(id, c.write_status);
            all.insert(all.end(), one.begin(), one.end());
          }
          auto closed = testing::status_packet(p.id, c.close_status);
          all.insert(all.end(), closed.begin(), closed.end());
          return all;
        }
        default: return testing::status_packet(p.id, fx::kOk);
      }
    });
    asio::io_context io;
    auto client = testing::start_client(io, peer.take_fd(), SessionSettings{std::chrono::seconds(3)});
    ASSERT_TRUE(client);
    testing::EventRecorder recorder;
    base::WatchSender<bool> stop(false);
    auto answers = std::make_shared<TransferAnswers>();
    TransferControl control{recorder.sink(), stop.subscribe(), answers};
    auto batch = new_upload_batch({local.path() / "f"}, "/remote");
    auto planned = run(io, plan_upload(local.path() / "journal", *batch, "endpoint", "key", control));
    ASSERT_TRUE(planned);
    auto plan = std::make_shared<UploadPlan>(std::move(*planned));
    auto done =
        run_answering(io, recorder, answers,
                      upload_files_parallel(std::make_shared<UploadRun>(UploadRun{plan, *client, control, nullptr})));
    ASSERT_TRUE(done) << done.error().full_text();
    const auto results = plan->tracker.fields().results.to_vector();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, c.outcome);
    // SETSTAT is expected in the failing cases too, since it goes out before any WRITE has been
    // answered. REMOVE depends on those answers and so comes last. There is no RENAME: a small
    // file is written straight to its final name.
    std::vector<std::uint8_t> expected{fxp::kInit,  fxp::kOpen,  fxp::kWrite,  fxp::kWrite,
                                       fxp::kWrite, fxp::kClose, fxp::kSetstat};
    if (c.removed) expected.push_back(fxp::kRemove);
    EXPECT_EQ(types_of(peer.seen()), expected);
    EXPECT_EQ(received, content);
  }
}

// The peer answers the READs only once the CLOSE has come. A READ answered short
// is finished on a new handle; one that meets the end early finds the file shrunk.
TEST(SftpSmallFiles, ADownloadSendsItsReadsAndCloseTogether) {
  struct Case {
    std::string name;
    std::size_t short_at;  // the offset whose READ is answered short, or none
    bool ends_early;       // that READ meets the end of the file instead
    bool placed;
  };
  // An offset that no READ of this file can have, so the special branch below is never taken.
  constexpr std::size_t kNone = SIZE_MAX;
  const std::vector<Case> cases{{"whole answers", kNone, false, true},
                                {"a short answer", kTransferChunk, false, true},
                                {"the end comes early", kTransferChunk, true, false}};
  const std::string content = testing::pattern_bytes(70'000, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> held;
    // Counts the OPENs and names the handles: "h1" is the first attempt, "h2" the reopened file.
    // The script tells the two rounds apart by that name.
    std::size_t opens = 0;
    testing::ScriptedPeer peer([&](const testing::SeenPacket& p) -> std::vector<std::uint8_t> {
      switch (p.type) {
        case fxp::kInit: return testing::version_packet(3);
        case fxp::kOpen: return testing::handle_packet(p.id, "h" + std::to_string(++opens));
        case fxp::kRead: {
          PacketReader r(p.body);
          const std::string handle = r.string();
          const auto off = r.u64();
          const auto len = r.u32();
          // The inner min keeps the subtraction from wrapping around when a READ starts past the
          // end: at offset 80,000 it gives 70,000 - 70,000 = 0.
          std::size_t n = std::min<std::size_t>(len, content.size() - std::min<std::size_t>(off, content.size()));
          if (handle == "h1" && off == c.short_at) {
            if (c.ends_early) {
              held.push_back(testing::status_packet(p.id, fx::kEof));
              return {};
            }
            n = 1000;
          }
          // The reopened file ends early as well, so the shortage is confirmed on a fresh handle
          // and is not just one odd answer.
          if (handle != "h1" && c.ends_early) return testing::status_packet(p.id, fx::kEof);
          auto data = data_packet(p.id, std::string_view(content.data() + off, n));
          // READs on the second handle are answered at once; holding back until the CLOSE applies
          // to the first handle alone.
          if (handle != "h1") return data;
          held.push_back(std::move(data));
          return {};
        }
        case fxp::kClose: {
          std::vector<std::uint8_t> all;
          for (auto& h : held) all.insert(all.end(), h.begin(), h.end());
          // Emptied so that the CLOSE of the second handle does not send the first round's answers
          // again.
          held.clear();
          auto closed = testing::status_packet(p.id, fx::kOk);
          all.insert(all.end(), closed.begin(), closed.end());
          return all;
        }
        default: return testing::status_packet(p.id, fx::kOk);
      }
    });
    asio::io_context io;
    auto client = testing::start_client(io, peer.take_fd(), SessionSettings{std::chrono::seconds(3)});
    ASSERT_TRUE(client);
    testsupport::TempDir local{"korvane-local"};
    testing::EventRecorder recorder;
    base::WatchSender<bool> stop(false);
    auto answers = std::make_shared<TransferAnswers>();
    auto plan = std::make_shared<DownloadPlan>();
    plan->items.push_back(
        DownloadItem{"/f", local.path() / "f", FileMetadata{FileKind::File, content.size(), 5, 0100644}, std::nullopt});
    plan->pending.push_back(0);
    plan->journal = local.path() / "journal";
    auto run_state = std::make_shared<DownloadRun>(
        DownloadRun{plan, *client, TransferControl{recorder.sink(), stop.subscribe(), answers}, nullptr});
    auto done = run_answering(io, recorder, answers, download_files_parallel(run_state));
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(plan->tracker.fields().files_done, c.placed ? 1u : 0u);
    EXPECT_FALSE(fs::exists(local.path() / "f.filepart"));
    EXPECT_FALSE(fs::exists(local.path() / "journal"));
    if (c.placed) {
      EXPECT_EQ(testing_read(local.path() / "f"), content);
      struct stat st {};
      ::stat((local.path() / "f").c_str(), &st);
      EXPECT_EQ(st.st_mtim.tv_sec, 5);
    } else {
      // A file that shrank must leave nothing under its final name, not even the part that did
      // arrive. The run itself still succeeds and the reason is kept in the item's result.
      EXPECT_FALSE(fs::exists(local.path() / "f"));
      const auto results = plan->tracker.fields().results.to_vector();
      ASSERT_EQ(results.size(), 1u);
      ASSERT_TRUE(results[0].error);
      const auto* e = results[0].error->find<DownloadError>();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->kind, DownloadError::Kind::SourceShrank);
    }
    // Whole answers need one OPEN. In the other two cases the first handle is already closed when
    // the short answer or the early end comes to light, so the download has to open the file a
    // second time.
    EXPECT_EQ(opens, c.short_at == kNone ? 1u : 2u);
  }
}

}  // namespace
}  // namespace korvane::ssh::sftp
