#include "host/import/session_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/unicode.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

std::vector<std::string> listed(const std::filesystem::path& root, std::string_view extension) {
  auto found = find_session_files(root, extension);
  std::vector<std::string> out;
  if (auto* files = std::get_if<std::vector<SessionFile>>(&found))
    for (const auto& f : *files) out.push_back(f.path.filename().string() + "@" + f.group_path);
  return out;
}

std::string xshell(std::string_view protocol, std::string_view host, std::string_view extra = "") {
  return "[CONNECTION]\r\nProtocol=" + std::string(protocol) + "\r\nHost=" + std::string(host) + "\r\n" +
         std::string(extra);
}

TEST(SessionFolder, WalksNameOrderFilesFirstAndPassesLinksOver) {
  testsupport::TempDir dir;
  for (const char* name :
       {"b.xsh", "A.xsh", "Prod/web.XSH", "Prod/East/db.xsh", ".xsh", "four.xshx", "note.txt", "a/x.xsh"})
    dir.write(name, "");
  std::filesystem::create_symlink(dir.path() / "Prod", dir.path() / "Linked");
  std::filesystem::create_symlink(dir.path() / "A.xsh", dir.path() / "link.xsh");
  EXPECT_EQ(listed(dir.path(), "xsh"),
            (std::vector<std::string>{"A.xsh@", "b.xsh@", "web.XSH@Prod", "db.xsh@Prod/East", "x.xsh@a"}));
  // A single file is the one session, without a group.
  EXPECT_EQ(listed(dir.path() / "Prod" / "web.XSH", "xsh"), (std::vector<std::string>{"web.XSH@"}));
  EXPECT_TRUE(std::holds_alternative<ImportMissing>(find_session_files(dir.path() / "none", "xsh")));
}

TEST(SessionFolder, FindsSixteenLevelsAndStopsAtTheFileCap) {
  testsupport::TempDir dir;
  std::string deep;
  for (int level = 1; level <= 17; ++level) {
    deep += "d" + std::to_string(level) + "/";
    dir.write(deep + "s" + std::to_string(level) + ".ini", "");
  }
  const auto found = listed(dir.path(), "ini");
  ASSERT_EQ(found.size(), 16u);
  EXPECT_TRUE(found.back().starts_with("s16.ini@d1/d2/")) << found.back();

  testsupport::TempDir many;
  for (int folder = 0; folder < 5; ++folder)
    for (int file = 0; file < 5000; ++file)
      many.write("f" + std::to_string(folder) + "/" + std::to_string(file) + ".ini", "");
  EXPECT_EQ(listed(many.path(), "ini").size(), kMaxSessionFiles);
}

