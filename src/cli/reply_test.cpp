/*
 * Checks the reply text from both ends: write_cli_reply must give the exact JSON of each row, and
 * the readers must take such text back or refuse it with the stated message. Plain replies are
 * read with the testing helper read_cli_reply and compared as values. Host and credential replies
 * are read with read_cli_reply_or_record and compared as text, since that reader hands their
 * payload on as it stands. A changed member name, order or null rule therefore shows up as a text
 * difference.
 */
#include "cli/reply.h"

#include <gtest/gtest.h>

#include <optional>

#include "cli/testing/read_reply.h"

namespace korvane::cli {
namespace {

TEST(CliReply, IsWrittenCompactTypeFirstMembersInOrder) {
  struct Case {
    CliReply reply;
    const char* json;
  };
  // The rows sit on edges: -143 needs a signed exit code, and 18446744073709551615 is the largest
  // std::uint64_t, which would lose digits in a double. In the last row eight bytes go in; 0x7f
  // passes unescaped, and the single byte 0xff comes out as the three bytes ef bf bd.
  const Case cases[] = {
      {reply::Activated{}, R"({"type":"activated"})"},
      {reply::Exit{-143}, R"({"type":"exit","code":-143})"},
      {reply::Progress{1, 2, 18446744073709551615u, 4},
       R"({"type":"progress","files":1,"total_files":2,"bytes":18446744073709551615,"total_bytes":4})"},
      {reply::TransferDone{3, 10, 1, 0, 2, {}},
       R"({"type":"transfer_done","files":3,"bytes":10,"skipped":1,"failed":0,"deleted":2,"failures":[]})"},
      {reply::TransferDone{0, 0, 0, 2, 0, {"a: denied", "b"}},
       R"({"type":"transfer_done","files":0,"bytes":0,"skipped":0,"failed":2,"deleted":0,"failures":["a: denied","b"]})"},
      {reply::Context{"u", "h", "/srv/ä", "bash", "bash 5.2"},
       R"({"type":"context","user":"u","host":"h","cwd":"/srv/ä","shell":"bash","interp":"bash 5.2"})"},
      {CliError{CliErrorCode::NotSsh, "x"}, R"({"type":"error","code":"not_ssh","message":"x"})"},
      {CliError{CliErrorCode::NotRunning, "y"}, R"({"type":"error","code":"not_running","message":"y"})"},
      // Only '"', '\' and control characters are escaped; bytes that are not UTF-8 become U+FFFD.
      {CliError{CliErrorCode::BadRequest, std::string("q\"\\\n\t\x01\x7f\xff", 8)},
       "{\"type\":\"error\",\"code\":\"bad_request\",\"message\":\"q\\\"\\\\\\n\\t\\u0001\x7f\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_cli_reply(c.reply), c.json);
    // The korvane command reads it back as it was, but for what U+FFFD stands for.
    auto read = testing::read_cli_reply(c.json);
    // An ASSERT, because *read below may not be used after a failed read; the remaining rows are
    // then not run.
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    // The bad_request row lost its 0xff byte in writing, so it must be readable but cannot compare
    // equal. holds_alternative has to come first, as std::get throws on a reply of another kind.
    if (!std::holds_alternative<CliError>(c.reply) || std::get<CliError>(c.reply).code != CliErrorCode::BadRequest) {
      EXPECT_TRUE(*read == c.reply) << c.json;
    }
  }
}

TEST(CliReply, IsReadInAnyMemberOrderAndRefusedWithItsPlace) {
  struct Case {
    const char* json;
    std::optional<CliReply> want;
    // The start of the expected message, so a row may leave out the place; unused when `want` is
    // set.
    const char* error;
  };
  // Columns count from 1. 2147483648 is one above the largest i32 and ends at column 32; a missing
  // `code` is noticed at the closing brace, column 15; the second `code` is caught at its colon,
  // column 31, before its value is read. The hosts row is refused by the helper, although
  // read_cli_reply_or_record would return it as a RecordReply.
  const Case cases[] = {
      {R"({"code":3,"extra":[{}],"type":"exit"})", reply::Exit{3}, ""},
      {R"({"message":"m","type":"error","code":"host_in_use"})", CliError{CliErrorCode::HostInUse, "m"}, ""},
      {R"({"type":"exit","code":2147483648})", std::nullopt,
       "invalid value: integer `2147483648`, expected i32 at line 1 column 32"},
      {R"({"type":"exit"})", std::nullopt, "missing field `code` at line 1 column 15"},
      {R"({"type":"exit","code":1,"code":2})", std::nullopt, "duplicate field `code` at line 1 column 31"},
      // A code of a newer app is kept as it came, for the command to show.
      {R"({"type":"error","code":"bogus","message":"m"})", CliError::of_unknown_code("bogus", "m"), ""},
      {R"({"type":"error","code":"secret_not_saved","message":"m"})", CliError{CliErrorCode::SecretNotSaved, "m"}, ""},
      {R"({"type":"error","code":7,"message":"m"})", std::nullopt, "invalid type: integer `7`, expected a string"},
      {R"({"type":"hosts","hosts":[]})", std::nullopt, "a hosts reply carries records"},
      {R"({"type":"nope"})", std::nullopt, "unknown variant `nope`"},
      {R"({"type":"transfer_done","files":0,"bytes":0,"skipped":0,"failed":0,"deleted":0,"failures":[1]})",
       std::nullopt, "invalid type: integer `1`, expected a string at line 1 column 92"},
      {R"({"type":"activated"} x)", std::nullopt, "trailing characters at line 1 column 22"},
  };
  for (const auto& c : cases) {
    auto read = testing::read_cli_reply(c.json);
    if (c.want) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_TRUE(*read == *c.want) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_TRUE(read.error().starts_with(c.error)) << c.json << ": " << read.error();
    }
  }
}

// Members without a value follow two rules: group, credential, os and key_path are written as
// null, while a host's address, port and route, a summary's line and the saved flags are left out.
TEST(CliReply, RecordsKeepTheirMembersAbsentOrNullAsEachRuleSays) {
  CliHost serial;
  serial.id = "s1";
  serial.name = "console";
  serial.protocol = "serial";
  serial.serial = CliSerial{"/dev/ttyUSB0", 9600, 8, "none", 1, "rts_cts"};
  CliHost ssh;
  ssh.id = "a";
  ssh.name = "web";
  ssh.group = "Prod/Web";
  ssh.protocol = "ssh";
  ssh.host = "10.0.0.5";
  ssh.port = 22;
  // Set but empty, so it is written as "user":""; the serial host's user is none and gets no
  // member.
  ssh.user = "";
  ssh.auth = "password";
  ssh.password_saved = false;
  // The second hop's host is gone; its null keeps the place in the chain, so two hops stay two.
  ssh.route = route::Jump{{"b", std::nullopt}};
  ssh.os = "debian";
  CliHost proxied = ssh;
  // None is not false: `ssh` writes "password_saved":false, this copy writes no such member.
  proxied.password_saved.reset();
  proxied.route = route::Proxy{"socks5", "p", 1080, std::nullopt, true};
  CliHost telnet;
  telnet.id = "t";
  telnet.protocol = "telnet";
  telnet.host = "sw";
  telnet.port = 23;
  telnet.user = "u";
  telnet.auth = "credential";
  telnet.credential = "c";
  telnet.route = route::ProxyCommand{"nc %h %p"};
  telnet.telnet = CliTelnet{std::nullopt, "Pass:"};
  telnet.temporary = true;
  CliCredential key{"k", "deploy key", "key", "root", std::nullopt, true, {"a", "b"}, std::nullopt, false};
  // A host or credential reply puts the record's members right beside "type"; the two deleted
  // kinds nest the record under "host" or "credential", next to members of their own such as
  // "forwards":3.
  const std::pair<CliReply, const char*> cases[] = {
      {reply::Hosts{}, R"({"type":"hosts","hosts":[]})"},
      {reply::Credentials{}, R"({"type":"credentials","credentials":[]})"},
      {reply::Hosts{{CliHostSummary{"s1", "console", std::nullopt, "serial", "", "/dev/ttyS0", 0, "9600 8N1",
                                    std::nullopt, false}}},
       R"({"type":"hosts","hosts":[{"id":"s1","name":"console","group":null,"protocol":"serial","user":"",)"
       R"("host":"/dev/ttyS0","port":0,"line":"9600 8N1","os":null,"temporary":false}]})"},
      {reply::Host{serial},
       R"({"type":"host","id":"s1","name":"console","group":null,"protocol":"serial","credential":null,)"
       R"("serial":{"device":"/dev/ttyUSB0","baud":9600,"data_bits":8,"parity":"none","stop_bits":1,)"
       R"("flow_control":"rts_cts"},"notes":"","os":null,"temporary":false})"},
      {reply::Host{ssh},
       R"({"type":"host","id":"a","name":"web","group":"Prod/Web","protocol":"ssh","host":"10.0.0.5","port":22,)"
       R"("user":"","auth":"password","credential":null,"password_saved":false,)"
       R"("route":{"type":"jump","hosts":["b",null]},"notes":"","os":"debian","temporary":false})"},
      {reply::Host{proxied},
       R"({"type":"host","id":"a","name":"web","group":"Prod/Web","protocol":"ssh","host":"10.0.0.5","port":22,)"
       R"("user":"","auth":"password","credential":null,)"
       R"("route":{"type":"proxy","kind":"socks5","host":"p","port":1080,"user":null,"password_saved":true},)"
       R"("notes":"","os":"debian","temporary":false})"},
      {reply::Host{telnet},
       R"({"type":"host","id":"t","name":"","group":null,"protocol":"telnet","host":"sw","port":23,"user":"u",)"
       R"("auth":"credential","credential":"c","route":{"type":"proxy_command","command":"nc %h %p"},)"
       R"("telnet":{"password_prompt":"Pass:"},"notes":"","os":null,"temporary":true})"},
      {reply::CredentialDeleted{key,
                                {CliHostSummary{"a", "web", "G", "ssh", "u", "h", 22, std::nullopt, "debian", false}}},
       R"({"type":"credential_deleted","credential":{"id":"k","name":"deploy key","kind":"key","user":"root",)"
       R"("key_path":null,"kept":true,"hosts":["a","b"],"passphrase_saved":false},"released":[{"id":"a","name":"web",)"
       R"("group":"G","protocol":"ssh","user":"u","host":"h","port":22,"os":"debian","temporary":false}]})"},
      {reply::HostDeleted{telnet, 3, 2},
       R"({"type":"host_deleted","host":{"id":"t","name":"","group":null,"protocol":"telnet","host":"sw","port":23,)"
       R"("user":"u","auth":"credential","credential":"c","route":{"type":"proxy_command","command":"nc %h %p"},)"
       R"("telnet":{"password_prompt":"Pass:"},"notes":"","os":null,"temporary":true},"forwards":3,"jump_users":2})"},
      {reply::Credential{key},
       R"({"type":"credential","id":"k","name":"deploy key","kind":"key","user":"root","key_path":null,)"
       R"("kept":true,"hosts":["a","b"],"passphrase_saved":false})"},
  };
  for (const auto& [reply, json] : cases) {
    EXPECT_EQ(write_cli_reply(reply), json);
    // The command takes records as their JSON, tagged by kind.
    auto read = read_cli_reply_or_record(json);
    ASSERT_TRUE(read) << json << ": " << read.error();
    // Null if the reader took the row for a plain reply, so it is asserted before use.
    const auto* record = std::get_if<RecordReply>(&*read);
    ASSERT_NE(record, nullptr) << json;
    EXPECT_EQ(record->json, json);
  }
}

}  // namespace
}  // namespace korvane::cli
