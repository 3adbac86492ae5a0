#include <fmt/format.h>

#include <string>

#include "cli/codec.h"
#include "cli/reply.h"
#include "json/reader.h"

namespace korvane::cli {
namespace {

// In the order of the alternatives of `CliReply`.
constexpr std::string_view kKinds[] = {"progress",    "transfer_done", "exit",         "context",
                                       "activated",   "error",         "hosts",        "host",
                                       "credentials", "credential",    "host_deleted", "credential_deleted"};
static_assert(std::size(kKinds) == std::variant_size_v<CliReply>);
// The kinds from here on carry records, which the command takes as JSON.
constexpr std::size_t kFirstRecordKind = 6;

// The members of one object, each parsed once and read again by name: a reply's
// reader may not rely on "type" coming first.
class Members {
 public:
  Members(json::Reader& reader, std::string_view payload) : payload_(payload) {
    reader.read_members("internally tagged enum CliReply", [&](const std::string& name) {
      reader.peek_ws();
      for (const auto& member : members_)
        if (member.name == name) reader.fail(fmt::format("duplicate field `{}`", name));
      members_.push_back({name, reader.offset()});
      reader.skip_value();
    });
    end_ = reader.offset();
  }

  // A reader at the member's value; none fails at the end of the object.
  json::Reader at(std::string_view name) const {
    for (const auto& member : members_)
      if (member.name == name) return json::Reader(payload_, member.at);
    json::Reader(payload_, end_).fail(fmt::format("missing field `{}`", name));
  }
  std::uint64_t u64(std::string_view name) const { return at(name).read_u64(); }
  std::string text(std::string_view name) const { return at(name).read_string(); }

 private:
  struct Member {
    std::string name;
    std::size_t at;
  };
  std::string_view payload_;
  std::vector<Member> members_;
  std::size_t end_ = 0;
};

std::vector<std::string> texts(json::Reader reader) {
  std::vector<std::string> out;
  reader.read_elements("a sequence", [&](std::size_t) { out.push_back(reader.read_string()); });
  return out;
}

// A code of a newer app is kept as it came: the command still shows it and its message.
CliError error_of(json::Reader code, std::string message) {
  const std::string name = code.read_string();
  for (std::size_t i = 0; i <= static_cast<std::size_t>(CliErrorCode::SecretNotSaved); ++i)
    if (error_code_name(static_cast<CliErrorCode>(i)) == name)
      return CliError{static_cast<CliErrorCode>(i), std::move(message)};
  return CliError::of_unknown_code(name, std::move(message));
}

CliReply read_kind(std::size_t kind, const Members& m) {
  switch (kind) {
    case 0: return reply::Progress{m.u64("files"), m.u64("total_files"), m.u64("bytes"), m.u64("total_bytes")};
    case 1:
      return reply::TransferDone{m.u64("files"),  m.u64("bytes"),   m.u64("skipped"),
                                 m.u64("failed"), m.u64("deleted"), texts(m.at("failures"))};
    case 2: return reply::Exit{m.at("code").read_i32()};
    case 3: return reply::Context{m.text("user"), m.text("host"), m.text("cwd"), m.text("shell"), m.text("interp")};
    case 4: return reply::Activated{};
    default: return error_of(m.at("code"), m.text("message"));
  }
}

std::variant<CliReply, RecordReply> read_reply(json::Reader& reader, std::string_view payload) {
  const Members members(reader, payload);
  json::Reader type = members.at("type");
  if (type.peek_ws() != '"') type.fail_invalid_type("variant identifier");
  const std::size_t kind = type.read_choice(kKinds);
  reader.expect_end();
  if (kind >= kFirstRecordKind) return RecordReply{std::string(kKinds[kind]), std::string(payload)};
  return read_kind(kind, members);
}

}  // namespace

std::expected<std::variant<CliReply, RecordReply>, std::string> read_cli_reply_or_record(std::string_view payload) {
  json::Reader reader(payload);
  reader.limit_depth(kMaxMessageDepth);
  try {
    return read_reply(reader, payload);
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

}  // namespace korvane::cli
