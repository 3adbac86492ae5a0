#pragma once

// The texts of the forward dialog that follow what is typed: the endpoints as the
// explanation and the picture show them, the explanation of each kind and the notes
// under the form. Free of Qt; the caller reads the port, so that one parser serves all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::forward {

// "address:port" as typed and trimmed, "…" for an empty part, IPv6 in brackets.
std::string input_endpoint_text(std::string_view address, std::string_view port);

std::string explanation_text(hosts::ForwardKind kind, std::string_view bind, std::string_view target);
std::string typical_use_text(hosts::ForwardKind kind);

// Up to three notes, in order: the listening address is not loopback, the port is below
// 1024, the forward runs and an edit restarts it.
std::vector<std::string> forward_notes(hosts::ForwardKind kind, std::string_view bind_host,
                                       std::optional<std::uint16_t> bind_port, bool running);

}  // namespace korvane::forward
