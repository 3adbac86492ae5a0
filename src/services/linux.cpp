/*
 * Builds the shell lines that list, inspect and control systemd services on a host, and reads back
 * what those lines print. Output is cut into lines, then into key and value records, and from
 * these come the unit list or one unit's status. The @@ marks that the scripts print are what the
 * parsers look for, so both sides must change together. A unit name passed in reaches a command
 * only after is_valid_unit_name, because it ends up inside quoted shell text. The label functions
 * translate systemd's words for display.
 */
#include "services/linux.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/unicode.h"
#include "terminal/remote_exec.h"
#include "terminal/translate.h"
#include "tool_panel/script_format.h"

namespace korvane::services {
namespace {

using terminal::tr;

std::optional<std::string_view> value_of(const ShowRecord& record, std::string_view key) {
  const auto found = record.find(key);
  if (found == record.end()) return std::nullopt;
  return found->second;
}

std::string_view value_or_empty(const ShowRecord& record, std::string_view key) {
  return value_of(record, key).value_or(std::string_view{});
}

// systemctl prints "[not set]" for a number it does not have.
bool unset(std::string_view value) {
  return value.empty() || value == "[not set]";
}

std::string text_property(const ShowRecord& record, std::string_view key) {
  const auto value = value_or_empty(record, key);
  return unset(value) ? std::string() : std::string(value);
}

std::optional<std::string> optional_text_property(const ShowRecord& record, std::string_view key) {
  const auto value = value_or_empty(record, key);
  if (unset(value)) return std::nullopt;
  return std::string(value);
}

// Accepts the text only if all of it is one number in range: "12" gives 12, while "12a", " 12" and
// a number too large for T give nothing.
template <class T>
std::optional<T> parse_whole(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The characters let through include no quote, dollar sign, space or slash, so a name cannot end
// the quotes that the command builders put around it. Plain ranges are used, so the locale has no
// say.
bool unit_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c == ':' || c == '_' || c == '.' || c == '@' || c == '-' || c == '\\';
}

// Runs `call` directly for root, through "sudo -n" (never prompting) for anyone else.
std::string as_root(std::string_view call) {
  // `call` appears twice, and the caller puts the result inside single quotes, so it must hold
  // none itself.
  std::string s = "if test \"$(id -u)\" = 0; then ";
  s += call;
  s += "; else sudo -n ";
  s += call;
  s += "; fi";
  return s;
}

std::string_view last_line(std::string_view text) {
  const auto lines = output_lines(text);
  return lines.empty() ? std::string_view{} : lines.back();
}

std::optional<std::string> first_two_words(std::optional<std::string> line) {
  if (!line) return std::nullopt;
  const auto words = base::split_unicode_white(*line);
  if (words.empty()) return std::nullopt;
  std::string out(words[0]);
  if (words.size() > 1) {
    out += ' ';
    out += words[1];
  }
  return out;
}

}  // namespace

// {"Id", "LoadState"} gives "-p Id -p LoadState".
std::string property_args(std::span<const std::string_view> names) {
  std::string out;
  for (const auto name : names) {
    if (!out.empty()) out += ' ';
    out += "-p ";
    out += name;
  }
  return out;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line.
std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return lines;
}

// Splits the output of systemctl show, in which an empty line parts one unit from the next. It
// starts with one open record so that back() is valid from the first line; the empty ones left by
// repeated blank lines are erased at the end.
std::vector<ShowRecord> split_show_records(std::span<const std::string_view> lines) {
  std::vector<ShowRecord> records(1);
  for (const auto line : lines) {
    const auto equals = line.find('=');
    if (equals != std::string_view::npos) {
      // Only the first '=' divides, so "A=b=c" gives key A with value "b=c"; a repeated key keeps
      // its last value.
      records.back().insert_or_assign(base::trim_unicode_white(line.substr(0, equals)),
                                      base::trim_unicode_white(line.substr(equals + 1)));
    } else if (base::trim_unicode_white(line).empty()) {
      records.emplace_back();
    }
    // Any other line (a warning systemctl printed) is neither a key nor a record's end.
  }
  std::erase_if(records, [](const ShowRecord& r) { return r.empty(); });
  return records;
}

UnitActiveState parse_active_state(std::string_view text) {
  if (text == "active") return UnitActiveState::Active;
  if (text == "reloading") return UnitActiveState::Reloading;
  if (text == "inactive") return UnitActiveState::Inactive;
  if (text == "failed") return UnitActiveState::Failed;
  if (text == "activating") return UnitActiveState::Activating;
  if (text == "deactivating") return UnitActiveState::Deactivating;
  return UnitActiveState::Other;
}

std::string active_state_label(UnitActiveState state) {
  switch (state) {
    case UnitActiveState::Active: return tr("services.active.active");
    case UnitActiveState::Reloading: return tr("services.active.reloading");
    case UnitActiveState::Failed: return tr("services.active.failed");
    case UnitActiveState::Activating: return tr("services.active.activating");
    case UnitActiveState::Deactivating: return tr("services.active.deactivating");
    case UnitActiveState::Inactive:
    case UnitActiveState::Other: break;
  }
  return tr("services.active.inactive");
}

bool is_running(UnitActiveState state) {
  return state == UnitActiveState::Active || state == UnitActiveState::Reloading ||
         state == UnitActiveState::Activating || state == UnitActiveState::Deactivating;
}

std::vector<ServiceUnit> unit_records(std::vector<ShowRecord>&& records) {
  std::vector<ServiceUnit> units;
  for (auto& record : records) {
    const ShowRecord taken = std::move(record);
    record = {};
    const auto id = value_or_empty(taken, "Id");
    if (id.size() < 8 || !id.ends_with(".service")) continue;
    // A unit whose file was not found is left out unless it is marked failed.
    if (value_of(taken, "LoadState") == "not-found" && value_of(taken, "ActiveState") != "failed") continue;
    units.push_back(ServiceUnit{
        .id = std::string(id),
        .description = std::string(value_or_empty(taken, "Description")),
        .unit_file_state = std::string(value_or_empty(taken, "UnitFileState")),
        .custom = value_or_empty(taken, "FragmentPath").starts_with("/etc/systemd/system/"),
        .active = parse_active_state(value_or_empty(taken, "ActiveState")),
    });
  }
  records.clear();
  return units;
}

void sort_units(std::vector<ServiceUnit>& units) {
  // unique() removes only neighbours, so the sort has to come first; being stable, it lets the
  // earliest of several records with one id win.
  std::ranges::stable_sort(units, {}, &ServiceUnit::id);
  const auto repeated = std::ranges::unique(units, {}, &ServiceUnit::id);
  units.erase(repeated.begin(), repeated.end());
}

// systemd uses the largest 64-bit value for a number it does not have, so 18446744073709551615
// reads as absent, like text that is not a number.
std::optional<std::uint64_t> read_u64_property(const ShowRecord& record, std::string_view key) {
  auto value = value_or_empty(record, key);
  if (unset(value)) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  const auto number = parse_whole<std::uint64_t>(value);
  if (!number || *number == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return number;
}

std::optional<std::int64_t> read_i64_property(const ShowRecord& record, std::string_view key) {
  auto value = value_or_empty(record, key);
  if (unset(value)) return std::nullopt;
  if (value.starts_with('+')) {
    value.remove_prefix(1);
    // Without this check "+-5" would be read as -5 once the plus is off.
    if (value.starts_with('-')) return std::nullopt;
  }
  return parse_whole<std::int64_t>(value);
}

ServiceStatus read_service_status(const ShowRecord& record) {
  ServiceStatus s;
  s.description = text_property(record, "Description");
  s.load_state = text_property(record, "LoadState");
  s.active_state = text_property(record, "ActiveState");
  s.sub_state = text_property(record, "SubState");
  s.unit_file_state = text_property(record, "UnitFileState");
  s.fragment_path = optional_text_property(record, "FragmentPath");
  // MainPID is 0 when the unit has no main process, so the field is left empty and shows as a
  // dash.
  if (const auto pid = read_u64_property(record, "MainPID"); pid && static_cast<std::uint32_t>(*pid) != 0)
    s.main_pid = static_cast<std::uint32_t>(*pid);
  s.memory_current = read_u64_property(record, "MemoryCurrent");
  s.tasks_current = read_u64_property(record, "TasksCurrent");
  s.n_restarts = read_u64_property(record, "NRestarts");
  s.exec_main_status = read_i64_property(record, "ExecMainStatus");
  s.active_enter_timestamp = optional_text_property(record, "ActiveEnterTimestamp");
  s.inactive_enter_timestamp = optional_text_property(record, "InactiveEnterTimestamp");
  return s;
}

std::optional<ServiceStatus> parse_service_status(std::string_view output) {
  const auto lines = output_lines(output);
  const auto records = split_show_records(lines);
  if (records.empty()) return std::nullopt;
  return read_service_status(records.front());
}

// The linked and masked runtime variants share the label of the lasting state, while
// enabled-runtime has its own. An unknown or empty word gives nothing, where load_state_label and
// sub_state_label return the word itself.
std::optional<std::string> unit_file_state_label(std::string_view state) {
  if (state == "enabled") return tr("services.file.enabled");
  if (state == "enabled-runtime") return tr("services.file.enabled_runtime");
  if (state == "linked" || state == "linked-runtime") return tr("services.file.linked");
  if (state == "masked" || state == "masked-runtime") return tr("services.file.masked");
  if (state == "static") return tr("services.file.static");
  if (state == "disabled") return tr("services.file.disabled");
  if (state == "indirect") return tr("services.file.indirect");
  if (state == "generated") return tr("services.file.generated");
  if (state == "transient") return tr("services.file.transient");
  if (state == "alias") return tr("services.file.alias");
  if (state == "bad") return tr("services.file.bad");
  return std::nullopt;
}

std::string load_state_label(std::string_view state) {
  if (state == "loaded") return tr("services.load.loaded");
  if (state == "not-found") return tr("services.load.not_found");
  if (state == "bad-setting") return tr("services.load.bad_setting");
  if (state == "error") return tr("services.load.error");
  if (state == "masked") return tr("services.load.masked");
  return std::string(state);
}

std::string sub_state_label(std::string_view state) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"dead", "services.sub.dead"},
      {"running", "services.sub.running"},
      {"waiting", "services.sub.waiting"},
      {"exited", "services.sub.exited"},
      {"failed", "services.sub.failed"},
      {"reload", "services.sub.reload"},
      {"listening", "services.sub.listening"},
      {"condition", "services.sub.condition"},
      {"auto-restart", "services.sub.auto_restart"},
  };
  for (const auto& [word, key] : kWords)
    if (state == word) return tr(key);
  // Whole words are tried first; then the prefix groups the steps of one phase, so "start-pre" and
  // "start-post" both read as starting, and "final-sigterm" as stopping.
  if (state.starts_with("start")) return tr("services.sub.starting");
  if (state.starts_with("stop") || state.starts_with("final")) return tr("services.sub.stopping");
  return std::string(state);
}

