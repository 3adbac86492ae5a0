// Downloads from a hostile server: a scripted SFTP server as sshd's sftp
// subsystem lists names that clash with partial files, folders that list
// themselves or never end, names no path can hold and names that carry control
// characters. No file is lost or filled with another's bytes, planning stops,
// and a bad entry fails alone.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "ssh/prompt.h"
#include "ssh/sftp/download.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/start.h"
#include "ssh/sftp/testing/worker_fixture.h"

namespace korvane::ssh::sftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ssh::testing::PeerWorld;
using testing::own_request;
using testing::Worker;
using Answer = std::optional<std::pair<std::uint8_t, std::uint8_t>>;
using Kind = DownloadError::Kind;

std::string pattern(std::size_t size, unsigned seed) {
  return testing::pattern_bytes(size, seed);
}

std::string read_file(const fs::path& p) {
  return ssh::testing::read_text(p);
}

fs::path server_program() {
  return fs::path(std::getenv("KORVANE_BINARY_DIR")) / "ssh" / "sftp_scripted_server";
}

// The kind of a download failure, looking through Failed to its cause.
std::optional<Kind> download_kind(const Error& e) {
  for (const Error* at = &e; at; at = at->cause()) {
    const auto* d = at->get<DownloadError>();
    if (d && d->kind != Kind::Failed) return d->kind;
  }
  return std::nullopt;
}

// An sshd whose sftp subsystem serves `script`, and a worker on it.
struct Hostile {
  testsupport::TempDir scripts{"korvane-script"};
  std::optional<testsupport::SshdServer> server;
  PeerWorld world;
  testsupport::TempDir local{"korvane-local"};
  Worker w;
  SftpConnectRequest request;
  explicit Hostile(const std::string& script) {
    const auto path = scripts.path() / "tree";
    std::ofstream(path) << script;
    server.emplace(testsupport::SshdOptions{.sftp_subsystem = server_program().string() + " " + path.string()});
    world.trust(*server);
    request = own_request(world, *server);
  }
  void start() {
    w.start(request);
    ASSERT_TRUE(w.wait_for<Connected>(1)) << server->log();
  }
  void download(std::vector<std::string> sources) {
    const auto ended = w.count<BatchEnded>();
    w.send(request::Download{*new_download_batch(std::move(sources), local.path())});
    ASSERT_TRUE(w.wait_for<BatchEnded>(ended + 1, 60s)) << server->log();
  }
  std::vector<ItemResult> results() const {
    const auto* s = w.last_snapshot();
    return s ? s->results.to_vector() : std::vector<ItemResult>{};
  }
  std::optional<ItemResult> result_for(const fs::path& target) const {
    for (auto& r : results())
      if (r.path == target.string()) return r;
    return std::nullopt;
  }
};

// Every question answered the way most likely to lose a file: overwrite, restart,
// and skip a failure.
Answer reckless(const TransferQuestion& q) {
  if (q.kind == question::kFailed) return std::pair{std::uint8_t{0}, choice::kSkip};
  if (q.kind == question::kInvalidResume || q.kind == question::kResumeFound)
    return std::pair{std::uint8_t{0}, choice::kRestart};
  return std::pair{std::uint8_t{0}, choice::kOverwrite};
}

