#pragma once

// For the panels' tests that hand a reply read as text straight to a parser, as the
// panels' own readings do with their output.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::tool_panel {

// `parse` takes the decoded text of a reply read as text.
template <class Parse>
auto parse_text(terminal::ExecOutcome outcome, Parse& parse)
    -> ParsedReply<std::invoke_result_t<Parse&, std::string&&>> {
  if (auto* output = std::get_if<terminal::exec_outcome::Output>(&outcome)) return parse(std::move(output->text));
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome)) return std::move(*error);
  return terminal::exec_outcome::NoAnswer{};
}

}  // namespace korvane::tool_panel