std::string_view service_command_verb(ServiceCommand command) {
  // Indexed by the enum's value, so the order must follow ServiceCommand, here and in
  // service_command_label.
  static constexpr std::string_view kVerbs[] = {"start", "stop", "restart", "enable", "disable"};
  return kVerbs[static_cast<std::size_t>(command)];
}

std::string service_command_label(ServiceCommand command) {
  static constexpr std::string_view kKeys[] = {"services.command.start", "services.command.stop",
                                               "services.command.restart", "services.command.enable",
                                               "services.command.disable"};
  return tr(kKeys[static_cast<std::size_t>(command)]);
}

bool is_valid_unit_name(std::string_view name) {
  if (name.size() < 8 || !name.ends_with(".service")) return false;
  if (!std::ranges::all_of(name, unit_name_char)) return false;
  // The name stands in double quotes within the shell line, where two backslashes in a row would
  // shrink to one and name another unit; a single one, as in "a\x2db.service", comes through
  // unchanged.
  return name.find("\\\\") == std::string_view::npos;
}

std::optional<std::string> service_command_line(std::string_view name, ServiceCommand command) {
  if (!is_valid_unit_name(name)) return std::nullopt;
  std::string call = "systemctl ";
  call += service_command_verb(command);
  // After `--` a name that begins with a dash is not taken for an option.
  call += " -- \"";
  call += name;
  call += '"';
  // The C locale, so that the needs-root words of service_command_error are English.
  return "sh -c 'export LC_ALL=C; " + as_root(call) + " 2>&1; echo @@status $?'";
}

