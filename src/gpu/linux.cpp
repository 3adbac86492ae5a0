/*
 * Turns the probe's text into a GpuSnapshot in two stages: split_probe cuts the output into named
 * sections, then one reader after another fills the shared snapshot. The order matters: compute
 * apps find their GPU among the devices that the NVIDIA rows have already added, and NPU chips are
 * appended behind those, so the indexes that processes hold stay right. Owners are joined by pid
 * and the processes sorted once both tools have added theirs. Sections hold views into the
 * caller's text, while the snapshot gets its own strings. A value that does not read becomes an
 * empty optional and never stops the parse.
 */
#include "gpu/linux.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "base/unicode.h"
#include "gpu/probe_command.h"
#include "i18n/lookup.h"

namespace korvane::gpu {
namespace {

using base::split_unicode_white;
using base::trim_unicode_white;

struct Section {
  std::vector<std::string_view> lines;
  // Empty when no status line came or its number did not read; report_tool_failure then stays as
  // quiet as for 0.
  std::optional<std::int32_t> status;
};
using Sections = std::map<std::string, Section, std::less<>>;

// from_chars takes a minus but no plus, so one plus is removed by hand. The whole text must be a
// number in range: "3x" gives none.
std::optional<std::int32_t> read_i32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Digits only after an optional plus, so "-1", "1.5" and "++2" give none, and so does a number too
// large for T, such as 4294967296 for 32 bits.
template <typename T>
std::optional<T> read_whole(std::string_view text) {
  text = trim_unicode_white(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Fields like "[N/A]" fail here and become none. from_chars also reads "inf" and "nan", hence the
// finite check.
std::optional<float> read_measurement(std::string_view text) {
  text = trim_unicode_white(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  // A "-0" passes the check for negatives, because it equals 0; this drops its sign.
  return value == 0 ? 0.0F : value;
}

// The tools give MiB and the snapshot holds bytes: "0.5" becomes 524288.
std::optional<std::uint64_t> read_memory(std::string_view text) {
  const auto mib = read_measurement(text);
  if (!mib) return std::nullopt;
  const double bytes = std::trunc(double(*mib) * 1048576.0);
  // The bound is 2^64. Converting a double that large to 64 bits is undefined, so it is clamped
  // first.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(bytes);
}

// The bracket test covers the whole family of placeholders, "[N/A]" as well as "[Not Supported]".
std::optional<std::string> optional_field(std::string_view text) {
  text = trim_unicode_white(text);
  if (text.empty() || text.starts_with('[') || text == "N/A") return std::nullopt;
  return std::string(text);
}

// A line "@@name" opens a section and the lines after it belong to it until the next one; lines
// before the first are dropped. A name that comes twice goes on filling the same section.
Sections split_probe(std::string_view output) {
  Sections sections;
  // Stays valid while sections are added, because std::map does not move its entries.
  Section* current = nullptr;
  while (!output.empty()) {
    const auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.ends_with('\r') && end != std::string_view::npos) line.remove_suffix(1);
    // Must be tested before the plain "@@" case, which would otherwise open a section named
    // "status 0". A later status line replaces an earlier one, even when it does not read.
    if (line.starts_with("@@status ")) {
      if (current) current->status = read_i32(trim_unicode_white(line.substr(9)));
    } else if (line.starts_with("@@")) {
      current = &sections[std::string(trim_unicode_white(line.substr(2)))];
    } else if (current) {
      current->lines.push_back(line);
    }
  }
  return sections;
}

// Null means that the section never appeared, which differs from a section without lines:
// parse_gpu_probe decides by it whether a tool was there.
const Section* section(const Sections& sections, std::string_view name) {
  const auto found = sections.find(name);
  return found == sections.end() ? nullptr : &found->second;
}

// Falls back to the key itself when the current locale has no text for it. The language is settled
// at parse time.
std::string text_of(std::string_view key, const i18n::Args& args) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return i18n::fill_placeholders(hit ? hit->text : key, args);
}

// 124 is the exit status of the timeout command, and 137 is 128 + 9, a shell's way to report
// SIGKILL. An empty status equals neither.
bool is_time_out(std::optional<std::int32_t> status) {
  return status == 124 || status == 137;
}

// A time-out gives one text and drops the lines. For other failures the tool's own non-blank lines
// are the message, and the bare status is named only when there are none.
void report_tool_failure(std::string_view tool, std::optional<std::int32_t> status,
                         const std::vector<std::string_view>& lines, GpuSnapshot& snapshot) {
  if (!status || *status == 0) return;
  if (is_time_out(status)) {
    const auto seconds = std::to_string(kGpuToolTimeLimitSeconds);
    snapshot.failures.push_back(text_of("gpu.error.timed_out", {{"tool", tool}, {"seconds", seconds}}));
    return;
  }
  bool any = false;
  for (auto line : lines) {
    line = trim_unicode_white(line);
    if (line.empty()) continue;
    snapshot.failures.emplace_back(line);
    any = true;
  }
  if (!any) {
    const auto number = std::to_string(*status);
    snapshot.failures.push_back(text_of("gpu.error.status", {{"tool", tool}, {"status", number}}));
  }
}

// Empty fields are kept, so n separators always give n + 1 fields and a field's position can be
// relied on.
std::vector<std::string_view> split_trimmed(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto at = line.find(separator);
    fields.push_back(trim_unicode_white(line.substr(0, at)));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// A count that does not read, such as "[N/A]", is Unknown and not Ok.
DeviceHealth ecc_health(std::string_view field) {
  const auto count = read_whole<std::uint64_t>(field);
  if (!count) return health::Unknown{};
  if (*count == 0) return health::Ok{};
  return health::UncorrectableEcc{*count};
}

// Fields are taken by position, so the numbers here must follow the order of the probe's query. A
// line without 14 fields or a whole-number index is taken for a message and kept for the failure
// report.
void read_nvidia(const Section& nvidia, GpuSnapshot& snapshot) {
  std::vector<std::string_view> leftover;
  for (const auto line : nvidia.lines) {
    const auto f = split_trimmed(line, ',');
    if (f.size() != 14 || !read_whole<std::uint32_t>(f[0])) {
      leftover.push_back(line);
      continue;
    }
    GpuDevice device;
    device.label = "GPU " + std::string(f[0]);
    device.uuid = optional_field(f[1]);
    device.bus_id = optional_field(f[3]);
    device.pstate = optional_field(f[5]);
    // The first of UUID, bus id and label that is there, so the label has to be set before this
    // line. A row with both others unavailable gets "GPU 0".
    device.id = device.uuid ? *device.uuid : device.bus_id ? *device.bus_id : device.label;
    device.name = std::string(f[2]);
    device.utilization = read_measurement(f[6]);
    device.memory_used = read_memory(f[7]);
    device.memory_total = read_memory(f[8]);
    device.temperature = read_measurement(f[9]);
    device.power_draw = read_measurement(f[10]);
    device.power_limit = read_measurement(f[11]);
    device.fan_speed = read_measurement(f[12]);
    device.health = ecc_health(f[13]);
    device.kind = DeviceKind::Nvidia;
    // Only the first driver version found is kept; rows after it do not add theirs.
    if (snapshot.versions.empty())
      if (auto driver = optional_field(f[4])) snapshot.versions.push_back(std::move(*driver));
    snapshot.devices.push_back(std::move(device));
  }
  report_tool_failure("nvidia-smi", nvidia.status, leftover, snapshot);
}

// Cuts at the first three commas only, since a process name may hold commas itself: "GPU-5f1c,
// 4200, 2048, ./train, big" gives the name "./train, big".
void read_nvidia_apps(const Section& apps, GpuSnapshot& snapshot) {
  std::vector<std::string_view> leftover;
  for (const auto line : apps.lines) {
    std::string_view parts[4];
    std::string_view rest = line;
    bool whole_line = true;
    for (int i = 0; i < 3; ++i) {
      const auto comma = rest.find(',');
      if (comma == std::string_view::npos) {
        whole_line = false;
        break;
      }
      parts[i] = trim_unicode_white(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    const auto pid = whole_line ? read_whole<std::uint32_t>(parts[1]) : std::nullopt;
    if (!pid) {
      leftover.push_back(line);
      continue;
    }
    GpuProcess process;
    process.pid = *pid;
    process.name = std::string(trim_unicode_white(rest));
    process.used_memory = read_memory(parts[2]);
    // The device is stored as an index, so the devices must not be reordered afterwards. Without a
    // matching UUID the process is kept with no device.
    for (std::size_t i = 0; i < snapshot.devices.size(); ++i)
      if (snapshot.devices[i].uuid == parts[0]) {
        process.device = i;
        break;
      }
    snapshot.processes.push_back(std::move(process));
  }
  report_tool_failure("nvidia-smi", apps.status, leftover, snapshot);
}

struct Chip {
  std::uint32_t id = 0;
  std::string bus_id;
  std::optional<float> utilization;
  // Used, then total, in bytes; either both are known or neither.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> memory;
};
// Power, temperature and health are read once per card; read_npu copies them to each of its chips.
struct Npu {
  std::uint32_t id = 0;
  std::string name, health;
  std::optional<float> power, temperature;
  std::vector<Chip> chips;
};
// Names its chip by the two ids of the table; read_npu turns them into a device index when all
// rows are read.
struct NpuProcess {
  std::uint32_t npu = 0, chip = 0, pid = 0;
  std::string name;
  std::optional<std::uint64_t> memory;
};

std::string join_words(const std::vector<std::string_view>& words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!joined.empty()) joined += ' ';
    joined += words[i];
  }
  return joined;
}

// The numbers are the utilization and then up to two pairs of used and total. The second pair is
// preferred: 12, 0, 0, 3155, 65536 gives 3155 of 65536 MiB. The first is used when the second is
// missing, does not read or has a total of 0.
std::optional<std::pair<std::uint64_t, std::uint64_t>> chip_memory(const std::vector<std::string_view>& numbers) {
  auto pair_at = [&](std::size_t used, std::size_t total) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    const auto u = read_memory(numbers[used]);
    const auto t = read_memory(numbers[total]);
    if (!u || !t || *t == 0) return std::nullopt;
    return std::pair{*u, *t};
  };
  if (numbers.size() >= 5)
    if (auto second = pair_at(3, 4)) return second;
  if (numbers.size() >= 3) return pair_at(1, 2);
  return std::nullopt;
}

// Splits at white space and then at slashes, so "10/20" and "10 / 20" give the same two numbers; a
// slash standing alone leaves only empty pieces, which are dropped.
std::vector<std::string_view> chip_numbers(std::string_view cell) {
  std::vector<std::string_view> numbers;
  for (const auto word : split_unicode_white(cell))
    for (const auto piece : split_trimmed(word, '/'))
      if (!piece.empty()) numbers.push_back(piece);
  return numbers;
}

// Tells the rows apart by shape: four cells are a process, three are a chip when the second holds
// a colon, as a bus id does, and a card otherwise. Headings and notes drop out because their first
// word is no number.
void read_npu_row(const std::vector<std::string_view>& cells, std::vector<Npu>& npus,
                  std::vector<NpuProcess>& processes) {
  const auto words = split_unicode_white(cells[0]);
  const auto first = words.empty() ? std::nullopt : read_whole<std::uint32_t>(words[0]);
  if (!first) return;
  if (cells.size() == 3 && cells[1].find(':') == std::string_view::npos) {
    Npu npu;
    npu.id = *first;
    npu.name = join_words(words, 1);
    npu.health = std::string(cells[1]);
    const auto figures = split_unicode_white(cells[2]);
    if (!figures.empty()) npu.power = read_measurement(figures[0]);
    if (figures.size() > 1) npu.temperature = read_measurement(figures[1]);
    npus.push_back(std::move(npu));
  } else if (cells.size() == 3) {
    // A chip belongs to the card row last read above it; with none there, it has no name or health
    // to take over.
    if (npus.empty()) return;
    Chip chip;
    chip.id = *first;
    chip.bus_id = std::string(cells[1]);
    const auto numbers = chip_numbers(cells[2]);
    if (!numbers.empty()) chip.utilization = read_measurement(numbers[0]);
    chip.memory = chip_memory(numbers);
    npus.back().chips.push_back(std::move(chip));
  } else if (cells.size() == 4) {
    const auto chip = words.size() > 1 ? read_whole<std::uint32_t>(words[1]) : std::nullopt;
    const auto pid = read_whole<std::uint32_t>(cells[1]);
    if (!chip || !pid) return;
    processes.push_back({*first, *chip, *pid, std::string(cells[2]), read_memory(cells[3])});
  }
}

bool is_ok_health(std::string_view text) {
  return text.size() == 2 && (text[0] == 'O' || text[0] == 'o') && (text[1] == 'K' || text[1] == 'k');
}

// The standard library has no hash for pairs. Both ids fit side by side into 64 bits: {3, 1}
// becomes 3 * 2^32 + 1.
struct PairHash {
  std::size_t operator()(std::pair<std::uint32_t, std::uint32_t> key) const {
    return std::hash<std::uint64_t>()((std::uint64_t(key.first) << 32) | key.second);
  }
};

// Collects all rows before making devices, since a label depends on how many chips the card has
// and a process needs the index of its chip.
void read_npu(const Section& npu_section, GpuSnapshot& snapshot) {
  std::vector<Npu> npus;
  std::vector<NpuProcess> rows;
  std::vector<std::string_view> other;
  for (const auto raw : npu_section.lines) {
    const auto line = trim_unicode_white(raw);
    if (line.empty() || line.starts_with('+')) continue;
    // The length check matters for a lone "|", which both starts and ends with the bar and would
    // make size() - 2 wrap around.
    if (line.size() < 2 || !line.starts_with('|') || !line.ends_with('|')) {
      other.push_back(line);
      continue;
    }
    const auto inner = line.substr(1, line.size() - 2);
    if (const auto at = inner.find("Version:"); at != std::string_view::npos) {
      const auto words = split_unicode_white(inner.substr(at + 8));
      if (!words.empty()) snapshot.versions.emplace_back(words[0]);
      continue;
    }
    read_npu_row(split_trimmed(inner, '|'), npus, rows);
  }
  const std::size_t devices_before = snapshot.devices.size();
  std::unordered_map<std::pair<std::uint32_t, std::uint32_t>, std::size_t, PairHash> index;
  // A card without chip rows gives no device.
  for (const auto& npu : npus)
    for (const auto& chip : npu.chips) {
      GpuDevice device;
      device.label = "NPU " + std::to_string(npu.id);
      // The chip number appears only where it is needed: "NPU 3.1" on a card with two chips, "NPU
      // 0" on a card with one.
      if (npu.chips.size() >= 2) device.label += "." + std::to_string(chip.id);
      device.id = chip.bus_id;
      device.bus_id = chip.bus_id;
      device.name = npu.name;
      device.health = is_ok_health(npu.health) ? DeviceHealth(health::Ok{}) : health::Status{npu.health};
      device.utilization = chip.utilization;
      device.temperature = npu.temperature;
      device.power_draw = npu.power;
      if (chip.memory) {
        device.memory_used = chip.memory->first;
        device.memory_total = chip.memory->second;
      }
      device.kind = DeviceKind::Npu;
      // Taken before the push, when the size is the index that this device will get.
      index[{npu.id, chip.id}] = snapshot.devices.size();
      snapshot.devices.push_back(std::move(device));
    }
  for (auto& row : rows) {
    GpuProcess process;
    process.pid = row.pid;
    process.name = std::move(row.name);
    process.used_memory = row.memory;
    if (const auto found = index.find({row.npu, row.chip}); found != index.end()) process.device = found->second;
    snapshot.processes.push_back(std::move(process));
  }
  // When the tool reports no error yet no device was found, its stray lines are the only
  // explanation and are shown. With devices found and status 0 they are dropped.
  if (snapshot.devices.size() > devices_before || (npu_section.status && *npu_section.status != 0))
    report_tool_failure("npu-smi", npu_section.status, other, snapshot);
  else
    for (const auto line : other) snapshot.failures.emplace_back(line);
}

std::optional<std::chrono::nanoseconds> read_uptime(const Section* uptime) {
  if (!uptime || uptime->lines.empty()) return std::nullopt;
  const auto text = trim_unicode_white(uptime->lines.front());
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0 ||
      seconds >= 18446744073709551616.0)
    return std::nullopt;
  // A nanosecond count of 64 bits holds some 292 years.
  const double nanos = std::trunc(seconds * 1e9);
  // The largest 64-bit count rounds up to 2^63 as a double, so equality must be refused too or the
  // cast would overflow.
  if (nanos >= double(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return std::chrono::nanoseconds(std::int64_t(nanos));
}

// Each line holds pid, user and command. Only the command may contain spaces, so it is the trimmed
// rest of the line.
void read_owners(const Section* ps, GpuSnapshot& snapshot) {
  if (!ps) return;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::string>> owners;
  auto is_white = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  for (std::string_view line : ps->lines) {
    auto skip = [&] {
      while (!line.empty() && is_white(line.front())) line.remove_prefix(1);
    };
    auto word = [&]() -> std::optional<std::string_view> {
      std::size_t n = 0;
      while (n < line.size() && !is_white(line[n])) ++n;
      // A word that runs to the end of the line does not count, so a line with pid and user but no
      // command is skipped and its process stays without owner.
      if (n == line.size()) return std::nullopt;
      const auto taken = line.substr(0, n);
      line.remove_prefix(n);
      return taken;
    };
    skip();
    const auto pid_text = word();
    if (!pid_text) continue;
    skip();
    const auto user = word();
    if (!user) continue;
    const auto pid = read_whole<std::uint32_t>(*pid_text);
    if (!pid) continue;
    owners[*pid] = {std::string(*user), std::string(trim_unicode_white(line))};
  }
  for (auto& process : snapshot.processes)
    if (const auto found = owners.find(process.pid); found != owners.end()) {
      process.user = found->second.first;
      process.command = found->second.second;
    }
}

// Processes with a device come first, by index, then by falling memory with unknown amounts last,
// then by pid. The has_value checks must precede the comparisons: after them both values are set
// or both are empty, and two empty ones are equal, so no empty optional is dereferenced.
void order_processes(std::vector<GpuProcess>& processes) {
  std::stable_sort(processes.begin(), processes.end(), [](const GpuProcess& a, const GpuProcess& b) {
    if (a.device.has_value() != b.device.has_value()) return a.device.has_value();
    if (a.device != b.device) return *a.device < *b.device;
    if (a.used_memory.has_value() != b.used_memory.has_value()) return a.used_memory.has_value();
    if (a.used_memory != b.used_memory) return *a.used_memory > *b.used_memory;
    return a.pid < b.pid;
  });
}

}  // namespace

std::optional<GpuSnapshot> parse_gpu_probe(std::string_view output) {
  const auto sections = split_probe(output);
  const auto* nvidia = section(sections, "nvidia");
  const auto* npu = section(sections, "npu");
  // Uptime or ps alone is not enough, but a tool's section without any lines still gives a
  // snapshot.
  if (!nvidia && !npu) return std::nullopt;
  GpuSnapshot snapshot;
  if (nvidia) {
    read_nvidia(*nvidia, snapshot);
    if (const auto* apps = section(sections, "nvidia-apps")) read_nvidia_apps(*apps, snapshot);
  }
  if (npu) read_npu(*npu, snapshot);
  // Looks at the sections of every command, not only at those whose failures are reported.
  snapshot.timed_out =
      std::any_of(sections.begin(), sections.end(), [](const auto& entry) { return is_time_out(entry.second.status); });
  snapshot.uptime = read_uptime(section(sections, "uptime"));
  read_owners(section(sections, "ps"), snapshot);
  order_processes(snapshot.processes);
  return snapshot;
}

}  // namespace korvane::gpu
