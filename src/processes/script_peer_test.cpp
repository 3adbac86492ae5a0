// The processes script, the command line read and the end command through our SSH
// transport on a loopback sshd, under dash, bash and busybox sh, against what ps says.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "i18n/lookup.h"
#include "processes/command_lines.h"
#include "processes/details_query.h"
#include "processes/model.h"
#include "processes/script.h"
#include "processes/testing/apply_probe.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "tool_panel/testing/ssh_host.h"

namespace korvane::processes {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using tool_panel::testing::SshHost;

// A folder whose "sh" is the shell under test, first on the session's PATH; a busybox
// host has busybox's awk, wc and cat too.
testsupport::SshdOptions with_sh(const fs::path& dir, const std::string& shell) {
  fs::create_directories(dir);
  fs::create_symlink(*testsupport::find_program(shell), dir / "sh");
  if (shell == "busybox")
    for (const char* tool : {"awk", "wc", "cat"}) fs::create_symlink(*testsupport::find_program(shell), dir / tool);
  testsupport::SshdOptions options;
  options.extra_config.push_back("SetEnv PATH=" + dir.string() + ":/usr/bin:/bin:/usr/sbin:/sbin");
  return options;
}

std::string ps_field(pid_t pid, const std::string& field) {
  auto r = testsupport::run({"ps", "-o", field + "=", "-p", std::to_string(pid)});
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.substr(out.find_first_not_of(' ') == std::string::npos ? 0 : out.find_first_not_of(' '));
}

const ProcessEntry* entry(const ProcessSnapshot& snapshot, pid_t pid) {
  return find_process(snapshot, static_cast<std::uint32_t>(pid));
}

// The CPU seconds a process of ours has used so far, from its stat line (utime + stime).
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoull(field);
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

bool has_zombie_child(pid_t parent) {
  const auto children = ssh::testing::children_of(parent);
  return std::any_of(children.begin(), children.end(),
                     [](pid_t child) { return testsupport::process_state(child) == 'Z'; });
}

// A process that names itself: prctl takes any bytes, a line break too.
std::vector<std::string> named(const std::string& name) {
  return {
      "python3", "-c",
      "import ctypes,time\nctypes.CDLL(None).prctl(15, " + std::string("b'") + name + "', 0, 0, 0)\ntime.sleep(600)"};
}

// What ps lists now that the list lacks: every process that is no kernel thread (its
// parent is not kthreadd), was there before the script ran and is not one of `skip`. A
// loaded machine may take seconds between the two: only processes older than that count.
// A name holding a line break breaks its stat line, and the script reads one line: such a
// process (the marker, this test's own or that of another run beside it) is not counted.
struct Missing {
  std::size_t expected = 0;
  std::string lines;
};
Missing missing_from(const ProcessSnapshot& snap, std::chrono::steady_clock::time_point listed_from,
                     const std::vector<pid_t>& skip) {
  const auto ps = testsupport::run({"ps", "-eo", "pid=,ppid=,etimes=,stat=,args="});
  const long since_listing =
      long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - listed_from).count()) +
      2;
  double up = 0;
  std::ifstream("/proc/uptime") >> up;
  std::istringstream lines(ps.output);
  Missing missing;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long pid = 0, ppid = 0, age = 0;
    if (!(fields >> pid >> ppid >> age)) continue;
    if (pid == 2 || ppid == 2 || age < since_listing) continue;
    // ps's own line can read a start a moment after now, which wraps to a huge age.
    if (age > up) continue;
    if (std::find(skip.begin(), skip.end(), pid_t(pid)) != skip.end()) continue;
    if (testsupport::process_name(pid_t(pid)).find('\n') != std::string::npos) continue;
    ++missing.expected;
    if (!entry(snap, pid)) missing.lines += line + "\n";
  }
  return missing;
}

