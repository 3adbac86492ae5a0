#pragma once

// The companion's JSON form of a serial host's line and of a host's protocol word.
// Requests give any of the six serial keys (null reads as left out); replies give all
// six, in order, for serial hosts only. Keys given twice are refused by the request's
// strict parser before these readers see the object.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "hosts/model/records.h"

namespace korvane::serial {

using Json = nlohmann::ordered_json;

enum class ProtocolWord : std::uint8_t { Ssh, Telnet, Serial };

// The request form: what was given; the handler keeps the rest.
struct SerialFields {
  std::optional<std::string> device;
  std::optional<std::uint32_t> baud;
  std::optional<std::uint8_t> data_bits;
  std::optional<hosts::Parity> parity;
  std::optional<std::uint8_t> stop_bits;
  std::optional<hosts::FlowControl> flow_control;
  bool operator==(const SerialFields&) const = default;
};

Json protocol_name(const hosts::Protocol& protocol);
std::expected<ProtocolWord, std::string> read_protocol(const Json& value);

// Null means no serial fields were given.
std::expected<std::optional<SerialFields>, std::string> read_serial_fields(const Json& value);

// A companion create or update of a serial host: the given fields replace the draft's
// device (its address) and line, which start from the draft's own line or the new
// host defaults. Data bits must be 5 to 8 and stop bits 1 or 2, checked in that order;
// the error is the text key ("cli.host.data_bits", "cli.host.stop_bits") and leaves the
// draft as it was. The baud rate is not range-checked.
std::expected<void, std::string> apply_serial_fields(hosts::HostInput& draft, const SerialFields& fields);

// Sets "serial" on `host` for a serial host (the device is its address); other hosts
// get no such key.
void write_serial_fields(Json& host, const hosts::Protocol& protocol, const std::string& device);

}  // namespace korvane::serial
