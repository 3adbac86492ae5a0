#include "hosts/model/codes.h"

#include <array>
#include <string_view>

namespace korvane::hosts {
namespace {

constexpr std::array<std::string_view, 20> kOsCodes = {
    "ubuntu", "debian", "fedora",  "rhel",     "centos", "rocky", "almalinux", "arch",    "alpine",  "suse",
    "gentoo", "kali",   "manjaro", "raspbian", "linux",  "macos", "windows",   "freebsd", "openbsd", "netbsd"};

template <class E, size_t N>
std::optional<E> parse_in(const std::array<std::string_view, N>& codes, std::string_view code) {
  for (size_t i = 0; i < N; ++i)
    if (codes[i] == code) return static_cast<E>(i);
  return std::nullopt;
}

constexpr std::array<std::string_view, 3> kCredentialKinds = {"password", "key", "agent"};
constexpr std::array<std::string_view, 3> kForwardKinds = {"local", "remote", "dynamic"};
constexpr std::array<std::string_view, 2> kSides = {"local", "remote"};
constexpr std::array<std::string_view, 3> kProviderProtocols = {"anthropic", "openai", "openai_responses"};

}  // namespace

std::string_view os_code(OsKind os) {
  return kOsCodes[static_cast<size_t>(os)];
}
std::optional<OsKind> canonical_os_name(std::string_view name) {
  return parse_in<OsKind>(kOsCodes, name);
}
std::string_view credential_kind_code(CredentialKind k) {
  return kCredentialKinds[static_cast<size_t>(k)];
}
std::optional<CredentialKind> parse_credential_kind(std::string_view code) {
  return parse_in<CredentialKind>(kCredentialKinds, code);
}
std::string_view forward_kind_code(ForwardKind k) {
  return kForwardKinds[static_cast<size_t>(k)];
}
std::optional<ForwardKind> parse_forward_kind(std::string_view code) {
  return parse_in<ForwardKind>(kForwardKinds, code);
}
std::string_view side_code(Side s) {
  return kSides[static_cast<size_t>(s)];
}
std::optional<Side> parse_side(std::string_view code) {
  return parse_in<Side>(kSides, code);
}
std::string_view provider_protocol_code(ProviderProtocol p) {
  return kProviderProtocols[static_cast<size_t>(p)];
}
std::optional<ProviderProtocol> parse_provider_protocol(std::string_view code) {
  return parse_in<ProviderProtocol>(kProviderProtocols, code);
}
std::string_view parity_code(Parity p) {
  switch (p) {
    case Parity::Odd: return "odd";
    case Parity::Even: return "even";
    case Parity::None: break;
  }
  return "none";
}
std::string_view flow_code(FlowControl f) {
  switch (f) {
    case FlowControl::Hardware: return "rts-cts";
    case FlowControl::Software: return "xon-xoff";
    case FlowControl::None: break;
  }
  return "none";
}
std::string_view backspace_code(BackspaceMode b) {
  return b == BackspaceMode::ControlH ? "control-h" : "delete";
}
std::string_view proxy_kind_code(ProxyKind k) {
  return k == ProxyKind::Socks5 ? "socks5" : "http";
}

}  // namespace korvane::hosts