std::optional<std::string> status_command(std::string_view name) {
  if (!is_valid_unit_name(name)) return std::nullopt;
  return "sh -c 'export LC_ALL=C; systemctl show " + property_args(kStatusProperties) + " -- \"" + std::string(name) +
         "\"'";
}

// Tries root's view first when sudo needs no password. Errors of that attempt are thrown away, so
// a complaint from sudo cannot be mistaken for journal text, and the second attempt runs whenever
// the first fails.
std::optional<std::string> journal_command(std::string_view name) {
  if (!is_valid_unit_name(name)) return std::nullopt;
  const std::string inner = "journalctl -u \"" + std::string(name) + "\" -n 200 --no-pager";
  // Without passwordless sudo the login user reads what it may.
  return "sh -c 'export LC_ALL=C; if test \"$(id -u)\" = 0; then " + inner + "; else sudo -n " + inner +
         " 2>/dev/null || " + inner + "; fi 2>&1'";
}

std::optional<std::string> service_command_error(std::string_view output) {
  // The last mark counts, because the command's own output comes before it and could hold the same
  // word. No mark means that the answer is incomplete.
  const auto marker = output.rfind("@@status");
  if (marker == std::string_view::npos) return tr("tools.no_answer");
  const auto status = base::trim_unicode_white(output.substr(marker + 8));
  if (status == "0") return std::nullopt;
  const auto message = base::trim_unicode_white(output.substr(0, marker));
  const auto holds = [&](std::string_view word) { return message.find(word) != std::string_view::npos; };
  if (holds("password is required") || holds("Interactive authentication required") || holds("Access denied") ||
      holds("not in the sudoers"))
    return tr("services.error.needs_root");
  // dash and busybox say "sudo: not found" where bash says "command not found".
  if ((holds("command not found") && holds("sudo")) || holds("sudo: not found"))
    return tr("services.error.needs_root_no_sudo");
  // The last line is shown: for "a\nb\n@@status 1" that is "b". A silent failure falls back to the
  // exit code.
  if (!message.empty()) return std::string(base::trim_unicode_white(last_line(message)));
  return tr("services.error.status", {{"status", status}});
}

