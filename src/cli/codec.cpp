/*
 * Decodes a JSON payload into an Envelope, a version plus one Request, or reads the version alone.
 * Both entry points go through reading, which owns the json::Reader and turns a thrown ReadFailure
 * into the error text. Requests are driven by the kTypes table: the type name gives an index, and
 * that index picks both the member list and the alternative of Request to build. Member values are
 * first gathered in a vector in table order and then moved into the struct. Envelope and request
 * may each be written as an object or as an array.
 */
#include "cli/codec.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <vector>

#include "base/unicode.h"
#include "cli/codec_table.h"
#include "json/reader.h"

namespace korvane::cli {
namespace {

using namespace codec_table;

// A name's position here serves as index into kTypes and as index of the alternative in Request,
// so the table and the variant must keep the same order.
constexpr auto kTypeNames = [] {
  std::array<std::string_view, std::size(kTypes)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kTypes[i].name;
  return names;
}();

// The raw text of the record ahead, kept for its own reader.
base::SecretString record_text(json::Reader& reader, std::string_view payload, std::string_view record) {
  if (reader.peek_ws() != '{') reader.fail_invalid_type(fmt::format("struct {}", record));
  // Taken after peek_ws, so the text starts at the brace. Offsets count within payload, so the
  // reader must run over that same text.
  const std::size_t start = reader.offset();
  reader.skip_value();
  return base::SecretString(payload.substr(start, reader.offset() - start));
}

std::optional<OpenLink> read_open(json::Reader& reader) {
  if (reader.take_null()) return std::nullopt;
  auto link = read_open_link(reader.read_any_unique());
  if (!link) reader.fail(link.error());
  return std::move(*link);
}

// Each case must return exactly the type of the struct member it fills: build_one fetches it with
// std::get, which throws on any other alternative.
Value read_value(json::Reader& reader, Kind kind, std::string_view payload) {
  switch (kind) {
    case Kind::Text: return reader.read_string();
    case Kind::LocalPath:
      if (reader.peek_ws() != '"') reader.fail_invalid_type("path string");
      return std::filesystem::path(reader.read_string());
    case Kind::Flag: return reader.read_bool();
    case Kind::OptionalText:
      if (reader.take_null()) return std::optional<std::string>();
      return std::optional<std::string>(reader.read_string());
    case Kind::HostFields: return record_text(reader, payload, "HostFields");
    case Kind::CredentialFields: return record_text(reader, payload, "CredentialFields");
    case Kind::Open: return read_open(reader);
  }
  return {};
}

// Any kind besides Flag and OptionalText gets an empty link, so of the remaining kinds only Open
// can be marked has_default in the table.
Value default_value(Kind kind) {
  if (kind == Kind::Flag) return false;
  if (kind == Kind::OptionalText) return std::optional<std::string>();
  return std::optional<OpenLink>();
}

std::size_t read_type(json::Reader& reader) {
  if (reader.peek_ws() != '"') reader.fail_invalid_type("variant identifier");
  return reader.read_choice(kTypeNames);
}

template <class R>
R build_one(std::vector<Value>& values) {
  R out;
  std::size_t i = 0;
  // The comma fold runs left to right, so the first member takes values[0], the second values[1],
  // and so on. The vector needs one value for each member, already in that order.
  std::apply(
      [&](auto&... member) { ((member = std::move(std::get<std::decay_t<decltype(member)>>(values[i++]))), ...); },
      members_of(out));
  return out;
}

// The alternative `type` of `Request` from its members' values, in the members' order.
template <std::size_t... I>
Request build(std::size_t type, std::vector<Value>& values, std::index_sequence<I...>) {
  // The index is known only at run time, so the fold tests it against each alternative. Only the
  // match moves from values; an index out of range would leave the default first alternative.
  Request out;
  ((type == I ? (void)(out = build_one<std::variant_alternative_t<I, Request>>(values)) : void()), ...);
  return out;
}

Request build(std::size_t type, std::vector<Value>& values) {
  return build(type, values, std::make_index_sequence<std::variant_size_v<Request>>());
}

// Members may come before "type" in the document, and their kinds are unknown until it is read. So
// only name and position are noted, and the value is read later.
struct Kept {
  std::string name;
  std::size_t at;  // where its value starts in the payload
};

// The members met in the object, in document order; unknown ones are dropped.
Request read_kept(std::size_t type, const std::vector<Kept>& kept, json::Reader& reader, std::string_view payload) {
  const auto members = kTypes[type].members;
  // An empty slot (monostate) means the member was not met. An explicit null for OptionalText
  // fills its slot with an empty optional, so a second occurrence still counts as a duplicate.
  std::vector<Value> values(members.size());
  for (const Kept& member : kept) {
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (members[m].name != member.name) continue;
      json::Reader at(payload, member.at);
      if (!std::holds_alternative<std::monostate>(values[m])) at.fail(fmt::format("duplicate field `{}`", member.name));
      values[m] = read_value(at, members[m].kind, payload);
      break;
    }
  }
  for (std::size_t m = 0; m < members.size(); ++m) {
    if (!std::holds_alternative<std::monostate>(values[m])) continue;
    if (!members[m].has_default) reader.fail(fmt::format("missing field `{}`", members[m].name));
    values[m] = default_value(members[m].kind);
  }
  return build(type, values);
}

Request read_request_object(json::Reader& reader, std::string_view payload) {
  std::optional<std::size_t> type;
  std::vector<Kept> kept;
  reader.read_members("internally tagged enum Request", [&](const std::string& key) {
    if (key != "type") {
      // Moves past whitespace, so the noted offset is that of the value itself.
      reader.peek_ws();
      kept.push_back({key, reader.offset()});
      reader.skip_value();
      return;
    }
    if (type) reader.fail("duplicate field `type`");
    type = read_type(reader);
  });
  if (!type) reader.fail("missing field `type`");
  return read_kept(*type, kept, reader, payload);
}

// [type, the members' values in order]; only a trailing flag or link may be left off.
Request read_request_array(json::Reader& reader, std::string_view payload) {
  std::optional<std::size_t> type;
  std::vector<Value> values;
  std::size_t given = 0;
  reader.read_elements("internally tagged enum Request", [&](std::size_t index) {
    if (index == 0) {
      type = read_type(reader);
      values.resize(kTypes[*type].members.size());
      return;
    }
    // Element 0 has set the type by now, so the member list is known and each value can be read at
    // once, unlike in the object form.
    const auto members = kTypes[*type].members;
    if (++given <= members.size()) {
      values[given - 1] = read_value(reader, members[given - 1].kind, payload);
    } else {
      // Extra values are still counted: with two members and three values, the length reported
      // below is 3.
      reader.skip_value();
    }
  });
  if (!type) reader.fail("missing field `type`");
  const TypeSpec& spec = kTypes[*type];
  if (given > spec.members.size())
    reader.fail(
        fmt::format("invalid length {}, expected {} in sequence", given, json::describe_elements(spec.members.size())));
  for (std::size_t m = given; m < spec.members.size(); ++m) {
    const Member& member = spec.members[m];
    // Stricter than the object form: an OptionalText must be written out here, if only as null.
    // With three members and one value given, members 1 and 2 must both be a defaulted flag or
    // link.
    if (!member.has_default || member.kind == Kind::OptionalText)
      reader.fail(fmt::format("invalid length {}, expected struct variant Request::{} with {}", given, spec.variant,
                              json::describe_elements(spec.members.size())));
    values[m] = default_value(member.kind);
  }
  return build(*type, values);
}

Request read_request(json::Reader& reader, std::string_view payload) {
  if (reader.peek_ws() == '[') return read_request_array(reader, payload);
  return read_request_object(reader, payload);
}

Envelope read_envelope(json::Reader& reader, std::string_view payload) {
  std::optional<std::uint32_t> version;
  std::optional<Request> request;
  if (reader.peek_ws() == '[') {
    std::size_t count = 0;
    reader.read_elements("struct Envelope", [&](std::size_t index) {
      count = index + 1;
      if (index == 0) version = reader.read_u32();
      if (index == 1) request = read_request(reader, payload);
      if (index > 1) reader.fail("trailing characters");
    });
    // Past this check both optionals are set, which the dereferences at the end rely on. An array
    // of just the version stops here with a count of 1.
    if (count < 2) reader.fail(fmt::format("invalid length {}, expected struct Envelope with 2 elements", count));
  } else {
    reader.read_members("struct Envelope", [&](const std::string& key) {
      if (key == "version") {
        if (version) reader.fail("duplicate field `version`");
        version = reader.read_u32();
      } else if (key == "request") {
        if (request) reader.fail("duplicate field `request`");
        request = read_request(reader, payload);
      } else {
        reader.skip_value();
      }
    });
    if (!version) reader.fail("missing field `version`");
    if (!request) reader.fail("missing field `request`");
  }
  reader.expect_end();
  return Envelope{*version, std::move(*request)};
}

std::uint32_t read_version_only(json::Reader& reader) {
  std::optional<std::uint32_t> version;
  if (reader.peek_ws() == '[') {
    reader.read_elements("struct VersionOnly", [&](std::size_t index) {
      // The array form takes the version alone; the two-element array that read_envelope accepts
      // fails here.
      if (index > 0) reader.fail("trailing characters");
      version = reader.read_u32();
    });
    if (!version) reader.fail("invalid length 0, expected struct VersionOnly with 1 element");
  } else {
    constexpr std::string_view kFields[] = {"version"};
    reader.read_struct("VersionOnly", kFields, [&](std::size_t) { version = reader.read_u32(); });
    if (!version) reader.fail("missing field `version`");
  }
  reader.expect_end();
  return *version;
}

// Runs read under the depth limit, which is set before anything is parsed. Only json::ReadFailure
// becomes an error value; other exceptions pass through to the caller.
template <class F>
auto reading(std::string_view payload, F read)
    -> std::expected<decltype(read(std::declval<json::Reader&>())), std::string> {
  json::Reader reader(payload);
  reader.limit_depth(kMaxMessageDepth);
  try {
    return read(reader);
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

}  // namespace

std::expected<Envelope, std::string> read_cli_envelope(std::string_view payload) {
  return reading(payload, [payload](json::Reader& reader) { return read_envelope(reader, payload); });
}

// The request is not decoded on this path, so its type is never looked up in kTypes.
std::expected<std::uint32_t, std::string> read_cli_version(std::string_view payload) {
  return reading(payload, read_version_only);
}

}  // namespace korvane::cli
