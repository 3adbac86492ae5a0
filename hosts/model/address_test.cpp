#include "hosts/model/address.h"

#include <gtest/gtest.h>

#include "hosts/model/host_drafts.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

TEST(AddressTest, HostAddressesThatMayBeSaved) {
  struct Case {
    std::string address;
    bool valid;
  };
  for (const Case& c : {Case{"example.com", true}, Case{"my_host", true}, Case{"10.0.0.1", true}, Case{"::1", true},
                        Case{"[2001:db8::1]", true}, Case{"fe80::1%eth0", true}, Case{"", false}, Case{"a b", false},
                        Case{"host\n", false}, Case{"-oProxyCommand=sh", false}, Case{"a..b", false},
                        Case{"[example.com]", false}, Case{"fe80::1%e th", false}, Case{"x,y", false},
                        Case{"h*", false}, Case{std::string(254, 'a'), false}, Case{"1:2", false},
                        // The C parser would stop at the NUL and read only what is before it.
                        Case{std::string("::1\0x", 5), false}, Case{std::string("[::1\0]", 6), false},
                        Case{std::string("fe80::1\0%eth0", 13), false}, Case{std::string("10.0.0.1\0", 9), false},
                        // International names as ssh passes them on; no space, control or
                        // stray dot of another script rides along.
                        Case{"xs-t\u00e9l\u00e9.example.com", true}, Case{"\u4f8b\u3048.\u30c6\u30b9\u30c8", true},
                        Case{"\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444", true}, Case{"a\u3000b", false},
                        Case{"a\u00a0b", false}, Case{"a\u200bb.example", false}, Case{"a\u3002example", false},
                        Case{"a\u0085b", false}, Case{"\xc3", false}, Case{"caf\xc3\x28.example", false},
                        Case{"-\u00e9", false}, Case{"10.0.0.%h", false},
                        // Vowel signs and decomposed accents are combining marks.
                        Case{"\u092d\u093e\u0930\u0924.example", true}, Case{"te\u0301le\u0301.example", true}}) {
    EXPECT_EQ(is_valid_host_address(c.address), c.valid) << c.address;
  }
}

TEST(AddressTest, LiteralsAndLoopback) {
  EXPECT_TRUE(is_ip_literal(" [::1] "));
  EXPECT_TRUE(is_ip_literal("192.168.1.1"));
  EXPECT_FALSE(is_ip_literal("example.com"));
  for (const char* yes : {"localhost", "LocalHost", "127.0.0.1", "127.255.0.9", "::1", "[::1]", " 127.0.0.1 "})
    EXPECT_TRUE(is_loopback_host(yes)) << yes;
  for (const char* no : {"", "128.0.0.1", "127.0.0.01", "::ffff:127.0.0.1", "127.1", "example", "0.0.0.0"})
    EXPECT_FALSE(is_loopback_host(no)) << no;
  for (std::string_view nul : {std::string_view("::1\0.evil", 9), std::string_view("[::1\0]", 6)}) {
    EXPECT_FALSE(is_loopback_host(nul)) << nul.size();
    EXPECT_FALSE(is_ip_literal(nul)) << nul.size();
  }
}

// What a checked draft keeps, for the host and for its proxy: an IPv6 literal without the
// brackets the form may have put around it, any other address as typed.
TEST(AddressTest, DraftsKeepIpv6LiteralsBare) {
  struct Case {
    std::string typed;
    std::string kept;
  };
  for (const Case& c :
       {Case{"[::1]", "::1"}, Case{" [2001:db8::5] ", "2001:db8::5"}, Case{"[fe80::1%eth0]", "fe80::1%eth0"},
        Case{"::1", "::1"}, Case{"db.lan", "db.lan"}, Case{"10.0.0.5", "10.0.0.5"}}) {
    HostInput in = new_host_draft(c.typed, 22, "root", true, std::nullopt);
    in.route = RouteProxy{ProxyKind::Socks5, c.typed, 1080, std::nullopt};
    auto checked = check_host_draft(in);
    ASSERT_TRUE(checked) << c.typed;
    EXPECT_EQ(checked->address, c.kept);
    EXPECT_EQ(checked->name, c.kept);
    EXPECT_EQ(std::get<RouteProxy>(checked->route).host, c.kept);
  }
  EXPECT_EQ(check_host_draft(new_host_draft("[db.lan]", 22, "root", true, std::nullopt)).error(),
            HostDraftError::Address);
}

TEST(AddressTest, PublicIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = new_public_id();
    ASSERT_EQ(id.size(), 16u);
    ASSERT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace korvane::hosts
