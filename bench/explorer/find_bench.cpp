// A file search of *.log over 2,000 folders and 50,000 files on a loopback sshd, through
// the explorer's worker thread with 4 (the find window's), 8 and 16 listings outstanding,
// beside ssh running `find ROOT -name '*.log'` on the same tree in the same run. Each
// figure is the median of five runs; both sides must find the same names.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bench/scratch.h"
#include "explorer/find_walk.h"
#include "i18n/lookup.h"
#include "sftp/explorer_worker.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/process.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 40 × 50 × 25 gives the 50,000 files. An odd kRuns leaves one middle value for median().
constexpr int kTop = 40, kInner = 50, kFilesPerFolder = 25, kRuns = 5;

// A tree that carries the marker is used as it stands, so after a change to the counts above an
// existing one must be deleted to take effect.
fs::path make_tree() {
  const fs::path root = bench::scratch_folder("korvane-find-bench") / "tree";
  if (fs::exists(root / ".done")) return root;
  for (int a = 0; a < kTop; ++a)
    for (int b = 0; b < kInner; ++b) {
      // 40 folders of 50 folders: 2,000 folders that hold 50,000 files, three of each 25 logs.
      const fs::path folder = root / ("app-" + std::to_string(a)) / ("part-" + std::to_string(b));
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f)
        std::ofstream(folder / ("file-" + std::to_string(f) + (f % 10 == 0 ? ".log" : ".dat")));
    }
  // Written last: a build that stopped halfway has no marker and is done again. Its name does not
  // match *.log, so neither side counts it.
  std::ofstream(root / ".done");
  return root;
}

// Sorts its own copy, so the caller keeps the order of the runs. Five values give index 2; an
// empty vector is not allowed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Joins the worker's thread to this one: the queue's callback counts wakes under the mutex, and
// next() waits for a count and drains. The callback holds `this`, so the object must stay where it
// was built. Members are destroyed in reverse order, the worker before the mutex and condition
// variable.
struct Ours {
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  std::shared_ptr<sftp::MessageQueue> queue = std::make_shared<sftp::MessageQueue>([this] {
    std::lock_guard lock(mutex);
    // Counted rather than just signalled, so a wake that comes before next() waits is not lost.
    ++wakes;
    woken.notify_one();
  });
  std::unique_ptr<sftp::ExplorerWorker> worker;
  explorer::FindIds ids;

  // Takes one pass of messages once woken; the listings among them.
  std::vector<sftp::message::Listing> next(bool& connected) {
    {
      std::unique_lock lock(mutex);
      // The predicate covers both a wake that came earlier and a spurious one.
      bench::must(woken.wait_for(lock, std::chrono::seconds(60), [&] { return wakes > 0; }), "worker silent");
      // Spends one wake though drain() may take the messages of several. A later pass can then
      // find nothing and return an empty list, which both callers answer by looping again.
      --wakes;
    }
    std::vector<sftp::message::Listing> out;
    // Drained with the mutex released, so the callback can take it meanwhile.
    for (auto& m : queue->drain()) {
      // Only ever set, never cleared, so a caller can loop on it. Messages that are neither
      // Connected nor a Listing are dropped.
      if (std::holds_alternative<sftp::message::Connected>(m)) connected = true;
      if (auto* l = std::get_if<sftp::message::Listing>(&m)) out.push_back(std::move(*l));
    }
    return out;
  }

  // The first pump sends the opening requests; then each round hands the listings that came to the
  // walk and pumps again to send what follows from them. Returns the seconds taken and the number
  // of names found.
  std::pair<double, std::size_t> find(const fs::path& root, std::size_t in_flight) {
    explorer::FindWalk walk(root.string(), *explorer::parse_name_masks("*.log"), false,
                            explorer::FindLimits{.in_flight = in_flight});
    const auto send = [this](ssh::sftp::request::List r) { return worker->send(std::move(r)); };
    const auto t0 = Clock::now();
    walk.pump(ids, send, "bad path");
    // next() needs somewhere to note a connection; main has already waited for it, so the value is
    // not read here.
    bool connected = true;
    while (walk.outcome() == explorer::FindOutcome::Running) {
      for (auto& l : next(connected)) walk.handle(l.id, std::move(l.result));
      walk.pump(ids, send, "bad path");
    }
    // A walk that stopped for another reason has not covered the tree, and its time would mean
    // nothing beside ssh's.
    bench::must(walk.outcome() == explorer::FindOutcome::Done, "the walk ended early");
    return {std::chrono::duration<double>(Clock::now() - t0).count(), walk.results().size()};
  }
};

}  // namespace

int main() {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  const fs::path root = make_tree();
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);

  const std::vector<std::string> ssh_args{"ssh",
                                          "-p",
                                          std::to_string(server.port()),
                                          "-i",
                                          server.client_key().string(),
                                          "-o",
                                          "UserKnownHostsFile=" + world.known_hosts().string(),
                                          "-o",
                                          "StrictHostKeyChecking=yes",
                                          "-o",
                                          "BatchMode=yes",
                                          "-o",
                                          "IdentitiesOnly=yes",
                                          server.user() + "@127.0.0.1",
                                          "find " + root.string() + " -name '*.log'"};
  std::vector<double> theirs;
  std::size_t their_count = 0;
  for (int i = 0; i < kRuns; ++i) {
    // Each run starts a new ssh, so its time holds the process start and the login; ours is taken
    // over a connection already open.
    const auto t0 = Clock::now();
    const auto r = testsupport::run(ssh_args, std::chrono::minutes(5));
    theirs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    bench::must(r.exit_code == 0, "ssh find failed");
    // find prints one name a line, so the newlines are the count: three logs in each of 2,000
    // folders make 6,000.
    their_count = std::size_t(std::count(r.output.begin(), r.output.end(), '\n'));
  }
  std::printf("%-22s %9.1f ms  %zu found\n", "ssh find", median(theirs) * 1000, their_count);

  Ours ours;
  sftp::SftpTransportFactory factory{world.context, world.data.path() / "up", world.data.path() / "down"};
  ours.worker = std::make_unique<sftp::ExplorerWorker>(
      sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                sftp::OwnConnection{world.typed}),
      ours.queue);
  // Connecting is waited for here, outside every timed run.
  bool connected = false;
  while (!connected) ours.next(connected);
  for (const std::size_t in_flight : {4, 8, 16}) {
    std::vector<double> times;
    std::size_t count = 0;
    // emplace_back() adds a slot and tie() refers to it, so the assignment puts the seconds
    // straight into `times` and the number found into `count`.
    for (int i = 0; i < kRuns; ++i) std::tie(times.emplace_back(), count) = ours.find(root, in_flight);
    bench::must(count == their_count, "both sides find the same names");
    // 500 ms against a median of 250 ms for ssh prints 2.00x: above 1 ours is the slower.
    const double ms = median(times) * 1000;
    std::printf("%-22s %9.1f ms  %zu found  %.2fx ssh find\n",
                ("find, " + std::to_string(in_flight) + " outstanding").c_str(), ms, count,
                ms / (median(theirs) * 1000));
  }
  // Stopped while the queue, the server and the world it was set up with still exist.
  ours.worker->stop();
  return 0;
}
