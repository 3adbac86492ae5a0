/*
 * Checks how a session file becomes a link target or a translated refusal. Most cases write real
 * bytes to a temporary directory and pass them through startup::read_session_file before
 * parse_session_request, so text decoding and parsing are tested together. One table holds files
 * that must open, the other files that must be refused; a missing file and a read failure follow
 * on their own.
 */
#include "host/session_request.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/startup/session_file.h"
#include "i18n/i18n.h"

namespace korvane::host {
namespace {

// Right for ASCII only, where the high byte of a UTF-16 unit is zero: "Hi" becomes ff fe 48 00 69
// 00.
std::string utf16le_with_mark(std::string_view ascii) {
  std::string out("\xff\xfe", 2);
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

const std::string kOps =
    "[CONNECTION]\r\nProtocol=SSH\r\nHost=db.example\r\nPort=2200\r\n[CONNECTION:AUTHENTICATION]\r\nUserName=ops\r\n";

// The directory is removed with this object, so it must outlive the reading of the files it wrote.
struct Written {
  QTemporaryDir dir;
  std::string path(const std::string& name, const std::string& bytes) const {
    const std::string where = dir.filePath(QString::fromStdString(name)).toStdString();
    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before the path is returned. Binary mode keeps the line ends as given.
    std::ofstream(where, std::ios::binary) << bytes;
    return where;
  }
};

TEST(SessionRequest, OpensTheSshSessionOfAnXshellFile) {
  struct Case {
    std::string file;
    std::string bytes;
    std::optional<std::string> session_name;
    std::string name, address, user;
    std::uint16_t port;
  };
  // The expected name comes from the file's stem unless a session name with more than blanks is
  // given: "  Build box " is trimmed, while "   " falls back to "blank-name".
  const Case cases[] = {
      {"prod.xsh", kOps, std::nullopt, "prod", "db.example", "ops", 2200},
      {"prod16.xsh", utf16le_with_mark(kOps), std::nullopt, "prod16", "db.example", "ops", 2200},
      // GB18030 text (a Chinese user name), no Port (22), a lower-case protocol, a Chinese file name.
      {"生产库.xsh",
       "[CONNECTION]\nProtocol=ssh\nHost=10.0.0.5\n[CONNECTION:AUTHENTICATION]\nUserName=\xb9\xdc\xc0\xed\xd4\xb1\n",
       std::nullopt, "生产库", "10.0.0.5", "管理员", 22},
      {"named.xsh", kOps, "  Build box ", "Build box", "db.example", "ops", 2200},
      {"blank-name.xsh", kOps, "   ", "blank-name", "db.example", "ops", 2200},
  };
  Written written;
  for (const auto& c : cases) {
    const auto file = startup::read_session_file(written.path(c.file, c.bytes));
    auto target = parse_session_request(file, c.session_name);
    // Stops the test on a refusal, since the target's fields may not be read when it holds an
    // error.
    ASSERT_TRUE(target) << c.file << ": " << target.error().toStdString();
    EXPECT_EQ(target->host.name, c.name) << c.file;
    EXPECT_EQ(target->host.address, c.address) << c.file;
    EXPECT_EQ(target->host.username, c.user) << c.file;
    EXPECT_EQ(target->host.port, c.port) << c.file;
    EXPECT_FALSE(target->sftp) << c.file;
    EXPECT_FALSE(target->password) << c.file;
    EXPECT_TRUE(target->host.no_password) << c.file << ": the login asks rather than read a saved password";
  }
}

TEST(SessionRequest, RefusesWhatItCannotOpenWithItsReason) {
  Written written;
  // Supplies a valid user, so a refusal comes from the lines under test. Those lines must end in a
  // newline, or the next section header would run into the last of them.
  auto connection = [](std::string_view lines) {
    return "[CONNECTION]\n" + std::string(lines) + "[CONNECTION:AUTHENTICATION]\nUserName=ops\n";
  };
  struct Case {
    std::string file;
    std::string bytes;
    std::string key;
    // The arguments the message takes besides the path, which is added for every case in the loop.
    i18n::Args more;
  };
  const Case cases[] = {
      {"sftp.xsh",
       connection("Protocol=SFTP\nHost=db.example\n"),
       "host.session_file.unsupported_protocol",
       {{"protocol", "SFTP"}}},
      {"telnet.xsh",
       connection("Protocol=Telnet\nHost=db.example\n"),
       "host.session_file.unsupported_protocol",
       {{"protocol", "TELNET"}}},
      {"no-host.xsh", connection("Protocol=SSH\n"), "host.session_file.no_address", {}},
      {"blank-host.xsh", connection("Protocol=SSH\nHost=  \n"), "host.session_file.no_address", {}},
      // An address that a proxy command or a peer would read as an option.
      {"option.xsh", connection("Protocol=SSH\nHost=-oProxyCommand=x\n"), "host.session_file.no_address", {}},
      {"no-user.xsh", "[CONNECTION]\nProtocol=SSH\nHost=db.example\n", "host.session_file.no_user", {}},
      {"port-zero.xsh", connection("Protocol=SSH\nHost=db.example\nPort=0\n"), "host.session_file.invalid_port", {}},
      {"port-word.xsh", connection("Protocol=SSH\nHost=db.example\nPort=ssh\n"), "host.session_file.invalid_port", {}},
  };
  for (const auto& c : cases) {
    const std::string path = written.path(c.file, c.bytes);
    auto target = parse_session_request(startup::read_session_file(path));
    ASSERT_FALSE(target) << c.file;
    // The path goes first and the rest after it, as session_error builds them. Comparing the whole
    // translated text catches a wrong key as well as a wrong argument.
    i18n::Args args{{"path", path}};
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(target.error(), i18n::localize(c.key, args)) << c.file;
  }

  const std::string absent = written.dir.filePath("absent.xsh").toStdString();
  EXPECT_EQ(parse_session_request(startup::read_session_file(absent)).error(),
            i18n::localize("host.session_file.missing", {{"path", absent}}));
  // The failure is built by hand, so the test needs no file that the system refuses to read.
  const startup::SessionFile denied{"locked.xsh", startup::SessionFailed{"Permission denied"}};
  EXPECT_EQ(parse_session_request(denied).error(),
            i18n::localize("host.session_file.unreadable", {{"path", "locked.xsh"}, {"error", "Permission denied"}}));
}

}  // namespace
}  // namespace korvane::host