// Root lists every folder, so as root the read runs in a child that has given that up.
TEST(SessionFolder, AnUnlistableSubfolderFailsTheRead) {
  testsupport::TempDir dir;
  dir.write("ok.xsh", "[CONNECTION]\nProtocol=SSH\nHost=a\n");
  dir.write("locked/x.xsh", "");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir.path() / "ok.xsh").c_str(), 0644);
  ::chmod((dir.path() / "locked").c_str(), 0);
  const auto names_locked = [&] {
    const auto outcome = read_session_folder(ImportSource::Xshell, dir.path(), dir.path());
    const auto* failed = std::get_if<ImportFailed>(&outcome);
    return failed && failed->error.find("locked") != std::string::npos;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(names_locked());
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      ::_exit(::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0 && names_locked() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::chmod((dir.path() / "locked").c_str(), 0700);
}

TEST(XshellSession, KeepsSshAndTelnetSessions) {
  struct Case {
    std::string text;
    std::optional<std::string> want;  // protocol address port user
  };
  const Case cases[] = {
      {xshell("ssh", "web.example"), "0 web.example 22 "},
      {xshell("TELNET", "sw1", "Port=+2323\r\n"), "1 sw1 2323 "},
      {xshell("SSH", "a", "Port=0\r\n[CONNECTION:AUTHENTICATION]\r\nUserName= deploy \r\n"), "0 a 22 deploy"},
      {xshell("SFTP", "a"), std::nullopt},
      {xshell("SSH", "  "), std::nullopt},
      {"[CONNECTION]\nHost=a\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = xshell_candidate(c.text, SessionFile{"/s/Prod/web.xsh", "Prod"});
    if (!c.want) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(
        std::to_string(int(got->protocol)) + " " + got->address + " " + std::to_string(got->port) + " " + got->user,
        *c.want);
    EXPECT_EQ(got->name, "web");
    EXPECT_EQ(got->group_path, "Prod");
    EXPECT_FALSE(got->identity_file);
  }
}

TEST(SecureCrtSession, ReadsHexPortsKeysAndPassesTemplatesOver) {
  testsupport::TempDir dir;
  const auto key = dir.write("keys/deploy", "k");
  dir.write("keys/deploy.pub", "k");
  auto session = [](std::string_view protocol, std::string_view lines) {
    return "S:\"Protocol Name\"=" + std::string(protocol) + "\r\nS:\"Hostname\"=h.example\r\n" + std::string(lines);
  };
  struct Case {
    const char* name;
    std::string text;
    SessionFile file;
    std::optional<std::string> want;  // protocol port user key
  };
  const std::string identity = "S:\"Identity Filename V2\"=" + key.string() + ".pub::rawkey\r\n";
  const Case cases[] = {
      {"ssh2 hex port",
       session("SSH2", "D:\"[SSH2] Port\"=000008ae\r\n   S:\"Username\"=u\r\n"),
       {"/s/a.ini", ""},
       "0 2222 u -"},
      {"zero port", session("ssh2", "D:\"[SSH2] Port\"=00000000\r\n"), {"/s/a.ini", ""}, "0 22  -"},
      {"ssh1",
       session("SSH1", "D:\"[SSH1] Port\"=00000016\r\nD:\"[SSH2] Port\"=00000017\r\n"),
       {"/s/a.ini", ""},
       "0 22  -"},
      {"telnet port, no key", session("Telnet", "D:\"Port\"=00000017\r\n" + identity), {"/s/a.ini", ""}, "1 23  -"},
      {"key beside the .pub", session("SSH2", identity), {"/s/a.ini", ""}, "0 22  " + key.string()},
      {"overflow", session("SSH2", "D:\"[SSH2] Port\"=100000016\r\n"), {"/s/a.ini", ""}, "0 22  -"},
      {"other protocol", session("RDP", ""), {"/s/a.ini", ""}, std::nullopt},
      {"template at the top", session("SSH2", ""), {"/s/DEFAULT.ini", ""}, std::nullopt},
      {"Default in a folder", session("SSH2", ""), {"/s/g/Default.ini", "g"}, "0 22  -"},
      {"folder data", session("SSH2", ""), {"/s/g/__FolderData__.ini", "g"}, std::nullopt},
      {"empty host", "S:\"Protocol Name\"=SSH2\nS:\"Hostname\"=\n", {"/s/a.ini", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = securecrt_candidate(c.text, c.file, dir.path() / ".ssh");
    if (!c.want) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(std::to_string(int(got->protocol)) + " " + std::to_string(got->port) + " " + got->user + " " +
                  (got->identity_file ? got->identity_file->string() : "-"),
              *c.want)
        << c.name;
  }
}

TEST(SessionFolderRead, DecodesEachFileAndDropsGitRemotes) {
  testsupport::TempDir dir;
  const std::string text = xshell("SSH", "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8");
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = base::next_char_lossy(text, i);
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  dir.write("a.xsh", text);
  dir.write("b.xsh", utf16);
  dir.write("c.xsh", xshell("SSH", "github.com"));
  const auto outcome = read_session_folder(ImportSource::Xshell, dir.path(), dir.path());
  ASSERT_TRUE(std::holds_alternative<ImportFound>(outcome));
  const auto& found = std::get<ImportFound>(outcome).candidates;
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].address, found[1].address);
}

}  // namespace
}  // namespace korvane::host
