#include "cli/request.h"

#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/testing/handle_request.h"
#include "cli/testing/idle_backend.h"
#include "cli/usage_marks.h"
#include "json/writer.h"

namespace korvane::cli {
namespace {

using startup::SessionFile;
using startup::SessionMissing;

std::string reply_type(const std::string& reply) {
  return startup::parse_json_strict(reply).value()["type"];
}
std::string reply_code(const std::string& reply) {
  auto json = startup::parse_json_strict(reply).value();
  return json.contains("code") ? json["code"].get<std::string>() : "";
}
std::string reply_message(const std::string& reply) {
  auto json = startup::parse_json_strict(reply).value();
  return json.contains("message") ? json["message"].get<std::string>() : "";
}

TEST(OpenLinkJson, ReadsWhatTheHandOverWrites) {
  struct Case {
    const char* json;
    std::optional<OpenLink> want;
    const char* error_part;
  };
  const Case cases[] = {
      {R"({"url":""})", OpenLink{"", std::nullopt, std::nullopt}, ""},
      {R"({"url":"x","context":"y"})", OpenLink{"x", std::nullopt, std::nullopt}, ""},
      {R"({"url":"x","tab":null,"session":null})", OpenLink{"x", std::nullopt, std::nullopt}, ""},
      {R"({"tab":"t","url":"x"})", OpenLink{"x", "t", std::nullopt}, ""},
      {R"({"url":"","session":{"path":"a.xsh","text":{"Err":"missing"}}})",
       OpenLink{"", std::nullopt, SessionFile{"a.xsh", SessionMissing{}}}, ""},
      {R"(["x"])", OpenLink{"x", std::nullopt, std::nullopt}, ""},
      {R"(["x","t",null])", OpenLink{"x", "t", std::nullopt}, ""},
      {R"({"tab":"x"})", std::nullopt, "missing field `url`"},
      {R"({"url":"x","url":"y"})", std::nullopt, "duplicate field `url`"},
      {R"({"url":1})", std::nullopt, "invalid type: integer `1`"},
      {R"({"url":"","session":{"path":"a"}})", std::nullopt, "missing field `text`"},
      {R"({"url":"","session":{"path":"a","text":"Ok"}})", std::nullopt, "unit variant, expected newtype variant"},
      {R"([])", std::nullopt, "invalid length 0, expected struct OpenLink with 3 elements"},
      {R"(["x",null,null,1])", std::nullopt, "invalid length 4, expected 3 elements in sequence"},
      {R"("x")", std::nullopt, "expected struct OpenLink"},
  };
  for (const auto& c : cases) {
    auto parsed = startup::parse_json_strict(c.json);
    std::expected<OpenLink, std::string> link = parsed ? read_open_link(*parsed) : std::unexpected(parsed.error());
    if (c.want) {
      ASSERT_TRUE(link) << c.json << ": " << link.error();
      EXPECT_EQ(*link, *c.want) << c.json;
    } else {
      ASSERT_FALSE(link) << c.json;
      EXPECT_NE(link.error().find(c.error_part), std::string::npos) << c.json << ": " << link.error();
    }
  }
}

TEST(ActivateRequest, IsWrittenCompactInMemberOrder) {
  EXPECT_EQ(encode_activate_request(std::nullopt).view(), R"({"version":2,"request":{"type":"activate"}})");
  OpenLink link{"ssh://srv", "Build 7", SessionFile{"w.xsh", std::string("a\"b")}};
  EXPECT_EQ(encode_activate_request(link).view(),
            R"({"version":2,"request":{"type":"activate","open":{"url":"ssh://srv","tab":"Build 7",)"
            R"("session":{"path":"w.xsh","text":{"Ok":"a\"b"}}}}})");
  // What the server reads back is the same request.
  CliServerState state;
  EXPECT_EQ(reply_type(handle_cli_request(encode_activate_request(link).view(), state)), "activated");
  auto taken = take_launch_requests(state);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 1u);
  EXPECT_EQ(taken->front(), link);
  EXPECT_FALSE(take_launch_requests(state));
}

