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

// Sets "serial" on `host` for a serial host (the device is its address); other hosts
// get no such key.
void write_serial_fields(Json& host, const hosts::Protocol& protocol, const std::string& device);

}  // namespace korvane::serial
