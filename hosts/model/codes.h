#pragma once

#include <optional>
#include <string_view>

#include "hosts/model/records.h"

namespace korvane::hosts {

// The text codes of the stored columns.
std::string_view os_code(OsKind os);
// The detected-OS value of an exact lower-case name, or none.
std::optional<OsKind> canonical_os_name(std::string_view name);
std::string_view credential_kind_code(CredentialKind kind);
std::optional<CredentialKind> parse_credential_kind(std::string_view code);
std::string_view forward_kind_code(ForwardKind kind);
std::optional<ForwardKind> parse_forward_kind(std::string_view code);
std::string_view side_code(Side side);
std::optional<Side> parse_side(std::string_view code);
std::string_view provider_protocol_code(ProviderProtocol p);
std::optional<ProviderProtocol> parse_provider_protocol(std::string_view code);
std::string_view parity_code(Parity p);
std::string_view flow_code(FlowControl f);
std::string_view backspace_code(BackspaceMode b);
std::string_view proxy_kind_code(ProxyKind k);

}  // namespace korvane::hosts