// A folder holding `big` and `big.filepart` (as an interrupted upload of this
// program leaves it): `big.filepart` comes down whole, and `big`, whose partial
// would be that file, fails with the clash instead of taking its bytes.
TEST(SftpHostilePeer, AFileNamedLikeAnotherFilesPartialIsNeitherLostNorFilledWithItsBytes) {
  for (std::size_t size : {std::size_t{500}, std::size_t{300'000}}) {
    SCOPED_TRACE(size);
    Hostile h("dir /srv\nfile /srv/big " + std::to_string(size) + " 1\nfile /srv/big.filepart 200000 2\n");
    std::vector<std::optional<Kind>> failures;
    h.w.answer = [&](const TransferQuestion& q) {
      if (q.kind == question::kFailed) failures.push_back(download_kind(q.detail));
      return reckless(q);
    };
    h.start();
    ASSERT_NO_FATAL_FAILURE(h.download({"/srv"}));
    const auto srv = h.local.path() / "srv";
    ASSERT_TRUE(fs::exists(srv / "big.filepart"));
    EXPECT_EQ(read_file(srv / "big.filepart"), pattern(200'000, 2));
    EXPECT_FALSE(fs::exists(srv / "big")) << "nothing but its own bytes may land there";
    EXPECT_EQ(failures, (std::vector<std::optional<Kind>>{Kind::PartialClash}));
    const auto r = h.result_for(srv / "big");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->outcome, ItemOutcome::Failed);
    h.w.stop();
  }
}

// A local file where the partial goes, with no resume record naming it, is not
// this download's: it is asked about as a conflict, and kept unless replaced.
TEST(SftpHostilePeer, ALocalFileAtThePartialPathIsAskedAboutAndKeptUnlessReplaced) {
  struct Case {
    std::size_t size;
    std::uint8_t answer;
  };
  for (const Case c : {Case{500, choice::kSkip}, Case{500, choice::kOverwrite}, Case{300'000, choice::kSkip},
                       Case{300'000, choice::kOverwrite}}) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.answer));
    Hostile h("dir /srv\nfile /srv/big " + std::to_string(c.size) + " 1\n");
    const auto mine = h.local.path() / "big.filepart";
    std::ofstream(mine) << "mine";
    std::vector<std::pair<std::uint8_t, std::optional<Kind>>> asked;
    h.w.answer = [&](const TransferQuestion& q) -> Answer {
      asked.emplace_back(q.kind, download_kind(q.detail));
      if (q.kind == question::kFailed) return std::pair{std::uint8_t{0}, choice::kSkip};
      return std::pair{std::uint8_t{0}, c.answer};
    };
    h.start();
    ASSERT_NO_FATAL_FAILURE(h.download({"/srv/big"}));
    using Asked = std::vector<std::pair<std::uint8_t, std::optional<Kind>>>;
    EXPECT_EQ(asked, (Asked{{question::kConflict, Kind::PartialExists}}));
    if (c.answer == choice::kSkip) {
      EXPECT_EQ(read_file(mine), "mine");
      EXPECT_FALSE(fs::exists(h.local.path() / "big"));
    } else {
      EXPECT_FALSE(fs::exists(mine));
      EXPECT_EQ(read_file(h.local.path() / "big"), pattern(c.size, 1));
    }
    h.w.stop();
  }
}

// A stopped download leaves its record and partial; with the partial gone and a
// file of the user's at the target, the record alone lets nothing be replaced
// unasked.
TEST(SftpHostilePeer, ARecordWithoutItsPartialNeverReplacesAnExistingTargetUnasked) {
  Hostile h("dir /srv\nfile /srv/big 40000000 3\n");
  h.start();
  const auto ended = h.w.count<BatchEnded>();
  h.w.send(request::Download{*new_download_batch({"/srv/big"}, h.local.path())});
  ASSERT_TRUE(h.w.run_until([&] {
    auto* s = h.w.last_snapshot();
    return s && s->bytes_done > 0 && s->state == TransferState::Transferring;
  }));
  h.w.send(request::Cancel{});
  ASSERT_TRUE(h.w.wait_for<BatchEnded>(ended + 1));
  ASSERT_TRUE(fs::exists(h.local.path() / "big.filepart"));
  fs::remove(h.local.path() / "big.filepart");
  std::ofstream(h.local.path() / "big") << "mine";
  std::vector<std::optional<Kind>> asked;
  h.w.answer = [&](const TransferQuestion& q) -> Answer {
    asked.push_back(download_kind(q.detail));
    return std::pair{std::uint8_t{0}, choice::kSkip};
  };
  ASSERT_NO_FATAL_FAILURE(h.download({"/srv/big"}));
  EXPECT_EQ(asked, (std::vector<std::optional<Kind>>{Kind::Exists}));
  EXPECT_EQ(read_file(h.local.path() / "big"), "mine");
  h.w.stop();
}

// A folder that lists itself again, through the worker: planning stops with a
// clear failure and writes nothing.
TEST(SftpHostilePeer, AFolderThatListsItselfStopsPlanningAtTheDepthLimit) {
  Hostile h("dir /srv\nself /srv/loop\n");
  h.start();
  ASSERT_NO_FATAL_FAILURE(h.download({"/srv/loop"}));
  auto failed = h.w.all<BatchFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(download_kind(failed[0]->error), Kind::PlanTooDeep) << failed[0]->error.full_text();
  EXPECT_TRUE(fs::is_empty(h.local.path()));
  h.w.stop();
}

// The planner itself on a connection of its own, for the limits a test can
// reach: a folder without end, and Stop while it is being listed.
struct Planner {
  Hostile h;
  asio::io_context io;
  testing::EventRecorder recorder;
  SftpEngine engine{recorder.sink()};
  base::CancelSender stop{false};
  std::shared_ptr<Prompter> handler =
      new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; }, stop.subscribe());
  SharedClient client;
  explicit Planner(const std::string& script) : h(script) {
    auto started = testing::run(io, start_sftp_session(h.request, handler, engine, stop.subscribe()));
    EXPECT_TRUE(started) << started.error().full_text();
    if (started) client = *started;
  }
  // Plans `source`; nullopt when planning had not ended after `limit`.
  std::optional<Result<DownloadPlan>> plan(const std::string& source, PlanLimits limits,
                                           std::function<void()> meanwhile = {}) {
    TransferControl control{recorder.sink(), stop.subscribe(), std::make_shared<TransferAnswers>()};
    auto batch = new_download_batch({source}, h.local.path());
    std::optional<Result<DownloadPlan>> out;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          out.emplace(co_await plan_download(h.world.data.path() / "download-resume", *batch, "endpoint", "key", client,
                                             control, limits));
        },
        asio::detached);
    io.restart();
    const auto end = std::chrono::steady_clock::now() + 60s;
    if (meanwhile) {
      testing::run_for(io, 300ms);
      meanwhile();
    }
    while (!out && std::chrono::steady_clock::now() < end) io.run_for(10ms);
    return out;
  }
};

TEST(SftpHostilePeer, PlanningAFolderWithoutEndStopsAtTheItemLimit) {
  Planner p("dir /srv\nendless /srv/many\n");
  ASSERT_TRUE(p.client);
  auto planned = p.plan("/srv/many", PlanLimits{.items = 5000});
  ASSERT_TRUE(planned) << "planning never ended";
  ASSERT_FALSE(*planned);
  const auto* e = planned->error().get<DownloadError>();
  ASSERT_NE(e, nullptr) << planned->error().full_text();
  EXPECT_EQ(e->kind, Kind::PlanTooLarge);
  EXPECT_EQ(e->size, 5000u);
  // Paths count as well as items.
  planned = p.plan("/srv/many", PlanLimits{.bytes = 64 * 1024});
  ASSERT_TRUE(planned && !*planned);
  EXPECT_EQ(download_kind(planned->error()), Kind::PlanTooLarge);
}

TEST(SftpHostilePeer, StopEndsThePlanningOfAFolderWithoutEnd) {
  Planner p("dir /srv\nendless /srv/many\n");
  ASSERT_TRUE(p.client);
  auto planned =
      p.plan("/srv/many", PlanLimits{.items = 100'000'000, .bytes = std::uint64_t{1} << 40}, [&] { p.stop.set(true); });
  ASSERT_TRUE(planned) << "planning went on after Stop";
  ASSERT_FALSE(*planned);
  EXPECT_NE(planned->error().get<Cancelled>(), nullptr) << planned->error().full_text();
}

// One bad entry among good ones fails alone, listed under an escaped name; the
// good files come down.
TEST(SftpHostilePeer, ABadEntryFailsAloneAndTheRestOfTheFolderTransfers) {
  struct Bad {
    std::string script;  // the entry's line
    std::string listed;  // its name in the results
  };
  const std::vector<Bad> bad{
      {"entry /srv/mixed b\\x2fx file 5", "b\\x2fx"},                      // a "/" in the name
      {"entry /srv/mixed ..\\x2f..\\x2fetc file 5", "..\\x2f..\\x2fetc"},  // a way out
      {"entry /srv/mixed \\xff file 5", "\xEF\xBF\xBD"},                   // not UTF-8
      {"file /srv/mixed/d 10 4\nentry /srv/mixed d file 10", "d"},         // listed twice
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.script);
    Hostile h("dir /srv\ndir /srv/mixed\nfile /srv/mixed/a 100 1\nfile /srv/mixed/c 200 2\n" + b.script + "\n");
    std::size_t failures = 0;
    h.w.answer = [&](const TransferQuestion& q) {
      failures += q.kind == question::kFailed;
      return reckless(q);
    };
    h.start();
    ASSERT_NO_FATAL_FAILURE(h.download({"/srv/mixed"}));
    EXPECT_EQ(h.w.count<BatchFailed>(), 0u);
    for (const auto* f : h.w.all<BatchFailed>()) ADD_FAILURE() << f->error.full_text();
    const auto mixed = h.local.path() / "mixed";
    EXPECT_EQ(read_file(mixed / "a"), pattern(100, 1));
    EXPECT_EQ(read_file(mixed / "c"), pattern(200, 2));
    const std::size_t expected = b.listed == "d" ? 2 : 1;
    EXPECT_EQ(failures, expected);
    std::size_t listed = 0;
    for (const auto& r : h.results())
      if (r.path == (mixed / b.listed).string()) {
        EXPECT_EQ(r.outcome, ItemOutcome::Failed);
        ++listed;
      }
    EXPECT_EQ(listed, expected);
    // Nothing was written outside the folder, nor under a bad name.
    std::set<std::string> made;
    for (auto& e : fs::recursive_directory_iterator(h.local.path()))
      made.insert(fs::relative(e.path(), h.local.path()).string());
    EXPECT_EQ(made, (std::set<std::string>{"mixed", "mixed/a", "mixed/c"}));
    h.w.stop();
  }
}

// Names that carry control characters never reach the disk; each fails alone
// with the reason, its name escaped wherever it is shown.
TEST(SftpHostilePeer, NamesWithControlCharactersFailAloneAndShowEscaped) {
  struct Named {
    std::string script;  // the name in the script
    std::string shown;
  };
  const std::vector<Named> names{
      {"\\x1b[31mred", "\\x1b[31mred"}, {"new\\x0aline", "new\\x0aline"},    {"bell\\x07", "bell\\x07"},
      {"del\\x7f", "del\\x7f"},         {"csi\\xc2\\x9b2J", "csi\\u009b2J"},
  };
  std::string script = "dir /srv\ndir /srv/esc\nfile /srv/esc/plain 10 9\n";
  for (std::size_t i = 0; i < names.size(); ++i)
    script += "file /srv/esc/" + names[i].script + " 10 " + std::to_string(i + 1) + "\n";
  Hostile h(script);
  std::vector<std::string> texts;
  h.w.answer = [&](const TransferQuestion& q) {
    if (q.kind == question::kFailed) {
      EXPECT_EQ(download_kind(q.detail), Kind::NameHasControl);
      texts.push_back(q.path + " " + q.detail.full_text());
    }
    return reckless(q);
  };
  h.start();
  ASSERT_NO_FATAL_FAILURE(h.download({"/srv/esc"}));
  EXPECT_EQ(read_file(h.local.path() / "esc" / "plain"), pattern(10, 9));
  std::set<std::string> made;
  for (auto& e : fs::directory_iterator(h.local.path() / "esc")) made.insert(e.path().filename().string());
  EXPECT_EQ(made, std::set<std::string>{"plain"});
  ASSERT_EQ(texts.size(), names.size());
  for (const auto& t : texts) EXPECT_FALSE(has_control_char(t)) << t;
  std::size_t failed = 0;
  for (const auto& r : h.results()) {
    EXPECT_FALSE(has_control_char(r.path)) << r.path;
    failed += r.outcome == ItemOutcome::Failed;
  }
  EXPECT_EQ(failed, names.size());
  for (const auto& n : names) EXPECT_TRUE(h.result_for(h.local.path() / "esc" / n.shown)) << n.shown;
  h.w.stop();
}

}  // namespace
}  // namespace korvane::ssh::sftp
