/*
 * Turns a host's text reply into a snapshot of processes, files it in a terminal's state, and
 * filters and orders its rows. read_processes parses the reply and passes the probe to read_probe,
 * which measures CPU use against the previous reading's baseline and returns a new one;
 * file_processes moves both into the state. The next reading has to be given that stored baseline,
 * or it has no CPU figures. Filtering and sorting yield indices into the snapshot, so they hold
 * good for that snapshot alone.
 */
#include "processes/model.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "base/unicode.h"

namespace korvane::processes {
namespace {

using namespace std::chrono_literals;

// Casting NaN or a double outside the 64-bit range to an integer is undefined, so these are
// settled first: NaN gives 0, the others stop at the nearer limit.
std::int64_t round_seconds(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  // As a double this literal is 2^63, one above the largest int64, hence `>=` and not `>`.
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// Moves the strings out of `stat`, whose numbers stay readable. An `interval` of 0 or a null
// `before` leaves cpu_percent unset.
ProcessEntry entry_of(ProcessStat& stat, const ProcessProbe& probe, double clk, double boot, double interval,
                      const CpuBaseline* before) {
  ProcessEntry e;
  e.pid = stat.pid;
  e.parent_pid = stat.parent_pid;
  e.name = std::move(stat.name);
  e.user = std::move(stat.user);
  e.state = stat.state;
  e.state_code = std::move(stat.state_code);
  e.terminal = std::move(stat.terminal);
  e.priority = stat.priority;
  e.nice = stat.nice;
  e.threads = stat.threads;
  e.virtual_memory = stat.virtual_memory;
  e.memory = stat.memory;
  e.start_ticks = stat.start_ticks;
  // The key includes the start ticks, so a reused pid finds no old count. The `<=` keeps the
  // unsigned subtraction from wrapping when a counter went down. At 100 ticks per second, going
  // from 1000 to 1100 ticks over 2 s gives 100 / 100 / 2 * 100 = 50 percent; an unmoved counter
  // gives 0, which differs from no figure.
  if (interval > 0 && before) {
    const auto was = before->find({stat.pid, stat.start_ticks});
    if (was != before->end() && was->second <= stat.cpu_ticks)
      e.cpu_percent = static_cast<float>(double(stat.cpu_ticks - was->second) / clk / interval * 100.0);
  }
  e.cpu_time = std::chrono::duration<double>(double(stat.cpu_ticks) / clk);
  e.elapsed = std::chrono::duration<double>(std::max(probe.uptime - double(stat.start_ticks) / clk, 0.0));
  e.memory_percent = probe.memory_total ? static_cast<float>(double(e.memory) / double(probe.memory_total) * 100.0) : 0;
  e.started = round_seconds(double(stat.start_ticks) / clk + boot);
  return e;
}

// Has to lower-case as visible_rows does its query, or matches are lost. Pure ASCII is folded in
// place; the first byte beyond it sends the whole text through unicode_lower.
std::string search_text(const ProcessEntry& e) {
  std::string text = e.name + " " + std::to_string(e.pid) + " " + e.user.value_or("");
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return base::unicode_lower(text);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

ProcessReading read_probe(ProcessProbe probe, const ProcessBaseline& before, std::uint64_t generation,
                          std::int64_t now) {
  // A new connection counts CPU time afresh.
  const CpuBaseline* ticks = before.connection_generation == generation ? before.cpu_ticks.get() : nullptr;
  // Boot time in Unix seconds; entry_of adds a process's start offset to it.
  const double boot = double(now) - probe.uptime;
  // A clock rate of 0 would divide by zero in entry_of.
  const double clk = double(std::max<std::uint64_t>(probe.clock_ticks, 1));
  // An uptime that did not grow, as after a reboot, leaves no interval to divide by.
  const bool possible = ticks && !ticks->empty() && probe.uptime - before.uptime > 0;
  const double interval = possible ? probe.uptime - before.uptime : 0;

  auto baseline = std::make_shared<CpuBaseline>();
  auto snapshot = std::make_shared<ProcessSnapshot>();
  snapshot->entries.reserve(probe.stats.size());
  snapshot->search_texts.reserve(probe.stats.size());
  bool any_cpu = false;
  for (auto& stat : probe.stats) {
    // Fills a new map while `ticks` still points to the old one, so this reading is not measured
    // against itself.
    baseline->insert_or_assign({stat.pid, stat.start_ticks}, stat.cpu_ticks);
    snapshot->entries.push_back(entry_of(stat, probe, clk, boot, interval, ticks));
    any_cpu = any_cpu || snapshot->entries.back().cpu_percent.has_value();
    snapshot->search_texts.push_back(search_text(snapshot->entries.back()));
  }
  snapshot->truncated = probe.truncated;
  // One figure is enough for the long wait, even a 0.
  return {std::move(snapshot), {generation, std::move(baseline), probe.uptime}, any_cpu ? 15s : 2s};
}

}  // namespace

std::variant<ProcessReading, ProcessesUnsupported> read_processes(const terminal::ExecOutput& output,
                                                                  const ProcessBaseline& before,
                                                                  std::uint64_t generation, std::int64_t now) {
  // Most hosts answer in ASCII, which needs no decoding.
  const bool ascii = std::all_of(output.bytes.begin(), output.bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  auto parsed = ascii ? parse_process_probe(output.bytes, output.cut)
                      : parse_process_probe(base::utf8_lossy(output.bytes), output.cut);
  if (auto* unsupported = std::get_if<ProcessesUnsupported>(&parsed)) return std::move(*unsupported);
  return read_probe(std::move(std::get<ProcessProbe>(parsed)), before, generation, now);
}

// The three failure paths leave snapshot and baseline alone: the list stays up, and the next good
// reading on the same connection is measured over the longer gap.
std::chrono::seconds file_processes(ProcessTerminalState& state, ParsedProcesses parsed) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    state.notice = process_notice::NotConnected{};
    return 2s;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    state.notice = process_notice::Failed{std::move(error->text)};
    return 15s;
  }
  auto& read = std::get<0>(parsed);
  if (auto* unsupported = std::get_if<ProcessesUnsupported>(&read)) {
    state.notice = process_notice::Unsupported{std::move(unsupported->system)};
    return 15s;
  }
  auto& reading = std::get<ProcessReading>(read);
  state.baseline = std::move(reading.baseline);
  state.snapshot = std::move(reading.snapshot);
  state.notice.reset();
  return reading.next;
}

ProcessSort choose_sort(ProcessSort sort, SortKey key) {
  if (sort.key == key) return {key, !sort.descending};
  return {key, true};
}

// A strict order, as std::stable_sort requires: sort key, then the other figure, then pid.
// strong_order ranks even unusual floats consistently.
bool compare_process_entries(const ProcessSort& sort, const std::vector<ProcessEntry>& entries, std::size_t i,
                             std::size_t j) {
  const ProcessEntry& a = entries[i];
  const ProcessEntry& b = entries[j];
  // No figure counts as -1, below a real 0.
  const auto cpu = [](const ProcessEntry& e) { return e.cpu_percent.value_or(-1.0f); };
  const auto by_cpu = std::strong_order(cpu(a), cpu(b));
  const auto by_memory = a.memory <=> b.memory;
  auto order = sort.key == SortKey::Memory ? (by_memory != 0 ? by_memory : by_cpu) : (by_cpu != 0 ? by_cpu : by_memory);
  if (order != 0) return sort.descending ? order > 0 : order < 0;
  // Lower pid first in both directions, so ties do not swap when the sort is flipped.
  return a.pid < b.pid;
}

std::vector<std::size_t> visible_rows(const ProcessSnapshot& snapshot, std::string_view query,
                                      const ProcessSort& sort) {
  // A query of white space alone becomes empty and matches all rows.
  const std::string needle = base::unicode_lower(base::trim_unicode_white(query));
  std::vector<std::size_t> rows;
  rows.reserve(snapshot.entries.size());
  for (std::size_t i = 0; i < snapshot.search_texts.size(); ++i)
    if (needle.empty() || snapshot.search_texts[i].find(needle) != std::string::npos) rows.push_back(i);
  if (rows.size() > 1)
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t i, std::size_t j) {
      return compare_process_entries(sort, snapshot.entries, i, j);
    });
  return rows;
}

