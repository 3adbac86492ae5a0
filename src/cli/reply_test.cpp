#include "cli/reply.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvane::cli {
namespace {

TEST(CliReply, IsWrittenCompactTypeFirstMembersInOrder) {
  struct Case {
    CliReply reply;
    const char* json;
  };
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
    auto read = read_cli_reply(c.json);
    ASSERT_TRUE(read) << c.json << ": " << read.error();
    if (!std::holds_alternative<CliError>(c.reply) || std::get<CliError>(c.reply).code != CliErrorCode::BadRequest)
      EXPECT_TRUE(*read == c.reply) << c.json;
  }
}

TEST(CliReply, IsReadInAnyMemberOrderAndRefusedWithItsPlace) {
  struct Case {
    const char* json;
    std::optional<CliReply> want;
    const char* error;
  };
  const Case cases[] = {
      {R"({"code":3,"extra":[{}],"type":"exit"})", reply::Exit{3}, ""},
      {R"({"message":"m","type":"error","code":"host_in_use"})", CliError{CliErrorCode::HostInUse, "m"}, ""},
      {R"({"type":"exit","code":2147483648})", std::nullopt,
       "invalid value: integer `2147483648`, expected i32 at line 1 column 32"},
      {R"({"type":"exit"})", std::nullopt, "missing field `code` at line 1 column 15"},
      {R"({"type":"exit","code":1,"code":2})", std::nullopt, "duplicate field `code` at line 1 column 31"},
      {R"({"type":"error","code":"bogus","message":"m"})", std::nullopt, "unknown variant `bogus`"},
      {R"({"type":"hosts","hosts":[]})", std::nullopt, "unknown variant `hosts`"},
      {R"({"type":"transfer_done","files":0,"bytes":0,"skipped":0,"failed":0,"deleted":0,"failures":[1]})",
       std::nullopt, "invalid type: integer `1`, expected a string at line 1 column 92"},
      {R"({"type":"activated"} x)", std::nullopt, "trailing characters at line 1 column 22"},
  };
  for (const auto& c : cases) {
    auto read = read_cli_reply(c.json);
    if (c.want) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_TRUE(*read == *c.want) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_TRUE(read.error().starts_with(c.error)) << c.json << ": " << read.error();
    }
  }
}

}  // namespace
}  // namespace korvane::cli