class ProcessScriptShells : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessScriptShells, TheListMatchesWhatPsSays) {
  testsupport::TempDir dir("korvane-procs");
  const fs::path odd = dir.path() / "my (odd) name";
  fs::copy_file(*testsupport::find_program("sleep"), odd);
  fs::permissions(odd, fs::perms::owner_all);
  testsupport::ChildProcess sleeper({odd.string(), "600"});
  testsupport::ChildProcess stopped({"sleep", "600"});
  ::kill(stopped.pid(), SIGSTOP);
  // The child exits at once and its parent, now sleep, never reaps it.
  testsupport::ChildProcess zombie_parent({"sh", "-c", "sleep 0 & exec sleep 600"});
  testsupport::ChildProcess busy({"sh", "-c", "while :; do :; done"});
  testsupport::ChildProcess marker(named("a) b\\n@@more"));
  // Arguments holding line breaks, the read's own marker and a length line of its own.
  const std::string odd_argument = "x\n@@cmdline\n3 1/cmdline\n";
  testsupport::ChildProcess odd_args({"sh", "-c", "sleep 600", odd_argument});
  // Each as the list should find it: named, stopped, with its zombie, busy.
  ASSERT_TRUE(testsupport::wait_until(
      [&] {
        return testsupport::process_name(sleeper.pid()) == "my (odd) name" &&
               testsupport::process_state(stopped.pid()) == 'T' &&
               testsupport::process_name(zombie_parent.pid()) == "sleep" && has_zombie_child(zombie_parent.pid()) &&
               testsupport::process_name(busy.pid()) == "sh" &&
               testsupport::process_name(marker.pid()) == "a) b\n@@more";
      },
      30s));

