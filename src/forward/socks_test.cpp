// The SOCKS messages as bytes: what a client may send and what each gives.
#include "forward/socks.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::forward {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes with(Bytes head, const std::string& text, Bytes tail = {}) {
  head.insert(head.end(), text.begin(), text.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string describe(const SocksFirst& parsed) {
  if (std::holds_alternative<SocksIncomplete>(parsed)) return "incomplete";
  if (const auto* p = std::get_if<SocksProblem>(&parsed)) return "problem " + std::to_string(int(*p));
  if (const auto* g = std::get_if<Socks5Greeting>(&parsed))
    return std::string("greeting ") + (g->no_auth_offered ? "no-auth " : "other ") + std::to_string(g->consumed);
  const auto& t = std::get<SocksTarget>(parsed);
  return "target " + t.host + " " + std::to_string(t.port) + " " + std::to_string(t.consumed);
}

std::string describe5(const Socks5Parsed& parsed) {
  if (std::holds_alternative<SocksIncomplete>(parsed)) return "incomplete";
  if (const auto* p = std::get_if<SocksProblem>(&parsed)) return "problem " + std::to_string(int(*p));
  const auto& t = std::get<SocksTarget>(parsed);
  return "target " + t.host + " " + std::to_string(t.port) + " " + std::to_string(t.consumed);
}

const std::string kMalformed = "problem " + std::to_string(int(SocksProblem::Malformed));

TEST(SocksParse, FirstMessages) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing yet", {}, "incomplete"},
      {"not SOCKS", with({}, "GET / HTTP/1.1\r\n"), "problem " + std::to_string(int(SocksProblem::UnknownVersion))},
      {"greeting offering no-auth", {5, 2, 2, 0}, "greeting no-auth 4"},
      {"greeting offering only user/password", {5, 1, 2}, "greeting other 3"},
      {"greeting cut short", {5, 2, 0}, "incomplete"},
      {"v4 bind", {4, 2, 0, 80, 1, 2, 3, 4, 0}, "problem " + std::to_string(int(SocksProblem::UnsupportedCommand))},
      {"v4 connect", {4, 1, 1, 187, 10, 0, 0, 1, 'u', 0}, "target 10.0.0.1 443 10"},
      {"v4 to 0.0.0.0 is plain v4", {4, 1, 0, 80, 0, 0, 0, 0, 0}, "target 0.0.0.0 80 9"},
      {"v4a with a name", with({4, 1, 0, 80, 0, 0, 0, 1, 'x', 0}, "example.test", {0}), "target example.test 80 23"},
      {"v4a name not ended", with({4, 1, 0, 80, 0, 0, 0, 1, 0}, "exam"), "incomplete"},
      {"v4a empty name", {4, 1, 0, 80, 0, 0, 0, 1, 0, 0}, kMalformed},
      {"v4a name with a space", with({4, 1, 0, 80, 0, 0, 0, 1, 0}, "a b", {0}), kMalformed},
      {"v4a name with an escape", with({4, 1, 0, 80, 0, 0, 0, 1, 0}, "a\x1b[2J", {0}), kMalformed},
      {"v4 user id never ended", with({4, 1, 0, 80, 1, 2, 3, 4}, std::string(256, 'u')), kMalformed},
      {"v4 user id too long", with({4, 1, 0, 80, 1, 2, 3, 4}, std::string(256, 'u'), {0}), kMalformed},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(parse_socks_first_message(c.bytes)), c.expected) << c.what;
}

TEST(SocksParse, Version5Requests) {
  Bytes v6{5, 1, 0, 4};
  for (int i = 0; i < 15; ++i) v6.push_back(0);
  v6.push_back(1);
  v6.push_back(0x1F);
  v6.push_back(0x90);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"IPv4", {5, 1, 0, 1, 127, 0, 0, 1, 0, 80}, "target 127.0.0.1 80 10"},
      {"name, with data after", with({5, 1, 0, 3, 11}, "example.com", {1, 187, 'G'}), "target example.com 443 18"},
      {"IPv6 in its short form", v6, "target ::1 8080 22"},
      {"bind", {5, 2, 0, 1}, "problem " + std::to_string(int(SocksProblem::UnsupportedCommand))},
      {"unknown address type",
       {5, 1, 0, 5, 0, 0},
       "problem " + std::to_string(int(SocksProblem::UnsupportedAddressType))},
      {"empty name", {5, 1, 0, 3, 0, 0, 80}, kMalformed},
      {"name holding a NUL", with({5, 1, 0, 3, 14}, std::string("127.0.0.1\0evil", 14), {0, 80}), kMalformed},
      {"name holding DEL",
       with({5, 1, 0, 3, 3},
            "a\x7f"
            "b",
            {0, 80}),
       kMalformed},
      {"name holding C1 NEL", with({5, 1, 0, 3, 4}, "a\u0085b", {0, 80}), kMalformed},
      {"name in another script", with({5, 1, 0, 3, 10}, "b\u00fccher.de", {0, 80}), "target b\u00fccher.de 80 17"},
      {"reserved byte set", {5, 1, 1, 1, 127, 0, 0, 1, 0, 80}, kMalformed},
      {"reserved byte not there yet", {5, 1}, "incomplete"},
      {"port not there yet", {5, 1, 0, 1, 127, 0, 0, 1, 0}, "incomplete"},
      {"wrong version", {4, 1, 0, 1}, "problem " + std::to_string(int(SocksProblem::UnknownVersion))},
  };
  for (const auto& c : cases) EXPECT_EQ(describe5(parse_socks5_request(c.bytes)), c.expected) << c.what;
}

}  // namespace
}  // namespace korvane::forward
