#include "host/import/ssh_config.h"

#include <gtest/gtest.h>

#include <random>

#include "host/import/testing/map_config_files.h"
#include "host/import/testing/walked_settings.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

using testing::MapConfigFiles;

const ImportFolders kFolders{"/home/u/.ssh", "/home/u"};

// name address port user proxy, one text per candidate.
std::vector<std::string> summary(const std::vector<ImportCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates)
    out.push_back(c.name + " " + c.address + " " + std::to_string(c.port) + " " + c.user +
                  (c.proxy_command ? " [" + *c.proxy_command + "]" : "") +
                  (c.group_path.empty() ? "" : " {" + c.group_path + "}"));
  return out;
}

std::vector<std::string> read(std::string_view text, std::map<std::string, std::string> files = {}) {
  return summary(read_ssh_config(text, kFolders, MapConfigFiles(std::move(files)), "me"));
}

TEST(SshConfig, ResolvesTheFirstValueOfEachSetting) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"tokens in HostName", "Host a b\n  HostName %h.example%%\n", {"a a.example% 22 me", "b b.example% 22 me"}},
      {"wildcard after", "Host web\n User root\nHost *\n User admin\n Port 2200\n", {"web web 2200 root"}},
      {"wildcard before", "Host *\n User admin\nHost web\n User root\n", {"web web 22 admin"}},
      {"negated alias",
       "Host * !bastion\n User admin\nHost bastion web\n",
       {"bastion bastion 22 me", "web web 22 admin"}},
      {"invalid ports pass", "Host a\n Port 0\n Port 70000\n Port x\n Port +2222\n Port 3333\n", {"a a 2222 me"}},
      {"first spelling wins", "Host Web\n HostName one\nHost web\n HostName two\n", {"Web one 22 me"}},
      {"same endpoint once", "Host a\n HostName h\nHost b\n HostName H\n", {"a h 22 me"}},
      {"a user makes it new", "Host a\n HostName h\nHost b\n HostName h\n User x\n", {"a h 22 me", "b h 22 x"}},
      {"proxy tokens stay", "Host a\n ProxyCommand ssh -W %h:%p jump  \n", {"a a 22 me [ssh -W %h:%p jump]"}},
      // ssh -G takes "none" as the first value: a host can opt out of a proxy given to all.
      {"proxy none opts out",
       "Host a\n ProxyCommand none\nHost *\n ProxyCommand nc %h %p\n",
       {"a a 22 me", "b b 22 me [nc %h %p]"}},
      {"Match all", "Host a\n User x\nMatch all\n Port 2\nHost b\n", {"a a 2 x", "b b 2 me"}},
      {"other Match never", "Match host a\n User x\nMatch exec true\n Port 2\nHost a\n", {"a a 22 me"}},
      {"before the first Host", "User first\nHost a\n User later\n", {"a a 22 first"}},
      {"wildcards are no hosts", "Host *.example !x ?\n User y\n", {}},
      {"group after Host",
       "# Korvane group: lost\nHost a b\n  # Korvane group:  Prod \\ East \nHost c\n",
       {"a a 22 me {Prod/East}", "b b 22 me {Prod/East}", "c c 22 me"}},
      {"quotes and equals", "Host=\"a\"\nHostName = 'x y' z\nUser\t\"me two\"\n", {"a x y 22 me two"}},
      {"comments end arguments", "Host a #b\n Port 2 #3\n", {"a a 2 me"}},
      {"empty address", "Host a\n HostName \"\"\n HostName %\n", {"a % 22 me"}},
      {"blank HostName", "Host a\n HostName \" x \"\nHost b\n HostName \" \"\n", {"a x 22 me"}},
      {"keyword case", "HOST a\nHOSTNAME x\nuSeR y\n", {"a x 22 y"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    if (std::string_view(c.name) == "proxy none opts out") text += "Host b\n";
    EXPECT_EQ(read(text), c.want) << c.name;
  }
}

TEST(SshConfig, IncludesGlobSortAndGuard) {
  const std::map<std::string, std::string> files = {
      {"/home/u/.ssh/conf.d/b.conf", "Host b\n User from-b\n"},
      {"/home/u/.ssh/conf.d/a.conf", "Host a\n"},
      {"/home/u/.ssh/conf.d/.hidden.conf", "Host hidden\n"},
      {"/home/u/.ssh/conf.d/sub/c.conf", "Host c\n"},
      {"/home/u/extra", "Host e\nPort 7\n"},
      {"/home/u/.ssh/guarded", "User guarded\nHost g\n"},
      {"/etc/abs", "Host abs\n"},
  };
  const auto got = read(
      "Include conf.d/*.conf ~/extra /etc/abs\n"
      "Include conf.d/.*\n"
      "Host nothing-matches\n"
      "  Include guarded\n"  // nothing in it applies to other hosts, not even its top lines
      "Host b\n"
      "  User outer\n",
      files);
  const std::vector<std::string> want = {
      "a a 22 me",     "b b 22 from-b",       "e e 7 me",
      "abs abs 22 me", "hidden hidden 22 me", "nothing-matches nothing-matches 22 guarded",
      "g g 22 me"};
  EXPECT_EQ(got, want);
}

// The Host blocks of a parse, those of included files among them.
std::size_t count_hosts(const std::vector<ConfigItem>& items) {
  std::size_t hosts = 0;
  for (const auto& item : items) {
    if (std::holds_alternative<HostItem>(item.item)) ++hosts;
    if (const auto* include = std::get_if<IncludeItem>(&item.item)) hosts += count_hosts(include->items);
  }
  return hosts;
}

