// The OpenSSH client itself is the oracle: `ssh -G` prints the settings it would use for an
// alias, and the reader must give each host it finds the same hostname, port, user and
// proxy command.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "base/unicode.h"
#include "host/import/ssh_config.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

struct Resolved {
  std::string host_name;  // lower-cased: ssh and the reader may differ in case only
  std::string port;
  std::string user;
  std::string proxy_command;  // empty for none
  bool operator==(const Resolved&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Resolved& r) {
  return out << r.host_name << " " << r.port << " " << r.user << " [" << r.proxy_command << "]";
}

Resolved from_ssh(const std::filesystem::path& config, const std::string& alias) {
  const auto run = testsupport::run({"ssh", "-G", "-F", config.string(), alias});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  Resolved out;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "hostname") out.host_name = base::unicode_lower(value);
    if (key == "port") out.port = value;
    if (key == "user") out.user = value;
    if (key == "proxycommand" && value != "none") out.proxy_command = value;
  }
  return out;
}

Resolved from_reader(const ImportCandidate& c) {
  return Resolved{base::unicode_lower(c.address), std::to_string(c.port), c.user, c.proxy_command.value_or("")};
}

std::string login_name() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? pw->pw_name : "root";
}

class SshConfigOracle : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::find_program("ssh")) GTEST_SKIP() << "no ssh client";
  }

  // Every candidate agrees with ssh; `sample` limits how many are asked (0: all).
  std::vector<ImportCandidate> check(const std::string& text, std::size_t sample = 0) {
    const auto config = dir_.write("config", text);
    auto candidates = read_ssh_config(text, {dir_.path() / ".ssh", dir_.path()}, DiskConfigFiles(), login_name());
    std::vector<std::size_t> asked(candidates.size());
    std::iota(asked.begin(), asked.end(), 0);
    if (sample && sample < asked.size()) {
      std::mt19937 random(2000);
      std::shuffle(asked.begin(), asked.end(), random);
      asked.resize(sample);
    }
    for (const auto i : asked)
      EXPECT_EQ(from_reader(candidates[i]), from_ssh(config, candidates[i].name)) << candidates[i].name;
    return candidates;
  }

  testsupport::TempDir dir_;
};

TEST_F(SshConfigOracle, AgreesOnBlocksMatchAndProxies) {
  const std::string text =
      "Port 2022\n"
      "Host quiet.prod\n"  // opts out of the proxy that the block below gives all of .prod
      "  ProxyCommand none\n"
      "Host *.prod !skip.prod\n"
      "  User ops\n"
      "  ProxyCommand ssh -W %h:%p bastion\n"
      "Host web.prod skip.prod db\n"
      "  HostName %h.example.net\n"
      "  User web\n"
      "  Port 2200\n"
      "Host DB Other\n"
      "  HostName Other.Example\n"
      "Match all\n"
      "  User everyone\n"
      "Host late\n"
      "  Port 7\n"
      "Host *\n"
      "  ProxyCommand nc %h %p\n";
  const auto got = check(text);
  ASSERT_EQ(got.size(), 6u);  // "DB" is the second spelling of "db"
}

TEST_F(SshConfigOracle, AgreesOnIncludes) {
  dir_.write("conf.d/b.conf", "Host inc-b\n  User b\n");
  dir_.write("conf.d/a.conf", "Host inc-a\n  Port 2001\nHost *\n  User from-a\n");
  dir_.write("conf.d/.dot.conf", "Host inc-dot\n");
  dir_.write("conf.d/notes.txt", "Host not-included\n");
  dir_.write("guarded.conf", "User guarded\nHost inc-guarded\n  Port 2002\n");
  const auto base = dir_.path().string();
  const std::string text =
      "Host first\n  Port 2000\n"
      "Include " +
      base +
      "/conf.d/*.conf\n"
      "Include " +
      base +
      "/conf.d/.*.conf\n"
      "Host nomatch\n"
      "  Include " +
      base +
      "/guarded.conf\n"
      "Host last\n";
  const auto got = check(text);
  std::vector<std::string> names;
  for (const auto& c : got) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"first", "inc-a", "inc-b", "inc-dot", "nomatch", "inc-guarded", "last"}));
}

TEST_F(SshConfigOracle, AgreesOnASampleOfTwoThousandHosts) {
  std::mt19937 random(47);
  std::string text = "Host *.db\n  User dba\nHost web-1*\n  Port 2222\n";
  for (int i = 0; i < 2000; ++i) {
    const std::string alias = (i % 5 == 0 ? "n" + std::to_string(i) + ".db" : "web-" + std::to_string(i));
    text += "Host " + alias + (i % 7 == 0 ? " alt-" + std::to_string(i) : "") + "\n";
    if (random() % 2) text += "  HostName 10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "\n";
    if (random() % 3 == 0) text += "  User u" + std::to_string(random() % 9) + "\n";
    if (random() % 4 == 0) text += "  Port " + std::to_string(1000 + random() % 60000) + "\n";
    if (random() % 9 == 0) text += "  ProxyCommand ssh -W %h:%p jump" + std::to_string(i) + "\n";
  }
  text += "Host *\n  User fallback\n  ProxyCommand nc %h %p\n";
  const auto got = check(text, 40);
  EXPECT_GT(got.size(), 2000u);
}

}  // namespace
}  // namespace korvane::host
