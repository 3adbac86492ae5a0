/*
 * Checks the processes code from raw host text to ordered rows and details. The parser tests feed
 * it a recorded run and lines built to fail; the model tests pass replies through one
 * ProcessTerminalState in sequence, so each step there depends on the baseline and snapshot left
 * by the one before. The list tests build snapshots by hand and compare pids, which makes the
 * expected order readable. Command lines, process counts and the shell commands are checked
 * against literal text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "processes/command_lines.h"
#include "processes/details_query.h"
#include "processes/model.h"
#include "processes/script.h"
#include "processes/testing/apply_probe.h"
#include "terminal/shell_command.h"

namespace korvane::processes {
namespace {

// Unsupported, and no system name.
const std::optional<std::optional<std::string>> kNoName{std::in_place};

using namespace std::chrono_literals;

// Lines of a real run (uids edited): init with nice -10 and 60 threads, a kernel thread,
// a copy of sleep named "my (odd) name", a stopped shell, a zombie.
constexpr const char* kRun =
    "motd before the first marker\n"
    "@@uptime\n"
    "11031.42 27806.05\n"
    "@@memory\n"
    "24678068\n"
    "@@clock\n"
    "100\n"
    "@@page\n"
    "4096\n"
    "@@users\n"
    "0 root\n"
    "no-space-line\n"
    "1000 old\n"
    "1000 dev\n"
    "@@processes\n"
    "0 1 (process_api) S 0 0 0 0 -1 4194560 140582 2604472448 0 143592 646 1100 11523044 1799741 10 -10 60 0 23 "
    "95379456 4004 18446744073709551615 1 1 0 0 0 0 0 4096 1256 0 0 0 17 12 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "0 100 (kauditd) S 2 0 0 0 -1 2097216 0 0 0 0 0 0 0 0 20 0 1 0 26 0 0 18446744073709551615 0 0 0 0 0 0 0 "
    "2147483647 0 1 0 0 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "1000 689 (my (odd) name) S 1 683 19889 34816 683 4194304 137 0 0 0 0 0 0 0 20 0 1 0 1103058 2990080 396 "
    "18446744073709551615 94679349035008 94679349052937 140726424624176 0 0 0 0 6 0 1 0 0 17 1 0 0 0 0 0\n"
    "4242 690 (bash) T 683 683 19889 0 -1 4194368 1 0 0 0 0 0 0 0 20 0 1 0 1103058 4837376 146 18446744073709551615 "
    "94860965511168 94860966300573 140727216810112 0 0 0 81922 0 81920 1 0 0 17 6 0 0 0 0 0\n"
    " 733 (python3) Z 691 683 19889 0 -1 4227148 226 0 0 0 0 0 0 0 20 0 1 0 1103093 0 0 18446744073709551615 0 0 0 0\n";

// An unsupported reply fails the expectation, and std::get then throws, which ends the test before
// it can read a probe that is not there.
ProcessProbe probe_of(std::string_view output) {
  auto parsed = parse_process_probe(output);
  EXPECT_TRUE(std::holds_alternative<ProcessProbe>(parsed));
  return std::get<ProcessProbe>(parsed);
}

TEST(ProcessScript, TheCommandIsTheOneTheHostsRun) {
  const std::string script = process_script();
  // One quoted word whatever the login shell (fish reads \\ in quotes as one backslash),
  // so that sh gets the script whole.
  const auto words = terminal::split_shell_command(script);
  ASSERT_TRUE(words && words->size() == 3) << script;
  // Wrapping the last word in plain quotes has to give back the whole command, which shows that
  // the script holds no single quote needing an escape of its own.
  EXPECT_EQ(script, "sh -c '" + words->back() + "'");
  EXPECT_EQ(words->back().find("\\\\"), std::string::npos);
  EXPECT_TRUE(script.starts_with("sh -c 'export LC_ALL=C; if test -r /proc/self/stat; then "));
  // The space after the number is part of the match, so a limit such as 25000 would not pass.
  EXPECT_NE(script.find("-v limit=2500 "), std::string::npos);
  EXPECT_TRUE(script.ends_with("else echo @@unsupported; uname -s; fi'"));
}

TEST(ProcessScript, ARealRunParses) {
  const auto probe = probe_of(kRun);
  EXPECT_DOUBLE_EQ(probe.uptime, 11031.42);
  // The host states its memory in KiB, the probe holds bytes.
  EXPECT_EQ(probe.memory_total, 24678068ull * 1024);
  EXPECT_EQ(probe.clock_ticks, 100u);
  EXPECT_FALSE(probe.truncated);
  // The run has five process lines. The zombie is without memory too, yet it stays in the list, so
  // an empty size alone does not leave a process out.
  ASSERT_EQ(probe.stats.size(), 4u);  // the kernel thread is left out

  const auto& init = probe.stats[0];
  EXPECT_EQ(init.pid, 1u);
  EXPECT_EQ(init.name, "process_api");
  EXPECT_EQ(init.user, "root");
  // "<" comes from the nice value of -10 and "l" from the 60 threads. There is no "+", as the
  // foreground group in the line is -1.
  EXPECT_EQ(init.state_code, "S<l");  // session 0 here, so no "s"
  EXPECT_EQ(init.priority, 10);
  EXPECT_EQ(init.nice, -10);
  EXPECT_EQ(init.threads, 60u);
  // User and system time of the process itself; the two large numbers after them in the line, the
  // times of its waited-for children, are not added.
  EXPECT_EQ(init.cpu_ticks, 646u + 1100u);
  // Resident memory is given in pages: 4004 * 4096 = 16,400,384 bytes. The virtual size below is
  // in bytes already.
  EXPECT_EQ(init.memory, 4004u * 4096);
  EXPECT_EQ(init.virtual_memory, 95379456u);
  EXPECT_EQ(init.terminal, std::nullopt);

  const auto& odd = probe.stats[1];
  // The name runs to the last closing parenthesis, so the ones inside it do not end it early.
  EXPECT_EQ(odd.name, "my (odd) name");
  EXPECT_EQ(odd.user, "dev");  // the later passwd line wins
  EXPECT_EQ(odd.parent_pid, 1u);
  EXPECT_EQ(odd.terminal, "pts/0");
  // Its process group, 683, is also the terminal's foreground group, hence the "+".
  EXPECT_EQ(odd.state_code, "S+");
  EXPECT_EQ(odd.start_ticks, 1103058u);

  EXPECT_EQ(probe.stats[2].state, ProcessState::Stopped);
  // A uid without a name is shown as its number.
  EXPECT_EQ(probe.stats[2].user, "4242");  // not in /etc/passwd
  EXPECT_EQ(probe.stats[3].state, ProcessState::Zombie);
  // The line starts with the space itself, so the field for the uid is empty; that gives no user
  // at all, unlike the unknown uid above.
  EXPECT_EQ(probe.stats[3].user, std::nullopt);  // no Uid: line
  EXPECT_EQ(probe.stats[3].memory, 0u);

  // Line ends from a host that writes CR LF change nothing.
  std::string crlf;
  // Rebuilds the run with CR LF throughout, markers and header values included, so a stray CR
  // would spoil more than the process lines.
  for (const char c : std::string_view(kRun)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(probe_of(crlf).stats.size(), 4u);
}

TEST(ProcessScript, LinesThatDoNotParseAreLeftOut) {
  const UserNames users;
  // Each entry breaks one thing, so a line accepted by mistake points at the check that let it
  // through; the failure message prints the line.
  const char* bad[] = {
      "0 77 (short) S 1 2 3 4",                                             // too few fields
      "0 78 (name with no close S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",  // a line break cut it
      "0 -1 (neg) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0",           // pid below 0
      "0 4294967296 (big) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0",   // pid beyond 32 bits
      "0 79 (nothreads) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 x 0 5 0 0",     // field 20 no number
      "0 80 (norss) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5 0",           // no field 24
      "nospace",
  };
  for (const char* line : bad) EXPECT_FALSE(parse_process_line(line, users, 4096)) << line;
  // The counterpart that must pass: numbers may carry a plus sign, and the name may hold a closing
  // parenthesis. The nice value of +5 gives the "N".
  const auto ok = parse_process_line("0 +81 (a) b) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 +5 1 0 5 0 +3", users, 4096);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->pid, 81u);
  EXPECT_EQ(ok->name, "a) b");
  EXPECT_EQ(ok->state_code, "SN");
}

TEST(ProcessScript, TerminalNames) {
  // Linux packs the major number above the low eight bits of the minor. 34816 is 136 * 256, the
  // first pts; 35116 is 137 * 256 + 44, and the second pts major adds 256, so pts/300. 1025 and
  // 1088 are major 4 with minors 1 and 64, where the serial lines begin. 1281 is 5 * 256 + 1,
  // which has no name here and is shown as major:minor.
  const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
      {34816, "pts/0"}, {35116, "pts/300"}, {1025, "tty1"}, {1088, "ttyS0"}, {1281, "5:1"}, {0, std::nullopt},
  };
  for (const auto& [tty, name] : cases) EXPECT_EQ(terminal_name(tty), name) << tty;
}

TEST(ProcessScript, HeadersAndHostsThatCannotBeRead) {
  // No clock rate, page size or memory total: the defaults.
  const auto bare = probe_of("@@uptime\n5 1\n@@clock\n0\n@@processes\n" +
                             std::string("0 9 (x) R 1 9 9 0 -1 0 0 0 0 0 100 50 0 0 20 0 1 0 200 8192 2\n"));
  ASSERT_EQ(bare.stats.size(), 1u);
  // The parser passes the 0 on as it is; read_probe raises it to 1 before dividing.
  EXPECT_EQ(bare.clock_ticks, 0u);
  EXPECT_EQ(bare.memory_total, 0u);
  // Without a page section, 4096 bytes per page is assumed.
  EXPECT_EQ(bare.stats[0].memory, 2u * 4096);

  // Two layers of optional: the outer one tells whether the reply was unsupported at all, the
  // inner one whether it named a system. Building with std::in_place keeps the two apart; a bare
  // nullopt would mean a readable host.
  const auto unsupported = [](std::string_view out, bool cut = false) {
    auto parsed = parse_process_probe(out, cut);
    auto* u = std::get_if<ProcessesUnsupported>(&parsed);
    return u ? std::optional<std::optional<std::string>>(std::in_place, u->system) : std::nullopt;
  };
  EXPECT_EQ(unsupported("@@unsupported\nDarwin\n"), std::optional<std::optional<std::string>>(std::in_place, "Darwin"));
  EXPECT_EQ(unsupported(""), kNoName);
  // An uptime that is no number makes the whole reply unreadable, since elapsed times and CPU
  // figures rest on it.
  EXPECT_EQ(unsupported("@@uptime\nsoon\n"), kNoName);

  // A "@@more" marker, or a reply the transport cut short, is a truncated list.
  EXPECT_TRUE(probe_of("@@uptime\n5\n@@processes\n@@more\n").truncated);
  // Calls the parser directly because probe_of has no way to pass the cut flag.
  EXPECT_TRUE(std::get<ProcessProbe>(parse_process_probe("@@uptime\n5\n@@processes\n0 9 (x", true)).truncated);
}

terminal::ExecReplyOutcome output(std::string text) {
  return terminal::ExecOutput{std::move(text), false};
}

// A reply with pids 10, 20 and 30. The start of pid 20 can be changed to make it another process,
// and pid 30 is the same in each reply. User time carries the whole CPU count, as the other time
// fields are 0. There is no clock or page section, so the expected figures rest on the defaults of
// 100 ticks per second and 4096 bytes.
std::string run_at(double uptime, std::uint64_t ticks_a, std::uint64_t start_b, std::uint64_t ticks_b) {
  auto line = [](std::uint32_t pid, std::uint64_t start, std::uint64_t utime, std::uint64_t rss) {
    return "0 " + std::to_string(pid) + " (p" + std::to_string(pid) + ") S 1 1 1 0 -1 0 0 0 0 0 " +
           std::to_string(utime) + " 0 0 0 20 0 1 0 " + std::to_string(start) + " 0 " + std::to_string(rss) + "\n";
  };
  return "@@uptime\n" + std::to_string(uptime) + "\n@@memory\n1000\n@@users\n0 root\n@@processes\n" +
         line(10, 100, ticks_a, 50) + line(20, start_b, ticks_b, 100) + line(30, 300, 5, 25);
}

TEST(ProcessModel, CpuFiguresComeFromTheSecondSnapshotOfAConnection) {
  ProcessTerminalState state;
  EXPECT_EQ(apply_process_probe(state, output(run_at(100, 1000, 200, 500)), 1, 1'000'000), 2s);
  ASSERT_TRUE(state.snapshot);
  for (const auto& e : state.snapshot->entries) EXPECT_FALSE(e.cpu_percent) << e.pid;
  // Refers into the current snapshot, which the next good reply replaces, so it is used before
  // that and not after.
  const auto& first = state.snapshot->entries[0];
  // 50 pages are 204,800 bytes of 1,024,000, or 20 percent.
  EXPECT_NEAR(first.memory_percent, 50.0 * 4096 / (1000 * 1024) * 100, 1e-3);
  // Boot was at 1,000,000 - 100 = 999,900, and 100 start ticks are 1 s, giving 999,901.
  EXPECT_EQ(first.started, 1'000'000 - 100 + 1);
  EXPECT_DOUBLE_EQ(first.elapsed.count(), 99);
  EXPECT_DOUBLE_EQ(first.cpu_time.count(), 10);
  EXPECT_EQ(state.snapshot->search_texts[0], "p10 10 root");

  // Two seconds later: pid 10 used 100 ticks (a whole CPU over 1 s of 2); pid 20 is a new
  // process with the old pid; pid 30's counters did not move.
  EXPECT_EQ(apply_process_probe(state, output(run_at(102, 1100, 250, 600)), 1, 1'000'002), 15s);
  const auto& entries = state.snapshot->entries;
  EXPECT_FLOAT_EQ(*entries[0].cpu_percent, 50.0f);
  // Its start ticks went from 200 to 250. Matched by pid alone it would show 100 ticks over 2 s, a
  // false 50 percent.
  EXPECT_FALSE(entries[1].cpu_percent);
  // A figure of 0 is still a figure: dereferencing it requires that the optional is set.
  EXPECT_FLOAT_EQ(*entries[2].cpu_percent, 0.0f);

  // Counters that went down give no figure; a failed read keeps the list.
  apply_process_probe(state, output(run_at(104, 900, 250, 600)), 1, 1'000'004);
  // The count fell from 1100 to 900. An unguarded unsigned subtraction would give a huge
  // percentage here.
  EXPECT_FALSE(state.snapshot->entries[0].cpu_percent);
  auto kept = state.snapshot;
  EXPECT_EQ(apply_process_probe(state, terminal::exec_outcome::Error{"channel refused"}, 1, 0), 15s);
  EXPECT_EQ(state.notice, ProcessNotice(process_notice::Failed{"channel refused"}));
  // Compares pointers: the very same snapshot object is still in place, not an equal one.
  EXPECT_EQ(state.snapshot, kept);
  EXPECT_EQ(apply_process_probe(state, terminal::exec_outcome::NoAnswer{}, 1, 0), 2s);
  EXPECT_EQ(state.notice, ProcessNotice(process_notice::NotConnected{}));
  EXPECT_EQ(apply_process_probe(state, output("@@unsupported\nFreeBSD\n"), 1, 0), 15s);
  EXPECT_EQ(state.notice, ProcessNotice(process_notice::Unsupported{"FreeBSD"}));
  EXPECT_EQ(state.snapshot, kept);

  // After a reconnect the baseline is gone: no figures, and the next read comes soon.
  EXPECT_EQ(apply_process_probe(state, output(run_at(106, 1200, 250, 700)), 2, 1'000'006), 2s);
  // A good reading clears the notice left by the failures above.
  EXPECT_FALSE(state.notice);
  // The counter of pid 10 rose from 900 to 1200 in the meantime, so a baseline kept across
  // generations would show up here as a figure.
  for (const auto& e : state.snapshot->entries) EXPECT_FALSE(e.cpu_percent);
}

// Rows are pid, memory and CPU share, with {} for no share. Start ticks stay 0, so a ProcessKey
// for such an entry is {pid, 0}.
std::vector<ProcessEntry> entries_of(
    std::initializer_list<std::tuple<std::uint32_t, std::uint64_t, std::optional<float>>> rows) {
  std::vector<ProcessEntry> out;
  for (const auto& [pid, memory, cpu] : rows) {
    ProcessEntry e;
    e.pid = pid;
    e.memory = memory;
    e.cpu_percent = cpu;
    out.push_back(e);
  }
  return out;
}

std::vector<std::uint32_t> sorted(const std::vector<ProcessEntry>& entries, ProcessSort sort) {
  ProcessSnapshot snapshot;
  snapshot.entries = entries;
  // visible_rows walks the search texts, not the entries; without one per entry it would return no
  // rows.
  snapshot.search_texts.assign(entries.size(), "");
  std::vector<std::uint32_t> pids;
  for (auto i : visible_rows(snapshot, "", sort)) pids.push_back(entries[i].pid);
  return pids;
}

// A refresh under the pointer: the cards shown keep their places, a process gone leaves,
// new ones (a reused pid among them) follow in the sort's order.
TEST(ProcessModel, KeepingTheShownOrderMovesNoCardThatStays) {
  ProcessSnapshot snapshot;
  snapshot.entries = entries_of({{10, 90, {}}, {20, 10, {}}, {30, 50, {}}, {40, 70, {}}, {50, 60, {}}});
  snapshot.entries[4].start_ticks = 7;  // pid 50 again, not the one shown
  snapshot.search_texts.assign(snapshot.entries.size(), "");
  // The default sort, memory with the largest first, gives pids 10, 40, 50, 30, 20.
  const auto rows = visible_rows(snapshot, "", {});
  // Pid 99 has left the snapshot, and its gap in the places does no harm.
  const std::vector<ProcessKey> shown = {{20, 0}, {99, 0}, {10, 0}, {50, 0}, {30, 0}};
  std::vector<std::uint32_t> pids;
  for (auto i : keep_shown_order(shown, snapshot, rows)) pids.push_back(snapshot.entries[i].pid);
  // Pids 20, 10 and 30 hold places 0, 2 and 4. Pid 40 is new and pid 50 has other start ticks, so
  // both get place 5 and keep the sort's order between them.
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{20, 10, 30, 40, 50}));
  // Nothing shown before: the sort's order.
  pids.clear();
  for (auto i : keep_shown_order({}, snapshot, rows)) pids.push_back(snapshot.entries[i].pid);
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{10, 40, 50, 30, 20}));
}

// The one-pass read's answer: wc's lengths (GNU's or busybox's layout), the marker, then
// the files' bytes, whatever they hold.
TEST(ProcessCommandLines, ReadFromTheLengthsAndTheBytes) {
  using Lines = std::map<std::uint32_t, std::string>;
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string output;
    bool cut;
    Lines read;
  };
  // The literals carry the s suffix because they hold NULs, at which a plain C string would end.
  // In the first case the 23 bytes are 8 for "python3", 3 for "-m" and 12 for "http.server", with
  // their NULs. When the byte total does not agree with the lengths and the reply was not cut,
  // nothing is read: the bytes could belong to the wrong pid. A cut reply is the exception, as its
  // files are whole up to the break.
  const Case cases[] = {
      {"busybox's padding and total",
       "     23 12/cmdline\n      6 13/cmdline\n     29 total\n@@cmdline\npython3\0-m\0http.server\0-bash\0"s,
       false,
       {{12, "python3 -m http.server"}, {13, "-bash"}}},
      {"GNU's one file, no total", "6 13/cmdline\n@@cmdline\n-bash\0"s, false, {{13, "-bash"}}},
      {"an argument holding line breaks, the marker and a length line",
       "36 12/cmdline\n2 13/cmdline\n38 total\n@@cmdline\nsh\0-c\0echo a\n@@cmdline\n2 13/cmdline\0x\0"s,
       false,
       {{12, "sh -c echo a @@cmdline 2 13/cmdline"}, {13, "x"}}},
      {"a rewritten title padded with NULs",
       "20 40/cmdline\n@@cmdline\nsshd: root@pts/0\0\0\0\0"s,
       false,
       {{40, "sshd: root@pts/0"}}},
      {"a zombie's empty file between two",
       "2 1/cmdline\n0 7/cmdline\n2 9/cmdline\n4 total\n@@cmdline\na\0b\0"s,
       false,
       {{1, "a"}, {9, "b"}}},
      {"lengths count raw bytes, not the decoded text",
       "3 5/cmdline\n2 6/cmdline\n@@cmdline\na\xff\0b\0"s,
       false,
       {{5, "a\uFFFD"}, {6, "b"}}},
      {"a process gone between the reads", "2 1/cmdline\n2 9/cmdline\n@@cmdline\nb\0"s, false, {}},
      {"a process grown between the reads", "2 1/cmdline\n@@cmdline\nab\0"s, false, {}},
      {"a reply cut short keeps the files it holds whole",
       "2 1/cmdline\n4 9/cmdline\n@@cmdline\na\0bc"s,
       true,
       {{1, "a"}}},
      {"no line of ours", "wc: 3/cmdline: No such file\n99999999999 4/cmdline\n@@cmdline\n"s, false, {}},
      {"no marker: a host without /proc", "2 1/cmdline\n"s, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_command_lines(c.output, c.cut), c.read) << c.what;
}

TEST(ProcessCommandLines, ReadForRepeatedNamesAndShownAfterTheProgram) {
  ProcessSnapshot snapshot;
  snapshot.entries = entries_of({{1, 0, {}}, {2, 0, {}}, {3, 0, {}}});
  snapshot.entries[0].name = snapshot.entries[2].name = "python3";
  snapshot.entries[1].name = "sshd";
  // The single sshd is left out, and the keys come in the order of the entries.
  EXPECT_EQ(repeated_name_keys(snapshot), (std::vector<ProcessKey>{{1, 0}, {3, 0}}));
  struct Case {
    const char* line;
    const char* shown;
  };
  // The first word is dropped only if something follows it. A line with nothing but spaces after
  // the program comes back unchanged, trailing spaces included.
  for (const Case& c : {Case{"python3 -m http.server", "-m http.server"}, Case{"-bash", "-bash"},
                        Case{"/usr/bin/node  ", "/usr/bin/node  "}})
    EXPECT_EQ(arguments_after_program(c.line), c.shown) << c.line;
}

TEST(ProcessModel, SortOrders) {
  // Equal memory throughout, so the CPU share alone decides; no share ranks below 0.0 and moves to
  // the front when ascending.
  const auto cpu = entries_of({{1, 10, 12.5f}, {2, 10, std::nullopt}, {3, 10, 0.0f}});
  EXPECT_EQ(sorted(cpu, {SortKey::Cpu, true}), (std::vector<std::uint32_t>{1, 3, 2}));
  EXPECT_EQ(sorted(cpu, {SortKey::Cpu, false}), (std::vector<std::uint32_t>{2, 3, 1}));
  // Three rows tie on memory. Pid 7 is set apart by its CPU share, which follows the sort's
  // direction, while 12 and 900 tie there too and stay in pid order both ways.
  const auto memory = entries_of({{900, 50, 1.0f}, {12, 50, 1.0f}, {7, 50, 3.0f}, {8, 99, std::nullopt}});
  EXPECT_EQ(sorted(memory, {SortKey::Memory, true}), (std::vector<std::uint32_t>{8, 7, 12, 900}));
  EXPECT_EQ(sorted(memory, {SortKey::Memory, false}), (std::vector<std::uint32_t>{12, 900, 7, 8}));

  ProcessSort sort;
  sort = choose_sort(sort, SortKey::Cpu);
  EXPECT_EQ(sort, (ProcessSort{SortKey::Cpu, true}));
  sort = choose_sort(sort, SortKey::Cpu);
  EXPECT_EQ(sort, (ProcessSort{SortKey::Cpu, false}));
  EXPECT_EQ(choose_sort(sort, SortKey::Memory), (ProcessSort{SortKey::Memory, true}));
}

TEST(ProcessModel, TheSearchMatchesNamesPidsAndUsersAcrossTheirSpaces) {
  ProcessSnapshot snapshot;
  snapshot.entries = entries_of({{22, 1, {}}, {1220, 2, {}}, {5, 3, {}}});
  // Texts are written out by hand, as visible_rows lower-cases the query and not the texts. The
  // last row, in capitals, is therefore reached here by the blank query.
  snapshot.search_texts = {"nginx 22 www-data", "sshd 1220 root", "ÉCOLE 5 root"};
  auto pids = [&](std::string_view q) {
    std::vector<std::uint32_t> out;
    for (auto i : visible_rows(snapshot, q, {SortKey::Memory, false})) out.push_back(snapshot.entries[i].pid);
    return out;
  };
  EXPECT_EQ(pids("  NGINX  "), (std::vector<std::uint32_t>{22}));
  // A plain substring match: 1220 holds "22" as well. Memory rising from 1 to 3 fixes the order of
  // the results.
  EXPECT_EQ(pids("22"), (std::vector<std::uint32_t>{22, 1220}));
  EXPECT_EQ(pids("   "), (std::vector<std::uint32_t>{22, 1220, 5}));
  // The match runs from the pid across the space into the user name.
  EXPECT_EQ(pids("1220 ro"), (std::vector<std::uint32_t>{1220}));
  EXPECT_TRUE(pids("zzz").empty());
}

TEST(ProcessModel, StartTimesInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  // localtime_r need not look at TZ again by itself, so each change is followed by tzset.
  tzset();
  EXPECT_EQ(format_start_time(0), "1970-01-01 00:00:00");
  // POSIX counts the offset westward, so -1 means one hour ahead of UTC.
  setenv("TZ", "<+01>-1", 1);
  tzset();
  EXPECT_EQ(format_start_time(0), "1970-01-01 01:00:00");
  // The year would not fit std::tm, so the conversion fails and the text is empty.
  EXPECT_EQ(format_start_time(std::numeric_limits<std::int64_t>::max()), "");
  // An unset TZ and an empty one mean different things, so the variable is removed again if it was
  // not there. The environment is shared with the other tests of the process.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(ProcessDetailsQuery, ParentsChildrenAndDescendants) {
  ProcessSnapshot snapshot;
  auto add = [&](std::uint32_t pid, std::uint32_t parent, std::string name) {
    ProcessEntry e;
    e.pid = pid;
    e.parent_pid = parent;
    e.name = std::move(name);
    snapshot.entries.push_back(e);
  };
  add(1, 0, "init");
  add(2, 1, "sshd");
  add(3, 2, "bash");
  add(4, 2, "bash");
  // Its parent, 812, is not in the snapshot, so no parent name can be given.
  add(5, 812, "orphan");
  add(6, 7, "loop-a");  // a loop the snapshot should not hold, counted once each
  add(7, 6, "loop-b");
  const auto init = process_details_of(snapshot, 1);
  ASSERT_TRUE(init);
  EXPECT_EQ(init->parent_name, std::nullopt);
  EXPECT_EQ(init->children, 1u);
  // Pid 2 is the one direct child; 3 and 4 below it bring the descendants to three.
  EXPECT_EQ(init->descendants, 3u);
  EXPECT_EQ(process_details_of(snapshot, 3)->parent_name, "sshd");
  EXPECT_EQ(process_details_of(snapshot, 5)->parent_name, std::nullopt);
  EXPECT_EQ(process_details_of(snapshot, 5)->descendants, 0u);
  // From 6 the walk reaches 7, whose child is 6 again. The starting pid is not counted, and the
  // walk has to end there instead of circling.
  EXPECT_EQ(process_details_of(snapshot, 6)->descendants, 1u);
  EXPECT_FALSE(process_details_of(snapshot, 99));
}

TEST(ProcessDetailsQuery, CommandLines) {
  using namespace std::string_literals;
  // NULs separate the arguments, and a run of them gives one space, so an empty argument
  // disappears. Spaces that belong to an argument stay, as in " a ", unless the whole line is
  // white space.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/usr/sbin/sshd\0-D\0"s, "/usr/sbin/sshd -D"},
      {"a\0\0b\0"s, "a b"},
      {"nginx: worker process\0\0\0"s, "nginx: worker process"},
      {"", std::nullopt},
      {" \t "s, std::nullopt},
      {" a ", " a "},
  };
  for (const auto& [out, line] : cases) EXPECT_EQ(join_command_line(out), line) << out;
  EXPECT_EQ(command_line_command(1234), "sh -c 'cat /proc/1234/cmdline'");
  // The form without start ticks. 2>&1 puts the message of kill in the same output, and $? is read
  // straight after kill, so the status is that of kill.
  EXPECT_EQ(end_process_command(1234, false), "sh -c 'kill -TERM 1234 2>&1; echo @@status $?'");
}

}  // namespace
}  // namespace korvane::processes
