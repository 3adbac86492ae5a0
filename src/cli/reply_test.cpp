#include "cli/reply.h"

#include <gtest/gtest.h>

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
  for (const auto& c : cases) EXPECT_EQ(write_cli_reply(c.reply), c.json);
}

}  // namespace
}  // namespace korvane::cli
