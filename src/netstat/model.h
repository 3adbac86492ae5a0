#pragma once

// What the connections panel keeps, free of Qt: the listing command, the parser of its
// two forms (ss lines, or fields of the kernel's /proc/net tables), the snapshot with its
// counts and search texts, the filters, and the per-terminal record a refresh writes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "netstat/socket_order.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::netstat {

// The most socket lines the host sends from ss, or from each /proc table.
inline constexpr std::size_t kSocketLimit = 3000;

std::string socket_listing_command();

enum class SocketRole : std::uint8_t { Listening, Inbound, Outbound };
enum class ProcessVisibility : std::uint8_t { All, OwnOnly, NoProcesses };

struct SocketProcess {
  std::string name;
  std::uint32_t pid = 0;
  bool operator==(const SocketProcess&) const = default;
};

struct SocketRecord {
  std::string local;
  std::string peer;
  std::vector<SocketProcess> processes;
  std::optional<std::string> user;
  SocketProtocol protocol = SocketProtocol::Tcp;
  SocketRole role = SocketRole::Outbound;
  SocketState state = SocketState::Listen;
};

struct SocketSnapshot {
  std::vector<SocketRecord> sockets;
  // One per socket, lower-cased: protocol, state, addresses, processes, user.
  std::vector<std::string> search_texts;
  std::uint64_t total = 0;
  std::uint64_t listening = 0;
  std::uint64_t established = 0;
  bool truncated = false;
  ProcessVisibility process_visibility = ProcessVisibility::NoProcesses;
};

struct SocketsUnsupported {
  std::optional<std::string> system;
  bool operator==(const SocketsUnsupported&) const = default;
};
using SocketListing = std::variant<SocketSnapshot, SocketsUnsupported>;

// `cut`: the transport stopped the output at its size limit, so the closing counts may
// be missing and the list is known to be short.
SocketListing parse_socket_listing(std::string_view output, bool cut = false);

std::optional<std::string> parse_proc_address(std::string_view field);
std::optional<SocketState> parse_ss_state(bool udp, std::string_view name);
// The rest of the first white-space separated field that begins with `key`.
std::optional<std::string_view> token_value(std::string_view text, std::string_view key);
std::string_view canonical_state_name(SocketState state);

// Filters.
enum class ProtocolFilter : std::uint8_t { All, Tcp, Udp };
enum class StateFilter : std::uint8_t { All, Listen, Established, TimeWait, CloseWait, Other };
inline constexpr ProtocolFilter kProtocolFilters[] = {ProtocolFilter::All, ProtocolFilter::Tcp, ProtocolFilter::Udp};
inline constexpr StateFilter kStateFilters[] = {StateFilter::All,      StateFilter::Listen,    StateFilter::Established,
                                                StateFilter::TimeWait, StateFilter::CloseWait, StateFilter::Other};

struct SocketFilter {
  std::string query;
  ProtocolFilter protocol = ProtocolFilter::All;
  StateFilter state = StateFilter::All;
  bool operator==(const SocketFilter&) const = default;
};
// A filter is set when the trimmed query is not empty or either select is not All.
bool filter_is_set(const SocketFilter& filter);

// The positions of the sockets the filter shows, in the snapshot's order. `state_label`
// gives the label a user sees for a state (translated for Listen and Established), so
// that "listening" finds listening sockets; it is asked at most once per state.
using StateLabel = std::function<std::string(SocketState)>;
std::vector<std::size_t> matching_sockets(const SocketSnapshot& snapshot, const SocketFilter& filter,
                                          const StateLabel& state_label);

// The per-terminal record of the panel.
namespace socket_message {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
struct Unsupported {
  std::optional<std::string> system;
  bool operator==(const Unsupported&) const = default;
};
struct Failed {
  std::string text;
  bool operator==(const Failed&) const = default;
};
}  // namespace socket_message
using SocketMessage =
    std::variant<std::monostate, socket_message::NotConnected, socket_message::Unsupported, socket_message::Failed>;

struct TerminalSockets {
  SocketMessage message;
  std::shared_ptr<const SocketSnapshot> snapshot;
};

using ParsedSockets = tool_panel::ParsedReply<SocketListing>;
// The listing's output parsed; for any thread.
SocketListing read_socket_output(const terminal::ExecOutput& output);
// Files one parsed outcome; true when the listing should be tried again in 2 s (no answer).
bool file_socket_result(TerminalSockets& record, ParsedSockets parsed);

}  // namespace korvane::netstat
