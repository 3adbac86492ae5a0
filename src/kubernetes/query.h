#pragma once

// kubectl on the SSH host: the shell text every query is sent as, running it on the
// terminal's own connection, and decoding what comes back.
//
//   run_kubectl_query(engine_of_view, ui::post_to_ui, wrap_kubectl_query(command), [](QueryRun run) {
//     if (!run) return show(run.error());
//     auto text = decode_query_output(run->text);
//   });

#include <cstddef>
#include <expected>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "terminal/remote_exec.h"

namespace korvane::terminal {
class TerminalEngine;
}

namespace korvane::kubernetes {

inline constexpr std::string_view kExitMarker = "__KORVANE_K8S_EXIT__:";
inline constexpr std::string_view kGzipMarkerLine = "__KORVANE_K8S_GZIP__\n";
inline constexpr std::size_t kMaxDecodedOutput = 16 * 1024 * 1024;
// What the connection's transport carries of one command's output.
inline constexpr std::size_t kTransportCap = 1024 * 1024;

namespace query_error {
struct Message {
  std::string text;
  bool operator==(const Message&) const = default;
};
struct TooLarge {
  bool operator==(const TooLarge&) const = default;
};
}  // namespace query_error
using QueryError = std::variant<query_error::Message, query_error::TooLarge>;

std::string wrap_kubectl_query(std::string_view command);
std::string wrap_kubectl_script(std::string_view script);
// The command line that makes the host's sh run `script`: every byte octal-escaped for
// printf "%b", so no byte of a name reaches the outer shell as itself.
std::string transport_line(std::string_view script);

std::expected<std::string, QueryError> decode_query_output(std::string_view raw);
std::string query_result_text(const QueryError& error);
// The incomplete-response text of the interface language of the moment.
std::string incomplete_text();

struct RawOutput {
  std::string text;  // UTF-8, each invalid sequence U+FFFD
  bool cut = false;  // the transport stopped at its cap
};
using QueryRun = std::expected<RawOutput, std::string>;

// Hands a command to a terminal's connection: none when nothing there runs commands.
using SendExec = std::function<std::optional<terminal::ReplyReceiver<terminal::ExecReply>>(std::string command)>;

// Sends the wrapped `command` and hands `done` the output or an error text on the
// caller's loop; "not connected" when there is no engine that runs commands.
void run_kubectl_query(const SendExec& send, const terminal::PostTask& post, std::string command,
                       std::function<void(QueryRun)> done);
// The reply of a command already sent, as run_kubectl_query gives it.
void read_kubectl_reply(terminal::ReplyReceiver<terminal::ExecReply> receiver, const terminal::PostTask& post,
                        std::function<void(QueryRun)> done);

}  // namespace korvane::kubernetes