// With `shown` 20, 10 and `rows` 10, 30, 20, the places are 1, 2, 0 and the result is 20, 10, 30.
std::vector<std::size_t> keep_shown_order(const std::vector<ProcessKey>& shown, const ProcessSnapshot& snapshot,
                                          std::vector<std::size_t> rows) {
  std::map<ProcessKey, std::size_t> place;
  for (std::size_t i = 0; i < shown.size(); ++i) place.emplace(shown[i], i);
  const auto place_of = [&](std::size_t row) {
    const ProcessEntry& e = snapshot.entries[row];
    const auto found = place.find({e.pid, e.start_ticks});
    // One past the last shown place; the stable sort then leaves newcomers in the order of `rows`.
    return found == place.end() ? shown.size() : found->second;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return place_of(a) < place_of(b); });
  return rows;
}

std::string format_start_time(std::int64_t started) {
  // time_t may be narrower than 64 bits, so the range is checked before the cast.
  if (started < std::numeric_limits<std::time_t>::min() || started > std::numeric_limits<std::time_t>::max()) return {};
  const std::time_t t = static_cast<std::time_t>(started);
  std::tm local{};
  // Fails when the year does not fit std::tm.
  if (!localtime_r(&t, &local)) return {};
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf, n);
}

}  // namespace korvane::processes