// The url is written by hand, outside the JSON library: it must come out as the library
// writes it, and read back as it was.
TEST(ActivateRequest, TheUrlIsEscapedAsTheJsonLibraryEscapesIt) {
  const std::string urls[] = {
      "ssh://u:p%40w@h",
      "ssh://u:\"q\\@h",
      std::string("a\0b\x01\x1f\x7f", 7),
      "\b\f\n\r\t",
      "sftp://\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80@h",
      "",
  };
  for (const std::string& url : urls) {
    const OpenLink link{url, std::nullopt, std::nullopt};
    startup::Json request;
    request["type"] = "activate";
    request["open"] = write_open_link(link);
    startup::Json envelope;
    envelope["version"] = kProtocolVersion;
    envelope["request"] = request;
    const std::string expected = envelope.dump(-1, ' ', false, startup::Json::error_handler_t::replace);
    EXPECT_EQ(encode_activate_request(link).view(), expected) << url;
    CliServerState state;
    handle_cli_request(encode_activate_request(link).view(), state);
    auto taken = take_launch_requests(state);
    ASSERT_TRUE(taken && taken->size() == 1u) << url;
    EXPECT_EQ(taken->front().url, url);
  }
  // Bytes that are not UTF-8 go as U+FFFD, as the library would write them.
  CliServerState state;
  handle_cli_request(encode_activate_request(OpenLink{"ssh://\xff@h\xc3", "t", std::nullopt}).view(), state);
  auto taken = take_launch_requests(state);
  ASSERT_TRUE(taken && taken->size() == 1u);
  EXPECT_EQ(taken->front().url, "ssh://\xef\xbf\xbd@h\xef\xbf\xbd");
  EXPECT_EQ(taken->front().tab, "t");
}

// Served past the admission (which answers it first), it is refused with a code of its own.
TEST(CliRequest, ActivateServedLateIsRefusedAsUnsupported) {
  CliServerState state;
  const std::string reply =
      serve_cli_request(AdmittedRequest{request::Activate{}, std::make_shared<IdleBackend>()}, state);
  const std::string message = json::quote(i18n::localize("cli.unsupported").toStdString());
  EXPECT_EQ(reply, R"({"type":"error","code":"unsupported","message":)" + message + "}");
}

TEST(CliRequest, ActivateIsServedBeforeAnyCheck) {
  struct Case {
    const char* payload;
    const char* type;
    const char* code;
    const char* message_part;
  };
  const Case cases[] = {
      {R"({"version":2,"request":{"type":"activate"}})", "activated", "", ""},
      {R"({"version":7,"request":{"type":"activate","open":null}})", "activated", "", ""},
      {R"({"request":{"open":{"url":"x"},"type":"activate"},"version":1})", "activated", "", ""},
      {R"([2,{"type":"activate"}])", "activated", "", ""},
      {R"([2,["activate"]])", "activated", "", ""},
      {R"({"version":2,"request":{"type":"list"}})", "error", "not_enabled", "cli.server.not_enabled"},
      {R"({"version":3,"request":{"type":"bogus"}})", "error", "version_mismatch", "cli.server.version_mismatch"},
      {R"({"version":3,"request":5})", "error", "version_mismatch", ""},
      {R"({"request":{"type":"list"}})", "error", "bad_request", "missing field `version`"},
      {R"({"version":2})", "error", "bad_request", "missing field `request`"},
      {R"({"version":2,"request":{"type":"activate","open":{"tab":"x"}}})", "error", "bad_request",
       "missing field `url`"},
      {R"({"version":2,"request":{}})", "error", "bad_request", "missing field `type`"},
      {"", "error", "bad_request", "EOF while parsing a value at line 1 column 0"},
      {R"({"version":2,"request":{"type":"activate"}} {})", "error", "bad_request", "trailing characters"},
      {R"({"version":2,"version":2,"request":{"type":"activate"}})", "error", "bad_request", "duplicate field"},
      {R"([2,{"type":"list"}])", "error", "bad_request", "trailing characters"},
  };
  for (const auto& c : cases) {
    CliServerState state;
    int notified = 0;
    state.on_activate = [&] { ++notified; };
    const std::string reply = handle_cli_request(c.payload, state);
    EXPECT_EQ(reply_type(reply), c.type) << c.payload << " -> " << reply;
    EXPECT_EQ(reply_code(reply), c.code) << c.payload << " -> " << reply;
    const std::string_view part = c.message_part;
    // Refusals of the app itself carry a translated text; reader failures their own words.
    const std::string expected =
        part.starts_with("cli.server.") ? i18n::localize(part).toStdString() : std::string(part);
    EXPECT_NE(reply_message(reply).find(expected), std::string::npos) << c.payload << " -> " << reply;
    const bool activated = std::string_view(c.type) == "activated";
    EXPECT_EQ(notified, activated ? 1 : 0) << c.payload;
    EXPECT_EQ(take_launch_requests(state).has_value(), activated) << c.payload;
  }
}

