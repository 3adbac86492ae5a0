#pragma once

// A tool's reply with its output already parsed (off the UI thread) into `Parsed`; an error
// or no answer stays as it came. Free of Qt, for the panels' models.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/unicode.h"
#include "terminal/remote_exec.h"

namespace korvane::tool_panel {

template <class Parsed>
using ParsedReply = std::variant<Parsed, terminal::exec_outcome::Error, terminal::exec_outcome::NoAnswer>;

// The output's bytes as UTF-8, each invalid sequence U+FFFD.
inline std::string output_text(const terminal::ExecOutput& output) {
  return base::utf8_lossy(output.bytes);
}

// `parse` takes the output (terminal::ExecOutput).
template <class Parse>
auto parse_reply(terminal::ExecReplyOutcome reply, Parse& parse)
    -> ParsedReply<std::invoke_result_t<Parse&, terminal::ExecOutput&&>> {
  if (auto* output = std::get_if<terminal::ExecOutput>(&reply)) return parse(std::move(*output));
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&reply)) return std::move(*error);
  return terminal::exec_outcome::NoAnswer{};
}

}  // namespace korvane::tool_panel
