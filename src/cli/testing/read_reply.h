#pragma once

// A reply read as the companion reads it, where the reply is known to carry no records.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cli/reply.h"

namespace korvane::cli::testing {

inline std::expected<CliReply, std::string> read_cli_reply(std::string_view payload) {
  auto read = read_cli_reply_or_record(payload);
  if (!read) return std::unexpected(std::move(read.error()));
  if (auto* record = std::get_if<RecordReply>(&*read))
    return std::unexpected("a " + std::string(record->type) + " reply carries records, read as JSON");
  return std::get<CliReply>(std::move(*read));
}

}  // namespace korvane::cli::testing