TEST(CliRequest, OnlyAServerThatMayServeWithABackendGetsPastTheRefusal) {
  using Backend = IdleBackend;
  struct Case {
    bool serving;
    bool backend;
    const char* code;
  };
  const Case cases[] = {{false, false, "not_enabled"},
                        {true, false, "not_enabled"},
                        {false, true, "not_enabled"},
                        {true, true, "host_not_found"}};
  for (const auto& c : cases) {
    CliServerState state;
    state.serving = c.serving;
    if (c.backend) state.backend = std::make_shared<Backend>();
    const std::string reply =
        handle_cli_request(R"({"version":2,"request":{"type":"exec_in_terminal","host":"h","command":"c"}})", state);
    EXPECT_EQ(reply_code(reply), c.code) << c.serving << c.backend;
  }
}

TEST(CliRequest, ActivationsQueueInArrivalOrder) {
  CliServerState state;
  handle_cli_request(R"({"version":2,"request":{"type":"activate","open":{"url":"a"}}})", state);
  handle_cli_request(R"({"version":2,"request":{"type":"activate"}})", state);
  handle_cli_request(R"({"version":2,"request":{"type":"activate","open":{"url":"b"}}})", state);
  auto taken = take_launch_requests(state);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 2u);
  EXPECT_EQ((*taken)[0].url, "a");
  EXPECT_EQ((*taken)[1].url, "b");
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

// Each request that gets past the checks leaves its kind's mark, in arrival order; a
// refused one and an activation leave none.
TEST(CliRequest, AdmittedRequestsLeaveTheirUsageMarks) {
  using M = CliUsageMark;
  const auto enveloped = [](std::string request) { return R"({"version":2,"request":)" + request + "}"; };
  const std::pair<std::string, std::optional<M>> cases[] = {
      {enveloped(R"({"type":"exec","host":"h","command":"true"})"), M::Exec},
      {enveloped(R"({"type":"exec_in_terminal","host":"h","command":"c"})"), M::ExecInTerminal},
      {enveloped(R"({"type":"upload","host":"h","source":"a","destination":"/r"})"), M::Upload},
      {enveloped(R"({"type":"download","host":"h","source":"/r","destination":"/l"})"), M::Download},
      {enveloped(R"({"type":"sync","host":"h","source":"/l","destination":"/r","delete":false})"), M::Sync},
      {enveloped(R"({"type":"list"})"), M::Hosts},
      {enveloped(R"({"type":"show_host","host":"h"})"), M::Hosts},
      {enveloped(R"({"type":"update_host","host":"h","fields":{"port":22}})"), M::Hosts},
      {enveloped(R"({"type":"delete_host","host":"h"})"), M::Hosts},
      {enveloped(R"({"type":"list_credentials","query":"k"})"), M::Credentials},
      {enveloped(R"({"type":"delete_credential","credential":"c"})"), M::Credentials},
      {enveloped(R"({"type":"activate"})"), std::nullopt},
      {R"({"version":3,"request":{"type":"list"}})", std::nullopt},
      {enveloped(R"({"type":"upload","destination":"/tmp"})"), std::nullopt},
  };
  CliServerState state;
  state.serving = true;
  state.backend = std::make_shared<IdleBackend>();
  int woken = 0;
  state.usage_marks.set_waker([&] { ++woken; });
  std::vector<M> want;
  for (const auto& [payload, mark] : cases) {
    (void)admit_cli_request(payload, state);
    if (mark) want.push_back(*mark);
  }
  EXPECT_EQ(state.usage_marks.take(), want);
  EXPECT_EQ(woken, static_cast<int>(want.size())) << "the UI side is woken once per mark";
  EXPECT_TRUE(state.usage_marks.take().empty()) << "taken whole";
  // A server that may not serve refuses before the mark.
  state.serving = false;
  (void)admit_cli_request(enveloped(R"({"type":"list"})"), state);
  EXPECT_TRUE(state.usage_marks.take().empty());
}

}  // namespace
}  // namespace korvane::cli
