#include "host/import/tabby.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

const ImportFolders kFolders{"/nowhere/.ssh", "/nowhere"};

std::vector<std::string> summary(const std::string& yaml, const ImportFolders& folders = kFolders) {
  const auto read = read_tabby(yaml, folders);
  EXPECT_TRUE(read.has_value()) << read.error();
  std::vector<std::string> out;
  for (const auto& c : read.value_or(std::vector<ImportCandidate>{}))
    out.push_back(c.name + " " + std::to_string(int(c.protocol)) + " " + c.address + " " + std::to_string(c.port) +
                  " " + c.user + " {" + c.group_path + "}" + (c.proxy_command ? " [" + *c.proxy_command + "]" : ""));
  return out;
}

TEST(Tabby, KeepsUsableSshAndTelnetProfiles) {
  const std::string yaml = R"(version: 3
profiles:
  - {type: ssh, name: tpl, isTemplate: true, options: {host: t.example}}
  - {type: ssh, name: builtin, isBuiltin: true, options: {host: b.example}}
  - {type: ssh, name: quoted, isTemplate: "true", options: {host: q.example, port: " 2222 ", user: " deploy "}}
  - {type: local, name: shell, options: {host: l.example}}
  - {type: SSH, options: {host: caps.example}}
  - {type: telnet, name: sw, options: {host: " sw.example ", port: 0, user: admin, proxyCommand: nc}}
  - {type: ssh, options: {host: 12345}}
  - {type: ssh, name: 42, options: {host: n.example, port: 70000, proxyCommand: " ssh -W %h:%p j "}}
  - {type: ssh, options: {host: p.example, port: "+2200"}}
  - {type: ssh, options: {host: f.example, port: 22.5}}
  - {type: ssh, name: noopts}
  - {type: ssh, options: {host: gitlab.com}}
  - {type: ssh, options: {host: r.example, user: git}}
---
profiles: [{type: ssh, options: {host: second-document.example}}]
)";
  const std::vector<std::string> want = {
      "quoted 0 q.example 2222 deploy {}",
      "sw 1 sw.example 23 admin {}",
      "n.example 0 n.example 22 root {} [ssh -W %h:%p j]",
      "p.example 0 p.example 2200 root {}",
      "f.example 0 f.example 22 root {}",
      "gitlab.com 0 gitlab.com 22 root {}",  // read_import_source drops git remotes
      "r.example 0 r.example 22 git {}",
  };
  EXPECT_EQ(summary(yaml), want);
}

TEST(Tabby, BuildsGroupPathsFromParentIds) {
  std::string yaml =
      "groups:\n  - {id: g1, name: Prod}\n  - {id: g2, name: East, parentGroupId: g1}\n"
      "  - {id: g3, name: 'a/b', parentGroupId: g2}\n  - {id: c1, name: X, parentGroupId: c2}\n"
      "  - {id: c2, name: Y, parentGroupId: c1}\n  - {id: 7, name: numeric}\n  - {id: self, name: S, parentGroupId: self}\n";
  for (int i = 0; i < 20; ++i)
    yaml += "  - {id: d" + std::to_string(i) + ", name: L" + std::to_string(i) +
            (i ? ", parentGroupId: d" + std::to_string(i - 1) : std::string()) + "}\n";
  yaml += "profiles:\n";
  for (const char* group : {"g3", "g2", "c1", "d19", "missing", "7", "self"})
    yaml += "  - {type: ssh, name: " + std::string(group) + ", group: " + group + ", options: {host: h}}\n";
  const auto got = summary(yaml);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], "g3 0 h 22 root {Prod/East/a/b}");
  EXPECT_EQ(got[1], "g2 0 h 22 root {Prod/East}");
  EXPECT_EQ(got[2], "c1 0 h 22 root {Y/X/Y/X/Y/X/Y/X/Y/X/Y/X/Y/X/Y/X}");
  EXPECT_EQ(got[3], "d19 0 h 22 root {L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/L14/L15/L16/L17/L18/L19}");
  EXPECT_EQ(got[4], "missing 0 h 22 root {}");
  EXPECT_EQ(got[5], "h 0 h 22 root {}");  // a bare-number id or name is no text
  EXPECT_EQ(got[6], "self 0 h 22 root {S/S/S/S/S/S/S/S/S/S/S/S/S/S/S/S}");
  // Without a groups list the profile's group is a path itself.
  EXPECT_EQ(summary("profiles: [{type: ssh, group: ' Prod \\ East/ ', options: {host: h}}]"),
            (std::vector<std::string>{"h 0 h 22 root {Prod/East}"}));
}

