#include "testsupport/hang_report.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/thread_name.h"
#include "testsupport/process.h"

namespace korvane::testsupport {
namespace {

// Room for gdb to attach and walk some dozens of threads before CTest kills the program.
constexpr int kReportAhead = 25;

void report_stacks() {
  const auto gdb = find_program("gdb");
  if (!gdb) {
    std::fprintf(stderr, "hang report: still running near the time limit; no gdb to show the threads\n");
    return;
  }
  const auto stacks = run({gdb->string(), "-p", std::to_string(::getpid()), "-batch", "-nx", "-ex",
                           "set pagination off", "-ex", "thread apply all bt 40"},
                          std::chrono::seconds(kReportAhead - 5));
  std::fprintf(stderr, "hang report: still running near the time limit; the threads:\n%s\nhang report: end\n",
               stacks.output.c_str());
  std::fflush(stderr);
}

}  // namespace

void start_hang_report() {
  const char* limit = std::getenv("KORVANE_TEST_TIMEOUT");
  const int seconds = limit ? std::atoi(limit) : 0;
  if (seconds <= kReportAhead) return;
  // Under Yama's ptrace scope a debugger that is our child may not attach to us unasked.
  (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  std::thread([seconds] {
    base::set_thread_name("hang-report");
    std::this_thread::sleep_for(std::chrono::seconds(seconds - kReportAhead));
    report_stacks();
  }).detach();
}

}  // namespace korvane::testsupport
