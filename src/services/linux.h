#pragma once

// The services tool's reading of systemd: the list script and its output, the records of
// `systemctl show`, the state vocabularies with their labels, and every command that puts
// a unit name into a shell line (all of them behind is_valid_unit_name).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace korvane::services {

inline constexpr std::array<std::string_view, 6> kListProperties{
    "Id", "Description", "ActiveState", "UnitFileState", "FragmentPath", "LoadState"};
inline constexpr std::array<std::string_view, 14> kStatusProperties{"Id",
                                                                    "Description",
                                                                    "LoadState",
                                                                    "ActiveState",
                                                                    "SubState",
                                                                    "UnitFileState",
                                                                    "FragmentPath",
                                                                    "MainPID",
                                                                    "MemoryCurrent",
                                                                    "TasksCurrent",
                                                                    "NRestarts",
                                                                    "ExecMainStatus",
                                                                    "ActiveEnterTimestamp",
                                                                    "InactiveEnterTimestamp"};

// "-p A -p B ..."; the empty text for no names.
std::string property_args(std::span<const std::string_view> names);

// One unit's block of `systemctl show`, as views into the lines it was split from.
using ShowRecord = std::unordered_map<std::string_view, std::string_view>;
// Lines without their line ends; the records point into them.
std::vector<ShowRecord> split_show_records(std::span<const std::string_view> lines);
// The text cut at "\n" (a "\r" before it dropped), as views into it.
std::vector<std::string_view> output_lines(std::string_view text);

enum class UnitActiveState : std::uint8_t { Active, Reloading, Inactive, Failed, Activating, Deactivating, Other };
UnitActiveState parse_active_state(std::string_view text);
std::string active_state_label(UnitActiveState state);
// Active, Reloading, Activating and Deactivating: the unit can be stopped.
bool is_running(UnitActiveState state);

struct ServiceUnit {
  std::string id;
  std::string description;
  std::string unit_file_state;
  bool custom = false;  // its unit file lies in /etc/systemd/system/
  UnitActiveState active = UnitActiveState::Other;
  bool operator==(const ServiceUnit&) const = default;
};

// The records that describe services, in record order; each record is dropped once read.
std::vector<ServiceUnit> unit_records(std::vector<ShowRecord>&& records);
// By id in byte order (stable), the first of equal ids kept.
void sort_units(std::vector<ServiceUnit>& units);

struct ServiceStatus {
  std::string description;
  std::string load_state;
  std::string active_state;
  std::string sub_state;
  std::string unit_file_state;
  std::optional<std::string> fragment_path;
  std::optional<std::uint32_t> main_pid;
  std::optional<std::uint64_t> memory_current;
  std::optional<std::uint64_t> tasks_current;
  std::optional<std::uint64_t> n_restarts;
  std::optional<std::int64_t> exec_main_status;
  std::optional<std::string> active_enter_timestamp;
  std::optional<std::string> inactive_enter_timestamp;
  bool operator==(const ServiceStatus&) const = default;
};

// None for absent, empty, "[not set]", unreadable values and 2^64 - 1 (systemd's "unset").
std::optional<std::uint64_t> read_u64_property(const ShowRecord& record, std::string_view key);
std::optional<std::int64_t> read_i64_property(const ShowRecord& record, std::string_view key);
ServiceStatus read_service_status(const ShowRecord& record);
// None when the output holds no record; else the first.
std::optional<ServiceStatus> parse_service_status(std::string_view output);

std::optional<std::string> unit_file_state_label(std::string_view state);
// Known words by their label; other texts unchanged.
std::string load_state_label(std::string_view state);
std::string sub_state_label(std::string_view state);

enum class ServiceCommand : std::uint8_t { Start, Stop, Restart, Enable, Disable };
std::string_view service_command_verb(ServiceCommand command);
std::string service_command_label(ServiceCommand command);

bool is_valid_unit_name(std::string_view name);
// Each none for a name that fails is_valid_unit_name.
std::optional<std::string> service_command_line(std::string_view name, ServiceCommand command);
std::optional<std::string> status_command(std::string_view name);
std::optional<std::string> journal_command(std::string_view name);
// None when the command's output ends in "@@status 0"; else the text for the user.
std::optional<std::string> service_command_error(std::string_view output);

std::string services_script();

struct ServiceSnapshot {
  std::vector<ServiceUnit> units;  // sorted, one per id
  std::optional<std::string> version;
  std::optional<std::string> system_state;
};
// No "@@units" section: the system name uname printed, if any.
struct ServicesUnsupported {
  std::optional<std::string> system;
  bool operator==(const ServicesUnsupported&) const = default;
};
std::variant<ServiceSnapshot, ServicesUnsupported> parse_services_probe(std::string_view output);

// The panel's message for an unsupported host.
std::string unsupported_text(const ServicesUnsupported& unsupported);

}  // namespace korvane::services
