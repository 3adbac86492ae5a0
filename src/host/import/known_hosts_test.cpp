/*
 * Feeds small texts to the known_hosts reader and compares the endpoints and the hashed count. A
 * helper flattens candidates to "address:port" and checks on the way the two fields that hold for
 * each of them.
 */
#include "host/import/known_hosts.h"

#include <gtest/gtest.h>

namespace korvane::host {
namespace {

std::vector<std::string> hosts_of(const ImportFound& found) {
  std::vector<std::string> out;
  for (const auto& c : found.candidates) {
    EXPECT_EQ(c.name, c.address);
    EXPECT_EQ(c.user, "root");
    out.push_back(c.address + ":" + std::to_string(c.port));
  }
  return out;
}

TEST(KnownHosts, ListsEachHostAndPortOnce) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> hosts;
    std::uint64_t hashed = 0;
  };
  // Most rows mix accepted and rejected pieces, so a bad piece must not take its neighbours with
  // it. In "brackets", ports 0 and 65536 drop their host while "+23" reads as 23.
  const Case cases[] = {
      {"name and address", "web.example,10.0.0.5 ssh-ed25519 AAAA\n", {"web.example:22", "10.0.0.5:22"}},
      {"brackets",
       "[a.example]:2222 k v\n[b.example] k v\n[c.example]:0 k v\n[d.example]:65536 k v\n[e.example]x k v\n"
       "[f.example k v\n[]:22 k v\n[g.example]:+23 k v\n",
       {"a.example:2222", "b.example:22", "g.example:23"}},
      {"hashed and markers", "|1|abc=|def= ssh-ed25519 AAAA\n@cert-authority *.example k v\n@revoked h k v\n", {}, 1},
      {"case once per port", "Web k v\nweb k v\n[web]:2200 k v\n", {"Web:22", "web:2200"}},
      {"too few fields", "lonely ssh-ed25519\n", {}},
      {"patterns and negations", "*.example,!bad,ok?,,good k v\n", {"good:22"}},
      {"comments, blanks and CRLF", "\xEF\xBB\xBF# c\r\n\r\n  spaced \t k v \r\n", {"spaced:22"}},
  };
  // The case name is printed on failure, since the loop runs on after a mismatch.
  for (const auto& c : cases) {
    const auto found = read_known_hosts(c.text);
    EXPECT_EQ(hosts_of(found), c.hosts) << c.name;
    EXPECT_EQ(found.hashed_skipped, c.hashed) << c.name;
  }
}

}  // namespace
}  // namespace korvane::host