  SshHost host(with_sh(dir.path() / "bin", GetParam()));
  ASSERT_TRUE(host.running()) << host.server.log();
  ProcessTerminalState state;
  const auto listed_from = std::chrono::steady_clock::now();
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply) << host.server.log();
  ASSERT_TRUE(std::holds_alternative<terminal::ExecOutput>(*reply));
  EXPECT_EQ(apply_process_probe(state, *reply, host.engine->generation(), std::time(nullptr)), std::chrono::seconds(2));
  ASSERT_TRUE(state.snapshot) << std::get<terminal::ExecOutput>(*reply).bytes.substr(0, 400);
  const ProcessSnapshot& snap = *state.snapshot;
  EXPECT_FALSE(snap.truncated) << "a name holding \"@@more\" on a line of its own is no marker of the list's end";

  const auto* s = entry(snap, sleeper.pid());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "my (odd) name");
  EXPECT_EQ(s->user, ps_field(sleeper.pid(), "user"));
  EXPECT_EQ(s->parent_pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(s->state, ProcessState::Sleeping);
  // ps reads the exact figure of the status file, the stat line one the kernel updates lazily.
  EXPECT_NEAR(double(s->memory / 1024), std::stod(ps_field(sleeper.pid(), "rss")), 400.0);
  EXPECT_EQ(std::to_string(s->virtual_memory / 1024), ps_field(sleeper.pid(), "vsz"));
  EXPECT_EQ(std::to_string(s->nice), ps_field(sleeper.pid(), "ni"));
  EXPECT_EQ(s->state_code, ps_field(sleeper.pid(), "stat"));
  {
    const auto r = testsupport::run({"ps", "-o", "lstart=", "-p", std::to_string(sleeper.pid())});
    std::tm tm{};
    tm.tm_isdst = -1;
    ASSERT_TRUE(strptime(r.output.c_str(), "%a %b %d %H:%M:%S %Y", &tm)) << r.output;
    EXPECT_NEAR(double(s->started), double(std::mktime(&tm)), 2.0) << r.output;
  }

  const auto* t = entry(snap, stopped.pid());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->state, ProcessState::Stopped);
  const ProcessEntry* z = nullptr;
  for (const auto& e : snap.entries)
    if (e.parent_pid == static_cast<std::uint32_t>(zombie_parent.pid())) z = &e;
  ASSERT_TRUE(z);
  const auto zombie_pid = z->pid;
  EXPECT_EQ(z->state, ProcessState::Zombie);
  EXPECT_EQ(z->memory, 0u);
  EXPECT_FALSE(entry(snap, 2)) << "kthreadd is a kernel thread";

  // Every process ps lists that was there before the script ran is in the list.
  const Missing missing = missing_from(snap, listed_from, {});
  // At least init: a fresh machine may have few processes older than the wait.
  EXPECT_GT(missing.expected, 0u);
  EXPECT_EQ(missing.lines, "");

  // The second read, 2 s later: the busy loop's share is what its own stat line says over
  // the same while (a loaded machine may give it little), the sleeper's none.
  const auto shared_from = std::chrono::steady_clock::now();
  const double busy_from = cpu_seconds(busy.pid());
  std::this_thread::sleep_for(2s);
  const double busy_used = cpu_seconds(busy.pid()) - busy_from;
  const std::chrono::duration<double> shared_for = std::chrono::steady_clock::now() - shared_from;
  const double busy_share = busy_used / shared_for.count() * 100.0;
  reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  EXPECT_EQ(apply_process_probe(state, *reply, host.engine->generation(), std::time(nullptr)),
            std::chrono::seconds(15));
  const auto* b = entry(*state.snapshot, busy.pid());
  ASSERT_TRUE(b && b->cpu_percent);
  EXPECT_GT(busy_share, 1.0) << "the busy loop ran";
  EXPECT_GT(*b->cpu_percent, busy_share / 2.0);
  EXPECT_LT(*b->cpu_percent, busy_share * 1.5 + 10.0);
  const auto* idle = entry(*state.snapshot, sleeper.pid());
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->cpu_percent, 0.0f);

  // The command line, read once.
  EXPECT_EQ(join_command_line(host.bytes_of(command_line_command(sleeper.pid()))), odd.string() + " 600");
  EXPECT_EQ(join_command_line(host.bytes_of(command_line_command(zombie_pid))), std::nullopt);
  // Several at once, one line each; one that has none is left out.
  const auto read = read_command_lines(
      host.bytes_of(command_lines_command({std::uint32_t(sleeper.pid()), zombie_pid, std::uint32_t(odd_args.pid()),
                                           std::uint32_t(busy.pid()), 999999999})));
  EXPECT_EQ(read.count(sleeper.pid()) ? read.at(sleeper.pid()) : "", odd.string() + " 600");
  EXPECT_FALSE(read.contains(zombie_pid));
  EXPECT_EQ(read.count(odd_args.pid()) ? read.at(odd_args.pid()) : "", "sh -c sleep 600 x @@cmdline 3 1/cmdline");
  EXPECT_EQ(read.count(busy.pid()) ? read.at(busy.pid()) : "", "sh -c while :; do :; done");
  EXPECT_EQ(read.size(), 3u);

  // A reconnection starts the CPU figures afresh.
  host.engine->reconnect(true);
  ASSERT_TRUE(terminal::testing::pump_until(
      *host.engine,
      [&] {
        return host.engine->lifecycle().state == terminal::LifecycleState::Running && host.engine->generation() != 1;
      },
      60s));
  reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  EXPECT_EQ(apply_process_probe(state, *reply, host.engine->generation(), std::time(nullptr)), std::chrono::seconds(2));
  const auto* fresh = entry(*state.snapshot, busy.pid());
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->cpu_percent);
}