TEST(Tabby, TakesTheFirstUsableKeyFile) {
  testsupport::TempDir dir;
  const auto key = dir.write("keys/web key", "k");
  dir.write(".ssh/id_rsa", "k");
  const ImportFolders folders{dir.path() / ".ssh", dir.path()};
  const std::string url = "file://" + dir.path().string() + "/keys/web%20key";
  const std::string yaml =
      "profiles:\n  - type: ssh\n    options:\n      host: web\n      user: me\n      privateKeys:\n"
      "        - vault://key/1\n        - 17\n        - ~/.ssh/id_rsa\n        - ~/keys/%h-%r.pub\n"
      "        - file://otherhost/keys/web%20key\n        - '" +
      url + "'\n";
  const auto read = read_tabby(yaml, folders);
  ASSERT_TRUE(read && read->size() == 1);
  EXPECT_EQ(read->front().identity_file, key);
}

TEST(Tabby, ReportsSyntaxErrorsWithTheirPlace) {
  const auto read = read_tabby("name: \xC3\xA9\xC3\xA9\nx: \"unclosed\n", kFolders);
  ASSERT_FALSE(read.has_value());
  // At the end of the text: 22 characters but 24 bytes, as two letters take two bytes.
  EXPECT_EQ(read.error(), "found unexpected end of stream at byte 24 line 3 column 1");
  for (const char* empty : {"", "# only a comment\n", "just text", "profiles: 3"})
    EXPECT_EQ(summary(empty), std::vector<std::string>{}) << empty;
}

TEST(Tabby, SharesAliasedNodesAndCapsNesting) {
  EXPECT_EQ(
      summary(
          "options: &o {host: a.example}\nprofiles:\n  - {type: ssh, options: *o}\n  - {type: ssh, name: b, options: *o}\n"),
      (std::vector<std::string>{"a.example 0 a.example 22 root {}", "b 0 a.example 22 root {}"}));
  // Aliases of aliases: expanded copies would hold 10^9 scalars.
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 9; ++i) {
    const std::string refs = "*a" + std::to_string(i - 1);
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + refs;
    for (int n = 1; n < 10; ++n) laughs += ", " + refs;
    laughs += "]\n";
  }
  EXPECT_EQ(summary(laughs + "profiles: []\n"), std::vector<std::string>{});
  const auto cycle = read_tabby("profiles: &p [{type: ssh, options: {host: h}}, *p]\n", kFolders);
  ASSERT_FALSE(cycle.has_value());
  EXPECT_NE(cycle.error().find("undefined alias"), std::string::npos);
  const auto deep = read_tabby(std::string(300, '[') + std::string(300, ']'), kFolders);
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("256"), std::string::npos);
}

TEST(FileUrl, GivesLocalPathsOnly) {
  const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
      {"file:///home/u/key%20one", "/home/u/key one"},
      {"file:///C:/keys/id", "/C:/keys/id"},
      {"file:///k?x#y", "/k"},
      {"file://host/k", std::nullopt},
      {"file:///k%00", std::nullopt},
      {"file:///k%2", std::nullopt},
      {"file:///k%zz", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(file_url_path(url), want) << url;
}

}  // namespace
}  // namespace korvane::host
