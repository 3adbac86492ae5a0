#include "hosts/model/endpoint.h"

#include <gtest/gtest.h>

namespace korvane::hosts {
namespace {

Host host(std::string user, std::string address, std::uint16_t port, Protocol protocol = ProtocolSsh{}) {
  Host h;
  h.username = std::move(user);
  h.address = std::move(address);
  h.port = port;
  h.protocol = std::move(protocol);
  return h;
}

TEST(EndpointTest, HostEndpointsByProtocol) {
  EXPECT_EQ(format_host_endpoint(host("admin", "10.0.0.5", 2222)), "admin@10.0.0.5:2222");
  EXPECT_EQ(format_host_endpoint(host("admin", "fe80::1", 22)), "admin@fe80::1:22");
  EXPECT_EQ(format_host_endpoint(host("", "10.0.0.5", 22)), "@10.0.0.5:22");
  EXPECT_EQ(format_host_endpoint(host("x", "10.0.0.7", 23, ProtocolTelnet{})), "10.0.0.7:23");
  EXPECT_EQ(format_host_endpoint(host("x", "COM3", 0, SerialSettings{9600, 7, Parity::Even, 2, FlowControl::None})),
            "COM3 \u00b7 9600 7E2");
  EXPECT_EQ(format_host_endpoint(host("x", "/dev/ttyS0", 0, SerialSettings{})), "/dev/ttyS0 \u00b7 115200 8N1");
}

TEST(EndpointTest, AddressWithPort) {
  struct Case {
    std::string address;
    std::string text;
  };
  for (const Case& c : {Case{"::1", "[::1]:22"}, Case{"[::1]", "[::1]:22"}, Case{"10.0.0.5", "10.0.0.5:22"},
                        Case{"fe80::1", "[fe80::1]:22"}, Case{"", ":22"}, Case{"[", "[:22"}}) {
    EXPECT_EQ(format_address_port(c.address, 22), c.text) << c.address;
  }
}

TEST(EndpointTest, ForwardSummariesAndLabels) {
  auto fwd = [](ForwardKind kind, std::string bind, std::uint16_t port, std::optional<ForwardTarget> target) {
    Forward f;
    f.kind = kind;
    f.bind_host = std::move(bind);
    f.bind_port = port;
    f.target = std::move(target);
    return f;
  };
  ForwardTarget db{"10.0.0.9", 5432};
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Local, "127.0.0.1", 5432, db)), "5432 \u2192 10.0.0.9:5432");
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Local, "0.0.0.0", 5432, db)), "0.0.0.0:5432 \u2192 10.0.0.9:5432");
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Local, "::1", 5432, db)), "[::1]:5432 \u2192 10.0.0.9:5432");
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Remote, "0.0.0.0", 8080, ForwardTarget{"127.0.0.2", 3000})),
            "0.0.0.0:8080 \u2190 127.0.0.2:3000");
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Dynamic, "127.0.0.1", 1080, std::nullopt)), "SOCKS 1080");
  EXPECT_EQ(forward_summary(fwd(ForwardKind::Remote, "127.0.0.1", 1080, std::nullopt)), "SOCKS 1080");
  Forward named = fwd(ForwardKind::Dynamic, "127.0.0.1", 1080, std::nullopt);
  EXPECT_EQ(forward_label(named), "SOCKS 1080");
  named.name = "db";
  EXPECT_EQ(forward_label(named), "db");
}

}  // namespace
}  // namespace korvane::hosts
