// The updater's download and verification of one file over TLS from lighttpd on loopback,
// beside curl writing the same file and sha256sum reading it. Best of three runs each; the
// ratio of the two wall times is the figure (at most 1.25).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "../figures.h"
#include "../scratch.h"
#include "base/digest.h"
#include "https/testing/https_test_server.h"
#include "testsupport/process.h"
#include "update/download.h"
#include "update/testing/lighttpd_test_server.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Adds user and system time, each a timeval of whole seconds plus microseconds. `who` picks whose
// time counts: RUSAGE_SELF is this process with all its threads, RUSAGE_CHILDREN only the children
// that have ended and been waited for.
double cpu_seconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Random bytes (TLS and SHA-256 get no help from a pattern) and their digest.
std::string write_payload(const fs::path& file, std::uint64_t size) {
  // The fixed seed gives the same bytes on every run, so figures from separate runs compare.
  std::mt19937_64 random(42);
  std::ofstream out(file, std::ios::binary);
  // 1 << 17 words of 8 bytes make a block of 1 MiB.
  std::vector<std::uint64_t> block(1 << 17);
  base::Sha256Stream digest;
  for (std::uint64_t done = 0; done < size;) {
    for (auto& word : block) word = random();
    // The last block may be short: a size of 178,956,970 bytes takes 170 full blocks and then
    // 699,050 bytes.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    // Hashing the very bytes just written spares a second read of the file.
    digest.update({reinterpret_cast<const unsigned char*>(block.data()), n});
    done += n;
  }
  return base::hex_lower(digest.finish());
}

// Runs the download and the verification in this process, so its CPU time is read with
// RUSAGE_SELF. Both steps fall inside the timed span.
bench::Figures ours(const update::UpdateSource& source, const std::string& url, const update::Asset& asset,
                    const fs::path& target) {
  // The previous run's file goes before the clock starts, so its removal isn't timed.
  fs::remove(target);
  std::atomic<bool> cancel{false};
  const auto t0 = Clock::now();
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  const std::vector<std::string> urls{url};
  bench::must(update::download_update_file(source, urls, asset.size, target, {}, cancel).has_value(), "download");
  bench::must(update::verify_update_file(target, asset).has_value(), "verification");
  return {std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_SELF) - cpu0};
}

bench::Figures reference(const fs::path& ca, const std::string& url, const fs::path& target) {
  fs::remove(target);
  const auto t0 = Clock::now();
  // curl and sha256sum are separate processes, whose time shows up under RUSAGE_CHILDREN once each
  // has ended; the difference leaves out children from earlier runs.
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  using namespace std::chrono_literals;
  bench::must(
      testsupport::run({"curl", "-s", "--cacert", ca.string(), "-o", target.string(), url}, 600s).exit_code == 0,
      "curl");
  bench::must(testsupport::run({"sha256sum", target.string()}, 600s).exit_code == 0, "sha256sum");
  return {std::chrono::duration<double>(Clock::now() - t0).count(), cpu_seconds(RUSAGE_CHILDREN) - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t scale = std::stoull(bench::take_option(argc, argv, "--scale=").value_or("1"));
  // A scale of 8 gives 64 MiB; 0 counts as 1, which avoids dividing by zero.
  const std::uint64_t size = (512ull << 20) / std::max<std::uint64_t>(scale, 1);
  const fs::path& dir = bench::scratch_folder("korvane-update-bench");
  const fs::path www = dir / "www";
  // The folder must exist before write_payload opens its file in it.
  fs::create_directories(www);
  https::testing::make_certificates(dir, "server", "IP:127.0.0.1");
  const update::Asset asset{{}, write_payload(www / "update.bin", size), size};
  update::testing::Lighttpd server(www, dir, "server");
  update::UpdateSource source;
  source.use_system_proxy = false;
  source.ca_file = dir / "ca.pem";
  const std::string url = server.url("/update.bin");

  std::vector<bench::Figures> mine, theirs;
  // The two sides take turns, so a slow spell of the machine doesn't fall on one side alone.
  for (int run = 0; run < 3; ++run) {
    mine.push_back(ours(source, url, asset, dir / "ours.bin"));
    theirs.push_back(reference(dir / "ca.pem", url, dir / "curl.bin"));
  }
  const auto a = bench::best(mine);
  const auto b = bench::best(theirs);
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("%-40s %8.3f s %8.2f s CPU %8.1f MiB/s\n", "download and verify, ours", a.seconds, a.cpu,
              mib / a.seconds);
  std::printf("%-40s %8.3f s %8.2f s CPU %8.1f MiB/s\n", "curl -s -o, then sha256sum", b.seconds, b.cpu,
              mib / b.seconds);
  // Wall times of 1.2 s and 1.0 s print as 1.20; the bound is only printed and doesn't affect the
  // exit status.
  std::printf("ratio %.2f (at most 1.25)\n", a.seconds / b.seconds);
  fs::remove_all(dir);
  return 0;
}