TEST(SshConfig, AFileThatIncludesItselfIsReadOnce) {
  // Twice on each line: without the chain check this is 2^16 parses.
  const std::map<std::string, std::string> files = {{"/home/u/.ssh/loop", "Host x\nInclude loop loop\n"}};
  const auto items = parse_ssh_config("Include loop loop\n", kFolders, MapConfigFiles(files));
  const std::size_t hosts = count_hosts(items);
  EXPECT_EQ(hosts, 2u);  // the file once under each Include of the top file
}

TEST(SshConfig, IncludesStopAtTheirFileBudget) {
  // Eight files that each include all: a file is kept off its own chain, and still the
  // chains of distinct files number in the millions without a budget.
  std::map<std::string, std::string> files;
  for (int i = 0; i < 8; ++i)
    files["/home/u/.ssh/f" + std::to_string(i)] = "Host h" + std::to_string(i) + "\nInclude f*\n";
  const auto items = parse_ssh_config("Include f*\n", kFolders, MapConfigFiles(files));
  const std::size_t hosts = count_hosts(items);
  EXPECT_EQ(hosts, kMaxIncludedFiles);
  EXPECT_EQ(summary(read_ssh_config("Include f*\n", kFolders, MapConfigFiles(files), "me")),
            (std::vector<std::string>{"h0 h0 22 me", "h1 h1 22 me", "h2 h2 22 me", "h3 h3 22 me", "h4 h4 22 me",
                                      "h5 h5 22 me", "h6 h6 22 me", "h7 h7 22 me"}));
}

TEST(SshConfig, KeepsOnlyImportableIdentityFiles) {
  testsupport::TempDir dir;
  const auto ssh = dir.path() / ".ssh";
  dir.write(".ssh/id_rsa", "k");
  dir.write("keys/web", "k");
  dir.write("keys/web.pub", "k");
  dir.write("keys/me-web2", "k");
  const ImportFolders folders{ssh, dir.path()};
  const std::string text =
      "Host default\n IdentityFile ~/.ssh/id_rsa\n"
      "Host web\n IdentityFile keys/%h\n"
      "Host pub\n IdentityFile ~/keys/web.pub\n"
      "Host tokens\n HostName web2\n IdentityFile %d/keys/%u-%h\n"
      "Host none\n IdentityFile NONE\n IdentityFile keys/web\n"
      "Host missing\n IdentityFile keys/nothing\n";
  const auto got = read_ssh_config(text, folders, DiskConfigFiles(), "me");
  ASSERT_EQ(got.size(), 6u);
  const std::optional<std::filesystem::path> want[] = {
      std::nullopt, dir.path() / "keys/web", std::nullopt, dir.path() / "keys/me-web2", std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].identity_file, want[i]) << got[i].name;
}

TEST(SshConfig, TheLocalUserComesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> user, username;
    const char* want;
  } cases[] = {
      {" alice ", "bob", "alice"},
      {"  ", "bob", "bob"},       // blank counts as unset
      {"caf\xFF", "bob", "bob"},  // so does text that is not UTF-8
      {std::nullopt, std::nullopt, "root"},
  };
  for (const auto& c : cases) {
    testsupport::ScopedEnv user("USER", c.user), username("USERNAME", c.username);
    EXPECT_EQ(local_user_name(), c.want);
  }
}

TEST(GlobMatch, MatchesTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "", true},        {"a*b*c", "aXbYbc", true}, {"a*b", "ab", true},
      {"a?c", "abc", true},   {"a?c", "ac", false},      {"*.example", "x.example.org", false},
      {"web", "web1", false}, {"?", "\xC3\xA9", true},  // one character, two bytes
      {"**x", "yyx", true},   {"a*", "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Random configs of literal, wildcard and negated blocks, Match lines and nested Includes:
// the index must give every alias what the walk of every item gives it.
TEST(HostSettingsIndex, AgreesWithTheWalkOfEveryItem) {
  std::mt19937 random(82);
  const std::vector<std::string> names = {"a", "b", "web", "Web", "db1", "db2", "x.example"};
  const std::vector<std::string> patterns = {"a",   "b",  "web",  "db1", "db2", "*",
                                             "db*", "!a", "!db*", "?",   "x.*", "WEB"};
  const std::vector<std::string> lines = {"HostName h%h",  "Port 22", "Port 0",         "Port 2200",
                                          "User u",        "User v",  "IdentityFile k", "ProxyCommand none",
                                          "ProxyCommand p"};
  auto pick = [&](const auto& list) { return list[random() % list.size()]; };
  auto block_text = [&](int blocks, bool include) {
    std::string text;
    for (int i = 0; i < blocks; ++i) {
      const auto roll = random() % 10;
      if (roll == 0) {
        text += random() % 2 ? "Match all\n" : "Match host a\n";
      } else if (roll == 1 && include) {
        text += "Include inc" + std::to_string(random() % 3) + "\n";
      } else {
        text += "Host";
        for (int n = 1 + random() % 3; n > 0; --n) text += " " + pick(random() % 2 ? names : patterns);
        text += "\n";
      }
      for (int n = random() % 3; n > 0; --n) text += " " + pick(lines) + "\n";
    }
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::map<std::string, std::string> files;
    for (int f = 0; f < 3; ++f) files["/home/u/.ssh/inc" + std::to_string(f)] = block_text(4, f < 2);
    const std::string text = pick(lines) + "\n" + block_text(8, true);
    const auto items = parse_ssh_config(text, kFolders, MapConfigFiles(files));
    const HostSettingsIndex index(items);
    for (const auto& name : names) {
      const std::string lower = name == "Web" ? "web" : name;
      HostSettings walked;
      bool applies = true;
      testing::resolve_host_settings(items, lower, applies, false, walked);
      ASSERT_EQ(index.resolve(lower), walked) << text << "alias " << lower;
    }
  }
}

}  // namespace
}  // namespace korvane::host