// A host without awk: the shell reads the same records itself.
TEST_P(ProcessScriptShells, WithoutAwkTheShellListsTheSame) {
  testsupport::TempDir dir("korvane-procs");
  testsupport::ChildProcess sleeper({"sleep", "600"});
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::process_name(sleeper.pid()) == "sleep"; }, 10s));
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(*testsupport::find_program(GetParam()), bin / "sh");
  for (const char* tool : {"getconf", "uname"}) fs::create_symlink(*testsupport::find_program(tool), bin / tool);
  testsupport::SshdOptions bare;
  bare.extra_config.push_back("SetEnv PATH=" + bin.string());
  SshHost without(bare);
  SshHost with(with_sh(dir.path() / "full", GetParam()));
  ASSERT_TRUE(without.running() && with.running());
  // The sleeper's line as sent: awk leaves the fields past the resident size on the host.
  std::size_t sent_fields[2] = {0, 0};
  const auto probe_of = [&](SshHost& host, std::size_t& fields) {
    const std::string bytes = host.bytes_of(process_script());
    const auto at = bytes.find(" " + std::to_string(sleeper.pid()) + " (sleep) ");
    if (at != std::string::npos) {
      std::istringstream line(bytes.substr(at, bytes.find('\n', at) - at));
      for (std::string field; line >> field;) ++fields;
    }
    auto parsed = parse_process_probe(bytes);
    EXPECT_TRUE(std::holds_alternative<ProcessProbe>(parsed));
    return std::holds_alternative<ProcessProbe>(parsed) ? std::get<ProcessProbe>(parsed) : ProcessProbe{};
  };
  const ProcessProbe shell = probe_of(without, sent_fields[0]), awk = probe_of(with, sent_fields[1]);
  EXPECT_GT(sent_fields[0], 40u);
  EXPECT_EQ(sent_fields[1], 24u);
  EXPECT_GT(shell.uptime, 0);
  EXPECT_EQ(shell.memory_total, awk.memory_total);
  EXPECT_EQ(shell.clock_ticks, awk.clock_ticks);
  const auto find = [&](const ProcessProbe& probe) -> const ProcessStat* {
    for (const auto& s : probe.stats)
      if (s.pid == static_cast<std::uint32_t>(sleeper.pid())) return &s;
    return nullptr;
  };
  const ProcessStat *a = find(shell), *b = find(awk);
  ASSERT_TRUE(a && b);
  const auto fields = [](const ProcessStat& s) {
    return std::tie(s.parent_pid, s.name, s.user, s.state_code, s.terminal, s.priority, s.nice, s.threads,
                    s.virtual_memory, s.memory, s.start_ticks, s.cpu_ticks);
  };
  EXPECT_EQ(fields(*a), fields(*b));
}

