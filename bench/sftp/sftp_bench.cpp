// SFTP transfers on a loopback sshd, this program's worker beside OpenSSH's sftp
// (default, -R 16, and -R 16 of 32 KiB reads as ours) in the same run, one cipher for all. Rows: one large file,
// 100 medium files and 10,000 small ones, up and down; parallel files 1, 3 and 10
// for the small ones; the window of 16, 32 and 64 requests for the large file,
// straight and through a relay that delays each direction; our client over a
// socket pair to sftp-server; and the explorer's listing of 100,000 entries and
// its open and save of a 5 MiB text.
// Ours flushes every downloaded file of 100 KiB or more to the disk before it puts it in
// place, so sftp downloads such files with get -f, which does the same.
// Every row is checked with SHA-256 afterwards. Rows through the sshd also give
// what the server spent per GB: its sshd processes (the session process does the
// SSH work: ciphers, channels, windows) and the sftp child that serves the
// requests, so that a reader sees whose CPU sets the ceiling.
//
//   sftp_bench [--scale=N] [--rows=GROUPS] [--only=TEXT] [--rounds=R]
//     N divides every size and count (1: the full rows); GROUPS picks among
//     large,medium,small,window,explorer; TEXT keeps the rows whose name holds it
//     (or one of its parts split by '|'); R rounds of the transfer rows (3), ours and
//     sftp's in turn in each (sftp's first in every other round), with the medians of
//     the rounds and of their ratios.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/digest.h"
#include "ssh/sftp/batch.h"
#include "ssh/sftp/upload.h"
#include "ssh/sftp/testing/worker_fixture.h"
#include "testsupport/process.h"