std::string services_script() {
  // The directory /run/systemd/system exists only where systemd is the running init, so an
  // installed but idle systemctl does not count.
  std::string s = "sh -c 'export LC_ALL=C PATH=$PATH:/usr/sbin:/sbin; if test -d /run/systemd/system; then ";
  s += "echo @@version; systemctl --version 2>/dev/null; ";
  // Joined with `;` since is-system-running exits non-zero for states other than running, such as
  // degraded, and its word is still wanted.
  s += "echo @@state; systemctl is-system-running 2>/dev/null; ";
  // Unit files and loaded units are listed separately because each list can have services the
  // other lacks; a service in both comes twice in the names, and sort_units drops a repeated
  // record. Templates such as "a@.service" are skipped, as they name no unit that can be shown.
  s += "names=$({ systemctl list-unit-files --type=service --no-legend --no-pager 2>/dev/null; "
       "systemctl list-units --type=service --all --no-legend --no-pager --plain 2>/dev/null; } "
       "| while read -r name rest; do case $name in (*@.service) ;; (*.service) printf \"%s\\n\" \"$name\";; "
       "esac; done); ";
  s += "echo @@units; systemctl show ";
  s += property_args(kListProperties);
  // $names has to stay unquoted, so that the shell splits it into one argument per name.
  s += " -- $names 2>/dev/null; else echo @@unsupported; uname -s; fi'";
  return s;
}

std::variant<ServiceSnapshot, ServicesUnsupported> parse_services_probe(std::string_view output) {
  const auto sections = tool_panel::split_sections(output);
  const auto units = sections.find("units");
  // The script prints the units mark only under systemd. Without it, the line that `uname -s`
  // printed, if it came, is kept as the system's name.
  if (units == sections.end()) return ServicesUnsupported{tool_panel::first_section_line(sections, "unsupported")};
  ServiceSnapshot snapshot;
  snapshot.version = first_two_words(tool_panel::first_section_line(sections, "version"));
  snapshot.system_state = tool_panel::first_section_line(sections, "state");
  const std::vector<std::string_view> lines(units->second.begin(), units->second.end());
  snapshot.units = unit_records(split_show_records(lines));
  sort_units(snapshot.units);
  return snapshot;
}

std::string unsupported_text(const ServicesUnsupported& unsupported) {
  if (!unsupported.system) return tr("services.panel.unsupported");
  // "Linux" here means that systemd is not running, so naming the system would explain nothing.
  if (*unsupported.system == "Linux") return tr("services.panel.no_systemd");
  return tr("services.panel.unsupported_system", {{"system", *unsupported.system}});
}

}  // namespace korvane::services