// A process that ends between the open of one of its files and the read fails the read;
// that hides no other process. In a mount namespace of the login's own, one of two
// sleepers, the one the glob meets first, is covered by a copy whose stat or status file
// is a folder: opening it works, reading it fails, every time. With awk and without.
TEST_P(ProcessScriptShells, AFileThatFailsToReadHidesNoOtherProcess) {
  testsupport::TempDir dir("korvane-procs");
  testsupport::ChildProcess one({"sleep", "600"}), two({"sleep", "600"});
  ASSERT_TRUE(testsupport::wait_until(
      [&] {
        return testsupport::process_name(one.pid()) == "sleep" && testsupport::process_name(two.pid()) == "sleep";
      },
      10s));
  // The glob sorts by bytes: the later one is left for the read to reach past the failure.
  const bool one_first = std::to_string(one.pid()) < std::to_string(two.pid());
  const pid_t covered = one_first ? one.pid() : two.pid(), later = one_first ? two.pid() : one.pid();
  const fs::path which = dir.path() / "broken", cover = dir.path() / "cover";
  const std::string proc = "/proc/" + std::to_string(covered);
  // The engine may run a command of its own beside the test's: each login takes a copy of its own.
  std::ofstream(cover) << "#!/bin/sh\n"
                          "test -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/bash\n"
                          "keep=$PATH; PATH=/usr/bin:/bin:/usr/sbin:/sbin\n"
                          "exec unshare -m /bin/sh -c 'f=$(mktemp -d "
                       << (dir.path() / "fake.XXXXXX") << ") && cat " << proc << "/stat > \"$f/stat\" && cat " << proc
                       << "/status > \"$f/status\" && b=\"$f/$(cat " << which
                       << ")\" && rm \"$b\" && mkdir \"$b\" && mount --bind \"$f\" " << proc
                       << " && PATH=$0 && exec sh -c \"$SSH_ORIGINAL_COMMAND\"' \"$keep\"\n";
  fs::permissions(cover, fs::perms::owner_all);
  // The full host, and one whose PATH holds no awk: the shell reads the files itself.
  testsupport::SshdOptions full = with_sh(dir.path() / "bin", GetParam());
  const fs::path bare_bin = dir.path() / "bare";
  fs::create_directories(bare_bin);
  fs::create_symlink(*testsupport::find_program(GetParam()), bare_bin / "sh");
  for (const char* tool : {"getconf", "uname"}) fs::create_symlink(*testsupport::find_program(tool), bare_bin / tool);
  testsupport::SshdOptions bare;
  bare.extra_config.push_back("SetEnv PATH=" + bare_bin.string());
  for (auto* options : {&full, &bare}) options->extra_config.push_back("ForceCommand " + cover.string());

  for (auto* options : {&full, &bare}) {
    SshHost host(*options);
    ASSERT_TRUE(host.running()) << host.server.log();
    for (const std::string_view broken : {"stat", "status"}) {
      SCOPED_TRACE(std::string(options == &full ? "awk, " : "shell, ") + std::string(broken));
      std::ofstream(which) << broken;
      ProcessTerminalState state;
      const auto listed_from = std::chrono::steady_clock::now();
      auto reply = host.exec(process_script());
      ASSERT_TRUE(reply) << host.server.log();
      apply_process_probe(state, *reply, 1, std::time(nullptr));
      ASSERT_TRUE(state.snapshot) << (std::holds_alternative<terminal::ExecOutput>(*reply)
                                          ? std::get<terminal::ExecOutput>(*reply).bytes.substr(0, 400)
                                          : std::string("no output"));
      const ProcessSnapshot& snap = *state.snapshot;
      EXPECT_FALSE(snap.truncated);
      // The covered one: without its stat it is not listed; without its status, listed
      // with no user.
      const auto* c = entry(snap, covered);
      if (broken == "stat") {
        EXPECT_FALSE(c);
      } else {
        EXPECT_TRUE(c);
        if (c) {
          EXPECT_FALSE(c->user);
        }
      }
      const auto* l = entry(snap, later);
      EXPECT_TRUE(l) << "the sleeper after the covered one";
      if (l) {
        EXPECT_EQ(l->name, "sleep");
        EXPECT_EQ(l->user, ps_field(later, "user"));
      }
      const Missing missing = missing_from(snap, listed_from, {covered});
      EXPECT_GT(missing.expected, 0u);
      EXPECT_EQ(missing.lines, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ProcessScriptShells, ::testing::Values("dash", "bash", "busybox"));

TEST_P(ProcessScriptShells, EndingChecksTheStartTimeFirst) {
  testsupport::TempDir dir("korvane-procs");
  SshHost host(with_sh(dir.path() / "bin", GetParam()));
  ASSERT_TRUE(host.running()) << host.server.log();
  ProcessTerminalState state;
  testsupport::ChildProcess victim({"sleep", "600"});
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::process_name(victim.pid()) == "sleep"; }, 10s));
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  apply_process_probe(state, *reply, 1, std::time(nullptr));
  const auto* e = entry(*state.snapshot, victim.pid());
  ASSERT_TRUE(e);

  // Another start time: someone else's process now, left alone.
  EXPECT_EQ(host.bytes_of(end_process_command(e->pid, false, e->start_ticks + 1)), "No such process\n@@status 1\n");
  EXPECT_TRUE(victim.running());
  EXPECT_EQ(host.bytes_of(end_process_command(e->pid, false, e->start_ticks)), "@@status 0\n");
  EXPECT_EQ(victim.wait_for(10s), std::optional<int>(-1));
  // Gone by now: both forms say so.
  EXPECT_EQ(host.bytes_of(end_process_command(e->pid, true, e->start_ticks)), "No such process\n@@status 1\n");
  const auto plain = host.bytes_of(end_process_command(e->pid, true));
  EXPECT_NE(plain.find("No such process"), std::string::npos) << plain;
  EXPECT_TRUE(plain.ends_with("@@status 1\n")) << plain;
}

// 2,600 processes: the list stops at 2,500 and says so.
TEST(ProcessScript, ManyProcessesAreCutAtTheLimit) {
  SshHost host;
  ASSERT_TRUE(host.running()) << host.server.log();
  const auto before = std::distance(fs::directory_iterator("/proc"), fs::directory_iterator());
  testsupport::ChildProcess many({"sh", "-c", "for i in $(seq 2600); do sleep 600 & done; wait"});
  ASSERT_TRUE(terminal::testing::pump_until(
      *host.engine, [&] { return std::distance(fs::directory_iterator("/proc"), fs::directory_iterator()) > 2700; },
      60s));
  ProcessTerminalState state;
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  apply_process_probe(state, *reply, 1, std::time(nullptr));
  testsupport::run({"pkill", "-KILL", "-P", std::to_string(many.pid())});
  // The next test's list must not meet them still exiting and be cut short.
  EXPECT_TRUE(testsupport::wait_until(
      [&] { return std::distance(fs::directory_iterator("/proc"), fs::directory_iterator()) < before + 500; }, 60s));
  ASSERT_TRUE(state.snapshot);
  EXPECT_TRUE(state.snapshot->truncated);
  EXPECT_LE(state.snapshot->entries.size(), kProcessLimit);
  EXPECT_GT(state.snapshot->entries.size(), kProcessLimit - 400);  // the kernel threads are left out
}