namespace {

using namespace korvane;
using namespace korvane::ssh::sftp;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCipher = "aes256-gcm@openssh.com";  // one that both clients offer
std::uint64_t scale = 1;
std::string rows = "large,medium,small,window,explorer";  // --rows=...
std::string only;                                         // --only=...: rows whose name holds it
int rounds = 3;                                           // --rounds=N: of each transfer row
bool wanted(const std::string& group) {
  return rows.find(group) != std::string::npos;
}
// `only` may list several texts, split by '|'.
bool chosen(const std::string& row) {
  for (std::size_t from = 0;;) {
    const std::size_t bar = only.find('|', from);
    if (row.find(only.substr(from, bar - from)) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

// What the bench's helper threads spent (the delaying relay, which stands for
// the link, and the server's clock): they run in this process, but our rows
// leave them out as the peer's rows do.
std::atomic<std::int64_t> helper_cpu_ns{0};

double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const double all = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                     static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return who == RUSAGE_SELF ? all - static_cast<double>(helper_cpu_ns.load()) / 1e9 : all;
}

// Adds what the calling thread spent since the last call to helper_cpu_ns.
class HelperClock {
 public:
  void tick() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    const std::int64_t now = t.tv_sec * 1'000'000'000LL + t.tv_nsec;
    helper_cpu_ns.fetch_add(now - last_);
    last_ = now;
  }

 private:
  std::int64_t last_ = 0;
};

// The CPU time of the processes under the test sshd. A connection's processes
// are gone when an sftp row ends, so a thread reads every one of them from /proc
// each 10 ms and keeps the last value seen: each loses at most that interval.
// Processes alive at start() count from there, later ones from their birth.
class ServerClock {
 public:
  struct Spent {
    double sshd = 0;  // seconds of the sshd processes: session, monitor
    double sftp = 0;  // seconds of the sftp child
  };

  explicit ServerClock(pid_t listener) : listener_(listener), thread_([this] { loop(); }) {}
  ~ServerClock() {
    {
      std::lock_guard l(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void start() {
    std::lock_guard l(m_);
    seen_.clear();
    scan();
    for (auto& [pid, s] : seen_) s.from = s.last;
  }

  Spent stop() {
    std::lock_guard l(m_);
    scan();
    Spent out;
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (auto& [pid, s] : seen_) (s.sftp ? out.sftp : out.sshd) += static_cast<double>(s.last - s.from) / hz;
    seen_.clear();
    return out;
  }

 private:
  struct Seen {
    long from = 0, last = 0;  // utime + stime, in clock ticks
    bool sftp = false;
  };

  // The start of a small /proc file.
  static std::string slurp(const std::string& path) {
    char buf[4096];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  // Every process below `pid`, read once.
  void scan_below(pid_t pid) {
    std::istringstream children(slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child = 0; children >> child;) {
      const std::string stat = slurp("/proc/" + std::to_string(child) + "/stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      // After the name: state, then 10 fields before utime and stime.
      std::istringstream fields(stat.substr(close + 2));
      std::string skip;
      for (int i = 0; i < 11; ++i) fields >> skip;
      long utime = 0, stime = 0;
      fields >> utime >> stime;
      Seen& s = seen_[child];
      s.last = utime + stime;
      // The sftp child takes its title after the fork: look until it shows.
      if (!s.sftp) s.sftp = slurp("/proc/" + std::to_string(child) + "/cmdline").find("sftp") != std::string::npos;
      scan_below(child);
    }
  }
  void scan() { scan_below(listener_); }

  void loop() {
    HelperClock clock;
    std::unique_lock l(m_);
    while (!done_) {
      scan();
      clock.tick();
      cv_.wait_for(l, std::chrono::milliseconds(10));
    }
  }

  pid_t listener_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::map<pid_t, Seen> seen_;
  std::thread thread_;
};

// What earlier rows and the set-up wrote is on the disk before a row starts: else
// the kernel writes it back during the row, and a row that flushes its file (ours)
// waits for all of it.
void settle_disk() {
  ::sync();
}

void write_pattern(const fs::path& p, std::uint64_t size, unsigned seed) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::string block = testing::pattern_bytes(1 << 20, seed);
  for (std::uint64_t left = size; left > 0;) {
    const auto n = std::min<std::uint64_t>(left, block.size());
    block[0] = static_cast<char>(left);
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// SHA-256 of each 16 MiB, then of those digests: large files never sit in memory whole.
std::string digest_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string block(16 << 20, '\0'), sums;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    sums += base::sha256_hex(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
  }
  return base::sha256_hex(sums);
}

std::map<std::string, std::string> digests(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  if (fs::is_regular_file(root)) {
    out[""] = digest_of(root);
    return out;
  }
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = digest_of(e.path());
  return out;
}

struct Row {
  std::string name;
  double seconds = 0;
  double cpu = 0;
  std::uint64_t bytes = 0;
  bool intact = false;
  std::optional<ServerClock::Spent> server = std::nullopt;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print(const Row& r) {
  const double gb = static_cast<double>(r.bytes) / 1e9;
  std::string server;
  if (r.server && gb > 0)
    server = fmt::format("  server CPU/GB: sshd {:5.2f} s, sftp {:5.2f} s", r.server->sshd / gb, r.server->sftp / gb);
  std::printf("%-46s %9.1f MB/s %8.2f s CPU/GB %s%s\n", r.name.c_str(), static_cast<double>(r.bytes) / 1e6 / r.seconds,
              gb > 0 ? r.cpu / gb : 0.0, r.intact ? "sha256 ok" : "SHA256 MISMATCH", server.c_str());
  std::fflush(stdout);
}

// Forwards TCP connections to `target`, holding every chunk `delay` long in each
// direction: a link with a round trip of twice the delay.
class DelayRelay {
 public:
  DelayRelay(std::uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 8);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    std::thread([this] { accept_loop(); }).detach();
  }
  std::uint16_t port() const { return port_; }

 private:
  void accept_loop() {
    for (;;) {
      const int in = ::accept(listener_, nullptr, nullptr);
      if (in < 0) return;
      const int out = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(target_);
      if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(in);
        continue;
      }
      // A link holds nothing back: the relay's own sockets must not wait for
      // acknowledgements before they pass a small segment on.
      const int one = 1;
      ::setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      pipe(in, out);
      pipe(out, in);
    }
  }
  void pipe(int from, int to) {
    struct Queue {
      std::mutex m;
      std::condition_variable cv;
      std::deque<std::pair<Clock::time_point, std::vector<char>>> q;
      bool done = false;
    };
    auto q = std::make_shared<Queue>();
    std::thread([from, q, delay = delay_] {
      std::vector<char> buf(65536);
      HelperClock clock;
      for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        clock.tick();
        std::lock_guard l(q->m);
        if (n <= 0) {
          q->done = true;
          q->cv.notify_all();
          return;
        }
        q->q.emplace_back(Clock::now() + delay, std::vector<char>(buf.begin(), buf.begin() + n));
        q->cv.notify_all();
      }
    }).detach();
    std::thread([to, q] {
      HelperClock clock;
      for (;;) {
        clock.tick();
        std::unique_lock l(q->m);
        q->cv.wait(l, [&] { return q->done || !q->q.empty(); });
        if (q->q.empty()) {
          ::shutdown(to, SHUT_WR);
          return;
        }
        auto [due, bytes] = std::move(q->q.front());
        q->q.pop_front();
        l.unlock();
        std::this_thread::sleep_until(due);
        if (::write(to, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
      }
    }).detach();
  }
  std::uint16_t target_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
};

struct Bench {
  testsupport::SshdServer server{testsupport::SshdOptions{.extra_config = {std::string("Ciphers ") + kCipher}}};
  ServerClock server_clock{server.pid()};
  ssh::testing::PeerWorld world;
  testsupport::TempDir dir{"korvane-sftp-bench"};
  fs::path src = dir.path() / "src";
  fs::path remote = dir.path() / "remote";
  fs::path local = dir.path() / "local";

  Bench() { world.trust(server); }

  SftpConnectRequest request(std::uint16_t port) {
    auto plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
    plan.port = port;
    return SftpConnectRequest{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                              world.data.path() / "download-resume", PlanSource{std::move(plan)}};
  }

  void fresh(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
  }

  // One batch through our worker; its time and this process's CPU.
  Row ours(const std::string& name, bool upload, const fs::path& what, const fs::path& into, unsigned parallel,
           std::uint16_t port = 0) {
    set_parallel_transfer_limit(parallel);
    auto req = request(port ? port : server.port());
    testing::Worker w;
    w.start(req);
    w.wait_for<Connected>(1);
    settle_disk();
    server_clock.start();
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    if (upload)
      w.send(request::Upload{*new_upload_batch({what}, into.string())});
    else
      w.send(request::Download{*new_download_batch({what.string()}, into)});
    w.wait_for<BatchEnded>(1, std::chrono::hours(2));
    Row r{name, std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_SELF) - cpu0};
    r.server = server_clock.stop();
    for (auto* f : w.all<BatchFailed>()) std::cerr << name << ": " << f->error.full_text() << "\n";
    if (auto* s = w.last_snapshot())
      for (auto& item : s->results.to_vector())
        if (item.error) std::cerr << name << ": " << item.path << ": " << item.error->full_text() << "\n";
    if (!w.count<Connected>())
      for (auto* n : w.all<ConnectionNotice>())
        if (n->error) std::cerr << name << ": " << n->error->full_text() << "\n";
    w.stop();
    return r;
  }

  // How sftp is asked to read: its defaults, 16 requests, or 16 of our 32 KiB.
  enum class Reads : std::uint8_t { Default, R16, R16Of32K };

  static const char* reads_label(Reads reads) {
    switch (reads) {
      case Reads::Default: return "";
      case Reads::R16: return " -R 16";
      case Reads::R16Of32K: return " -R 16 -B 32768";
    }
    return "";
  }

  std::vector<std::string> sftp_args(std::uint16_t port, Reads reads) {
    std::vector<std::string> a{"sftp", "-q",
                               "-P",   std::to_string(port),
                               "-i",   server.client_key().string(),
                               "-o",   "UserKnownHostsFile=" + world.known_hosts().string(),
                               "-o",   "StrictHostKeyChecking=yes",
                               "-o",   std::string("Ciphers=") + kCipher,
                               "-o",   "BatchMode=yes",
                               "-o",   "IdentitiesOnly=yes"};
    if (reads != Reads::Default) a.insert(a.end(), {"-R", "16"});
    if (reads == Reads::R16Of32K) a.insert(a.end(), {"-B", "32768"});
    return a;
  }

  // OpenSSH's sftp (and its ssh) running `commands`; CPU of both.
  Row theirs(const std::string& name, const std::string& commands, Reads reads, std::uint16_t port = 0) {
    const auto batch = dir.path() / "batch.txt";
    std::ofstream(batch) << commands;
    auto args = sftp_args(port ? port : server.port(), reads);
    args.insert(args.end(), {"-b", batch.string(), server.user() + "@127.0.0.1"});
    settle_disk();
    server_clock.start();
    const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    auto result = testsupport::run(args, std::chrono::hours(2));
    Row r{name, std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_CHILDREN) - cpu0};
    r.server = server_clock.stop();
    if (result.exit_code != 0) std::cerr << name << ": sftp failed: " << result.output << "\n";
    return r;
  }

  // `windows`: rows of ours with that many requests in flight, besides the fixed window.
  // Each way runs in rounds, ours and sftp's in turn in each, so that a change of the
  // machine's load falls on both alike; the ratios are the medians of the rounds' own.
  // `file_size`: of each file of the set; ours flushes a downloaded file of kResumableSize or
  // more to the disk before it is put in place, and sftp is asked to do the same (get -f).
  void transfer_rows(const std::string& set, std::uint64_t bytes, std::uint64_t file_size,
                     const std::vector<unsigned>& parallel, const std::vector<std::size_t>& windows = {}) {
    const std::string get = file_size >= kResumableSize ? "get -r -f " : "get -r ";
    const auto source = src / set;
    const auto want = digests(source);
    for (const bool upload : {true, false}) {
      const std::string way = upload ? " up" : " down";
      const fs::path into = upload ? remote : local;
      // The download rows read what the uploads left, or a copy when none of them ran.
      if (!upload && digests(remote / set) != want) {
        fresh(remote);
        fs::copy(source, remote / set, fs::copy_options::recursive);
      }
      // Each row's rate per round, by name, in the order they first ran.
      std::map<std::string, std::vector<double>> per_round;
      std::vector<std::string> order;
      // `into` is emptied first; the row runs only when --only chose it.
      auto row = [&](const std::string& name, int round, auto run) {
        if (!chosen(name)) return;
        fresh(into);
        Row r = run(name);
        r.bytes = bytes;
        r.intact = digests(into / set) == want;
        const std::string shown = r.name;
        r.name += ", round " + std::to_string(round + 1);
        print(r);
        if (!per_round.contains(shown)) order.push_back(shown);
        per_round[shown].push_back(static_cast<double>(r.bytes) / r.seconds);
      };
      auto our_rows = [&](int round) {
        for (unsigned p : parallel)
          row(set + way + ", ours, " + std::to_string(p) + " parallel", round,
              [&](const std::string& name) { return ours(name, upload, upload ? source : remote / set, into, p); });
        for (std::size_t window : windows) {
          transfer_window.store(window);
          row(set + way + ", ours, window " + std::to_string(window), round, [&](const std::string& name) {
            return ours(name, upload, upload ? source : remote / set, into, parallel.back());
          });
        }
        transfer_window.store(kTransferWindow);
      };
      auto their_rows = [&](int round) {
        for (Reads reads : {Reads::R16Of32K, Reads::Default, Reads::R16})
          row(set + way + ", sftp" + reads_label(reads), round, [&](const std::string& name) {
            return theirs(name,
                          upload ? "put -r " + source.string() + " " + remote.string() + "\n"
                                 : get + (remote / set).string() + " " + local.string() + "\n",
                          reads);
          });
      };
      // Every other round sftp goes first, so that a load that grows or fades
      // during a round falls on both sides alike.
      for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
          our_rows(round);
          their_rows(round);
        } else {
          their_rows(round);
          our_rows(round);
        }
      }
      for (const auto& name : order)
        std::printf("%-46s %9.1f MB/s  median of %zu rounds\n", name.c_str(), median(per_round[name]) / 1e6,
                    per_round[name].size());
      // Our rate beside sftp's with our request shape and with its defaults, round by round.
      const auto mine = per_round.find(set + way + ", ours, " + std::to_string(parallel.back()) + " parallel");
      for (Reads reads : {Reads::R16Of32K, Reads::Default}) {
        const auto peer = per_round.find(set + way + ", sftp" + reads_label(reads));
        if (mine == per_round.end() || peer == per_round.end() || mine->second.size() != peer->second.size()) continue;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < mine->second.size(); ++i) ratios.push_back(mine->second[i] / peer->second[i]);
        std::printf("%-46s %9.2fx  median of %zu rounds' ratios\n",
                    (set + way + ", ours to sftp" + reads_label(reads)).c_str(), median(ratios), ratios.size());
      }
      std::fflush(stdout);
    }
  }

  void window_rows(std::uint64_t size) {
    write_pattern(src / "slow" / "file", size, 99);
    const auto want = digests(src / "slow");
    DelayRelay relay(server.port(), std::chrono::milliseconds(5));
    std::ofstream(world.known_hosts(), std::ios::app)
        << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
    auto check = [&](Row r, const fs::path& got) {
      r.bytes = size;
      r.intact = digests(got) == want;
      print(r);
    };
    for (bool upload : {true, false}) {
      const std::string way = upload ? "up" : "down";
      for (std::size_t window : {16, 32, 64}) {
        transfer_window.store(window);
        fresh(upload ? remote : local);
        check(ours("large " + way + ", 10 ms round trip, window " + std::to_string(window), upload,
                   upload ? src / "slow" : remote / "slow", upload ? remote : local, 3, relay.port()),
              (upload ? remote : local) / "slow");
      }
      transfer_window.store(kTransferWindow);
      for (Reads reads : {Reads::R16, Reads::Default}) {
        fresh(upload ? remote : local);
        const std::string command = upload ? "put -r " + (src / "slow").string() + " " + remote.string()
                                           : "get -r -f " + (remote / "slow").string() + " " + local.string();
        check(theirs("large " + way + ", 10 ms round trip, sftp" + reads_label(reads), command + "\n", reads,
                     relay.port()),
              (upload ? remote : local) / "slow");
      }
      if (upload) {  // the download rows read what the last upload left
        fresh(remote);
        fs::copy(src / "slow", remote / "slow", fs::copy_options::recursive);
      }
    }
    fs::remove_all(src / "slow");
  }

  // Our client straight over a socket pair to sftp-server: no SSH in the way.
  void socket_pair_row(const std::string& set, std::uint64_t size, unsigned parallel) {
    const std::string name = set + " up, ours, " + std::to_string(parallel) + " parallel, socket pair to sftp-server";
    if (!chosen(name)) return;
    set_parallel_transfer_limit(parallel);
    const auto source = src / set;
    fresh(remote);
    asio::io_context io;
    testing::SftpServerProcess sftp_server(remote);
    auto client = testing::start_client(io, sftp_server.take_fd());
    testing::EventRecorder recorder;
    base::WatchSender<bool> stop(false);
    TransferControl control{recorder.sink(), stop.subscribe(), std::make_shared<TransferAnswers>()};
    auto batch = new_upload_batch({source}, remote.string());
    const double cpu0 = cpu_seconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    auto plan = testing::run(io, plan_upload(dir.path() / "journal", *batch, "bench", "bench", control));
    auto shared = std::make_shared<UploadPlan>(std::move(*plan));
    auto done = testing::run(
        io, upload_files_parallel(std::make_shared<UploadRun>(UploadRun{shared, *client, control, nullptr})));
    Row r{name, std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_SELF) - cpu0, size};
    r.intact = done && digests(remote / set) == digests(source);
    print(r);
  }

  void explorer_rows() {
    const auto many = remote / "many";
    fresh(many);
    const int entries = static_cast<int>(100'000 / scale);
    for (int i = 0; i < entries; ++i) std::ofstream(many / ("entry-" + std::to_string(i)));
    auto req = request(server.port());
    testing::Worker w;
    w.start(req);
    w.wait_for<Connected>(1);
    auto time_request = [&](SftpRequest r, auto done) {
      const double cpu0 = cpu_seconds(RUSAGE_SELF);
      const auto t0 = Clock::now();
      w.send(std::move(r));
      w.run_until(done, std::chrono::minutes(10));
      return std::pair{std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_SELF) - cpu0};
    };
    auto [ls, ls_cpu] = time_request(request::List{1, many.string()}, [&] { return w.count<Listing>() > 0; });
    const bool listed = w.count<Listing>() && w.all<Listing>().back()->result &&
                        w.all<Listing>().back()->result->entries.size() == static_cast<std::size_t>(entries);
    std::printf("%-46s %9.3f s %8.2f s CPU %s\n", ("list " + std::to_string(entries) + " entries, ours").c_str(), ls,
                ls_cpu, listed ? "complete" : "INCOMPLETE");
    Row theirs_ls = theirs("list, sftp ls -l", "ls -l " + many.string() + "\n", Reads::Default);
    std::printf("%-46s %9.3f s %8.2f s CPU\n", ("list " + std::to_string(entries) + " entries, sftp ls -l").c_str(),
                theirs_ls.seconds, theirs_ls.cpu);

    std::string text;
    for (int line = 0; text.size() < 5 * 1024 * 1024 - 100; ++line)
      text += "line " + std::to_string(line) + " of the text\n";
    std::ofstream(remote / "text.txt", std::ios::binary) << text;
    auto [open, open_cpu] =
        time_request(request::OpenText{2, (remote / "text.txt").string()}, [&] { return w.count<TextOpened>() > 0; });
    const bool opened = w.all<TextOpened>().back()->result && w.all<TextOpened>().back()->result->text == text;
    std::printf("%-46s %9.3f s %8.2f s CPU %s\n", "open a 5 MiB text, ours", open, open_cpu,
                opened ? "same" : "DIFFERENT");
    fresh(local);
    Row get =
        theirs("open, sftp get", "get " + (remote / "text.txt").string() + " " + local.string() + "\n", Reads::Default);
    std::printf("%-46s %9.3f s %8.2f s CPU\n", "open a 5 MiB text, sftp get", get.seconds, get.cpu);
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto [save, save_cpu] = time_request(request::SaveText{3, std::nullopt, (remote / "saved.txt").string(), bytes},
                                         [&] { return w.count<SaveDone>() > 0; });
    const bool saved = ssh::testing::read_text(remote / "saved.txt") == text;
    std::printf("%-46s %9.3f s %8.2f s CPU %s\n", "save a 5 MiB text, ours", save, save_cpu,
                saved ? "sha256 ok" : "SHA256 MISMATCH");
    Row put =
        theirs("save, sftp put", "put " + (remote / "text.txt").string() + " " + (remote / "put.txt").string() + "\n",
               Reads::Default);
    std::printf("%-46s %9.3f s %8.2f s CPU\n", "save a 5 MiB text, sftp put", put.seconds, put.cpu);
    w.stop();
    fs::remove_all(many);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--scale=")) scale = std::max<std::uint64_t>(1, std::stoull(a.substr(8)));
    if (a.starts_with("--rows=")) rows = a.substr(7);
    if (a.starts_with("--only=")) only = a.substr(7);
    if (a.starts_with("--rounds=")) rounds = std::max(1, std::stoi(a.substr(9)));
  }
  Bench b;
  const std::uint64_t large = (1ull << 30) / scale;
  const std::uint64_t medium = 10ull * 1024 * 1024, medium_count = std::max<std::uint64_t>(1, 100 / scale);
  const std::uint64_t small = 4096, small_count = std::max<std::uint64_t>(1, 10'000 / scale);
  std::printf("cipher %s, scale 1/%llu\n", kCipher, static_cast<unsigned long long>(scale));
  if (wanted("large")) {
    write_pattern(b.src / "large", large, 1);
    b.transfer_rows("large", large, large, {3}, {32, 64});
    b.socket_pair_row("large", large, 3);
    fs::remove_all(b.src / "large");
  }
  if (wanted("medium")) {
    for (std::uint64_t i = 0; i < medium_count; ++i)
      write_pattern(b.src / "medium" / ("m" + std::to_string(i)), medium, 2 + i);
    b.transfer_rows("medium", medium * medium_count, medium, {3});
    fs::remove_all(b.src / "medium");
  }
  if (wanted("small")) {
    for (std::uint64_t i = 0; i < small_count; ++i)
      write_pattern(b.src / "small" / ("s" + std::to_string(i)), small, 500 + i);
    b.transfer_rows("small", small * small_count, small, {1, 3, 10});
    b.socket_pair_row("small", small * small_count, 1);
    b.socket_pair_row("small", small * small_count, 3);
    fs::remove_all(b.src / "small");
  }
  if (wanted("window")) b.window_rows(large / 4);
  if (wanted("explorer")) b.explorer_rows();
  return 0;
}
