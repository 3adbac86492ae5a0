// Feeds a payload through the parser and terminal state headless, as the terminal does, and prints
// MB/s in the form the reference engines' runner prints. With --memory, reports the memory that
// 10,000 lines of scrollback at 200 columns take; with --fill, what a line costs while the
// scrollback fills, once it is full and after clearing.
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/thread_name.h"
#include "bench/rss.h"
#include "terminal/pages_ahead.h"
#include "terminal/testing/pages_ahead_idle.h"
#include "vt/processor.h"
#include "vt/terminal.h"
#include "vt/testing/cell_measures.h"

namespace {

using namespace korvane::vt;

using korvane::bench::rss_kib;

int memory_report() {
  long before = rss_kib();
  Config config;
  Terminal term(config, 200, 60);
  Processor proc;
  std::string line(200, 'x');
  for (int i = 0; i < 10'060 + 60; ++i) {
    line[0] = char('a' + i % 26);
    proc.feed(term, line);
    proc.feed(term, "\r\n");
  }
  long after = rss_kib();
  std::printf("scrollback %d lines x %d columns: %.1f MiB in rows (%.1f MiB resident growth), %zu bytes per cell\n",
              term.history_size(), term.columns(), double(korvane::vt::testing::memory_bytes(term.grid())) / (1 << 20),
              double(after - before) / 1024, sizeof(Cell));
  return 0;
}

// Nanoseconds the helper thread that takes pages ahead has run, 0 before it starts.
double helper_cpu_ns() {
  const std::string name = korvane::base::kernel_thread_name("vt-pages");
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  double ns = 0;
  while (const dirent* e = readdir(tasks)) {
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(dir + "/comm"), comm);
    if (comm == name) std::ifstream(dir + "/schedstat") >> ns;
  }
  closedir(tasks);
  return ns;
}

// The cost of a line while the scrollback fills for the first time, once it is full and its rows
// are reused, and while it fills again after clearing (as `clear` does): the three should be
// alike. A fill is short, so the medians of several fresh terminals are given, and the median of each
// terminal's first fill over its own steady state, which a loaded machine moves less. The pages the
// kernel hands out during each (faulted or populated) show what the difference is made of: those
// the terminal's thread takes, and those of the whole process, which include the pages the helper
// takes ahead; and the helper's CPU time per 10,000 lines of the first fill.
void fill_report(const char* name, const std::string& chunk) {  // chunk: 100 lines
  constexpr int kRuns = 9;
  std::vector<double> firsts;
  std::vector<double> steadies;
  std::vector<double> refills;
  std::vector<double> ratios;
  std::vector<double> first_pages;
  std::vector<double> steady_pages;
  std::vector<double> first_all_pages;
  std::vector<double> helper_us;
  auto pages = [](int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_minflt);
  };
  for (int run = 0; run < kRuns; ++run) {
    Config config;
    Terminal term(config, 200, 60);
    Processor proc;
    const int lines = int(config.scrollback_lines) + term.screen_lines();
    auto per_line = [&] {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < lines; i += 100) proc.feed(term, chunk);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / lines * 1e6;
    };
    const double before = pages(RUSAGE_THREAD);
    const double all_before = pages(RUSAGE_SELF);
    const double helper_before = helper_cpu_ns();
    firsts.push_back(per_line());
    const double between = pages(RUSAGE_THREAD);
    korvane::terminal::pages_ahead::testing::wait_idle();
    first_all_pages.push_back(pages(RUSAGE_SELF) - all_before);
    helper_us.push_back((helper_cpu_ns() - helper_before) / 1e3 * 1e4 / lines);
    const double steady_before = pages(RUSAGE_THREAD);
    steadies.push_back(per_line());
    first_pages.push_back(between - before);
    steady_pages.push_back(pages(RUSAGE_THREAD) - steady_before);
    proc.feed(term, "\x1b[3J");
    refills.push_back(per_line());
    ratios.push_back(firsts.back() / steadies.back());
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::printf(
      "scrollback fill, %s (median of %d): first %.2f us per line, once full %.2f us per line, "
      "after clearing %.2f us per line; first over once full %.2f; fresh pages on its thread first %.0f, "
      "once full %.0f; in the process first %.0f; helper's CPU %.0f us per 10,000 lines\n",
      name, kRuns, median(firsts), median(steadies), median(refills), median(ratios), median(first_pages),
      median(steady_pages), median(first_all_pages), median(helper_us));
}

int fill_reports() {
  std::string plain;
  std::string coloured;
  for (int i = 0; i < 100; ++i) {
    const char c = char('a' + i % 26);
    plain += std::string(100, c) + "\r\n";
    // A listing's line: a bold name, plain text, a coloured field.
    coloured += "\x1b[1;34m" + std::string(20, c) + "\x1b[0m " + std::string(40, 'x') + " \x1b[32m" +
                std::string(38, 'y') + "\x1b[0m\r\n";
  }
  fill_report("100-column lines", plain);
  fill_report("100-column lines of three looks", coloured);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The helper the terminals' layer gives the engine, as in the application.
  korvane::terminal::pages_ahead::install();
  if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) return memory_report();
  if (argc > 1 && std::strcmp(argv[1], "--fill") == 0) return fill_reports();
  if (argc < 2) {
    std::fprintf(stderr, "usage: vt_bench PAYLOAD | --memory | --fill\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<uint8_t> data(size_t(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  Config config;
  Terminal term(config, 200, 60);
  Processor proc;
  auto start = std::chrono::steady_clock::now();
  for (size_t off = 0; off < data.size(); off += 65536) {
    proc.feed(term, data.data() + off, std::min<size_t>(65536, data.size() - off));
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %.1f MB/s (%.3f s)\n", argv[1], double(data.size()) / s / 1e6, s);
  return 0;
}