// A login whose commands run as nobody: root's processes are not its to end.
TEST(ProcessScript, AnotherUsersProcessIsNotPermitted) {
  testsupport::TempDir dir("korvane-procs");
  const fs::path wrapper = dir.path() / "as-nobody";
  std::ofstream(wrapper) << "#!/bin/sh\n"
                            "test -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/bash\n"
                            "exec setpriv --reuid=nobody --regid=nogroup --clear-groups /bin/sh -c "
                            "\"$SSH_ORIGINAL_COMMAND\"\n";
  fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  testsupport::SshdOptions options;
  options.extra_config.push_back("ForceCommand " + wrapper.string());
  SshHost host(options);
  ASSERT_TRUE(host.running()) << host.server.log();
  testsupport::ChildProcess victim({"sleep", "600"});
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::process_name(victim.pid()) == "sleep"; }, 10s));
  ProcessTerminalState state;
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  apply_process_probe(state, *reply, 1, std::time(nullptr));
  ASSERT_TRUE(state.snapshot) << host.server.log();
  const auto* e = entry(*state.snapshot, victim.pid());
  // A machine busy with more processes than the list keeps may leave the victim out.
  if (!e && state.snapshot->truncated) GTEST_SKIP() << "the list was cut before the victim";
  ASSERT_TRUE(e);
  EXPECT_EQ(e->user, "root");
  const auto out = host.bytes_of(end_process_command(e->pid, false, e->start_ticks));
  EXPECT_NE(out.find("not permitted"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("@@status 1\n")) << out;
  EXPECT_TRUE(victim.running());
}

// No /proc to read, and uname names another system.
TEST(ProcessScript, AHostWithoutProcIsUnsupported) {
  testsupport::TempDir dir("korvane-procs");
  fs::create_directories(dir.path() / "shim");
  std::ofstream(dir.path() / "shim" / "uname") << "#!/bin/sh\necho Darwin\n";
  fs::permissions(dir.path() / "shim" / "uname", fs::perms::owner_all);
  const fs::path wrapper = dir.path() / "no-proc";
  std::ofstream(wrapper) << "#!/bin/sh\n"
                            "test -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/bash\n"
                            "exec unshare -m /bin/sh -c 'mount -t tmpfs none /proc && PATH="
                         << (dir.path() / "shim").string() << ":$PATH exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"'\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  testsupport::SshdOptions options;
  options.extra_config.push_back("ForceCommand " + wrapper.string());
  SshHost host(options);
  ASSERT_TRUE(host.running()) << host.server.log();
  ProcessTerminalState state;
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  EXPECT_EQ(apply_process_probe(state, *reply, 1, std::time(nullptr)), std::chrono::seconds(15));
  EXPECT_EQ(state.notice, ProcessNotice(process_notice::Unsupported{"Darwin"}))
      << std::get<terminal::ExecOutput>(*reply).bytes;
}

// No channel beside the shell: the transport's own words.
TEST(ProcessScript, AServerThatAllowsOneChannelFailsTheRead) {
  testsupport::SshdOptions options;
  options.extra_config.push_back("MaxSessions 1");
  SshHost host(options);
  ASSERT_TRUE(host.running()) << host.server.log();
  ProcessTerminalState state;
  auto reply = host.exec(process_script());
  ASSERT_TRUE(reply);
  EXPECT_EQ(apply_process_probe(state, *reply, 1, std::time(nullptr)), std::chrono::seconds(15));
  ASSERT_TRUE(state.notice);
  const auto* failed = std::get_if<process_notice::Failed>(&*state.notice);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->error.empty());
}

}  // namespace
}  // namespace korvane::processes
