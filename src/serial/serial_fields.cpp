/*
 * Turns the JSON of a serial line into SerialFields and back, and merges given fields into a host
 * draft. A request passes through read_serial_fields, which checks each key and hands its value to
 * read_key, and then through apply_serial_fields, which checks the ranges before it changes the
 * draft. Replies are built by write_serial_fields. Both directions share the word tables below,
 * where a word's position is its enum value, so tables and enums must keep the same order.
 */
#include "serial/serial_fields.h"

#include <array>
#include <limits>
#include <string_view>

#include "app/startup/strict_json.h"

namespace korvane::serial {
namespace {

// Each key needs its own branch in read_key, whose last branch takes whatever is left as the flow
// control. The order here is also the order in the error text.
constexpr std::array<std::string_view, 6> kKeys = {"device", "baud",      "data_bits",
                                                   "parity", "stop_bits", "flow_control"};
constexpr std::array<std::string_view, 3> kParity = {"none", "odd", "even"};
constexpr std::array<std::string_view, 3> kFlow = {"none", "rts_cts", "xon_xoff"};
// The order has to match both the alternatives of hosts::Protocol, whose index picks the word, and
// ProtocolWord, which is cast from the position.
constexpr std::array<std::string_view, 3> kProtocols = {"ssh", "telnet", "serial"};

template <std::size_t N>
std::string quoted_list(const std::array<std::string_view, N>& words) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    // The last word is joined with "or" and the others with commas, so three words read as `none`,
    // `odd` or `even`.
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += "`" + std::string(words[i]) + "`";
  }
  return out;
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + startup::describe_json_kind(value) + ", expected " + std::string(expected);
}

// The index of a word of `words`, or the error naming it and the accepted ones.
template <std::size_t N>
std::expected<std::size_t, std::string> read_word(const Json& value, const std::array<std::string_view, N>& words) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  const std::string word = value.get<std::string>();
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == word) return i;
  return std::unexpected("unknown variant `" + word + "`, expected one of " + quoted_list(words));
}

// Accepts whole numbers that fit T. For an 8-bit field 255 passes and 256 is refused, so the cast
// at the end never cuts a value short; a number with a fraction part, such as 8.0, is refused too.
template <class T>
std::expected<T, std::string> read_whole(const Json& value) {
  constexpr std::uint64_t max = std::numeric_limits<T>::max();
  // The sign is checked before the value is read as unsigned, where -1 would turn into a huge
  // number. A non-negative number stored as signed is accepted as well.
  const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (!whole || value.get<std::uint64_t>() > max)
    return std::unexpected(invalid_type(value, "a whole number from 0 to " + std::to_string(max)));
  return static_cast<T>(value.get<std::uint64_t>());
}

std::expected<void, std::string> read_key(SerialFields& f, std::string_view key, const Json& v) {
  if (key == "device") {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    f.device = v.get<std::string>();
  } else if (key == "baud") {
    auto n = read_whole<std::uint32_t>(v);
    if (!n) return std::unexpected(n.error());
    f.baud = *n;
  } else if (key == "data_bits" || key == "stop_bits") {
    auto n = read_whole<std::uint8_t>(v);
    if (!n) return std::unexpected(n.error());
    (key == "data_bits" ? f.data_bits : f.stop_bits) = *n;
  } else if (key == "parity") {
    auto i = read_word(v, kParity);
    if (!i) return std::unexpected(i.error());
    f.parity = static_cast<hosts::Parity>(*i);
  } else {
    auto i = read_word(v, kFlow);
    if (!i) return std::unexpected(i.error());
    f.flow_control = static_cast<hosts::FlowControl>(*i);
  }
  return {};
}

}  // namespace

Json protocol_name(const hosts::Protocol& protocol) {
  return std::string(kProtocols[protocol.index()]);
}

std::expected<ProtocolWord, std::string> read_protocol(const Json& value) {
  auto i = read_word(value, kProtocols);
  if (!i) return std::unexpected(i.error());
  return static_cast<ProtocolWord>(*i);
}

std::expected<std::optional<SerialFields>, std::string> read_serial_fields(const Json& value) {
  // Null gives an empty optional, while an empty object gives a SerialFields with nothing set;
  // apply_serial_fields would still make the draft serial for the latter.
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) return std::unexpected(invalid_type(value, "an object of serial fields"));
  SerialFields fields;
  for (const auto& [key, v] : value.items()) {
    bool known = false;
    // The name is checked before the null test, so an unknown key is refused even when its value
    // is null.
    for (auto k : kKeys) known = known || k == key;
    if (!known) return std::unexpected("unknown field `" + key + "`, expected one of " + quoted_list(kKeys));
    if (v.is_null()) continue;
    // The key goes in front of the reader's message, as in "serial.baud: invalid type: ...".
    if (auto read = read_key(fields, key, v); !read) return std::unexpected("serial." + key + ": " + read.error());
  }
  return fields;
}

std::expected<void, std::string> apply_serial_fields(hosts::HostInput& draft, const SerialFields& fields) {
  const auto* own = std::get_if<hosts::SerialSettings>(&draft.protocol);
  // The changes are collected in a copy. The draft is written only after the last check that can
  // fail, so a refusal leaves it untouched.
  hosts::SerialSettings line = own ? *own : hosts::SerialSettings{};
  if (fields.baud) line.baud = *fields.baud;
  if (fields.data_bits) {
    if (*fields.data_bits < 5 || *fields.data_bits > 8) return std::unexpected("cli.host.data_bits");
    line.data_bits = *fields.data_bits;
  }
  if (fields.parity) line.parity = *fields.parity;
  if (fields.stop_bits) {
    if (*fields.stop_bits != 1 && *fields.stop_bits != 2) return std::unexpected("cli.host.stop_bits");
    line.stop_bits = *fields.stop_bits;
  }
  if (fields.flow_control) line.flow = *fields.flow_control;
  if (fields.device) draft.address = *fields.device;
  // Replaces the protocol even when no line field was given, which turns an SSH draft with only a
  // device into a serial host.
  draft.protocol = line;
  return {};
}

void write_serial_fields(Json& host, const hosts::Protocol& protocol, const std::string& device) {
  const auto* line = std::get_if<hosts::SerialSettings>(&protocol);
  if (!line) return;
  // The JSON type keeps keys in the order they are added, so the order of these assignments is the
  // order in the reply.
  Json serial = Json::object();
  serial["device"] = device;
  serial["baud"] = line->baud;
  serial["data_bits"] = line->data_bits;
  serial["parity"] = std::string(kParity[static_cast<std::size_t>(line->parity)]);
  serial["stop_bits"] = line->stop_bits;
  serial["flow_control"] = std::string(kFlow[static_cast<std::size_t>(line->flow)]);
  host["serial"] = std::move(serial);
}

}  // namespace korvane::serial
