#include "cli/codec.h"

#include <gtest/gtest.h>

namespace korvane::cli {
namespace {

using startup::SessionFile;

std::string enveloped(std::string_view request) {
  return R"({"version":2,"request":)" + std::string(request) + "}";
}

TEST(CliCodec, ReadsEachRequestInObjectAndArrayForm) {
  struct Case {
    const char* request;
    Request want;
  };
  const Case cases[] = {
      {R"({"type":"list"})", request::List{}},
      {R"({"type":"list","query":null})", request::List{}},
      {R"({"type":"list","query":""})", request::List{""}},
      {R"({"query":"web","type":"list"})", request::List{"web"}},
      {R"({"type":"exec","host":"h","command":"ls -l"})", request::Exec{"h", "ls -l"}},
      {R"({"command":"top","host":"h","type":"exec_in_terminal"})", request::ExecInTerminal{"h", "top"}},
      {R"({"type":"upload","host":"h","source":"a b","destination":"/r"})", request::Upload{"h", "a b", "/r"}},
      {R"({"type":"download","host":"h","source":"/r","destination":"/l"})", request::Download{"h", "/r", "/l"}},
      {R"({"type":"sync","host":"h","source":"/l","destination":"/r"})", request::Sync{"h", "/l", "/r", false}},
      {R"({"type":"sync","host":"h","source":"/l","destination":"/r","delete":true})",
       request::Sync{"h", "/l", "/r", true}},
      {R"({"type":"show_host","host":"h","extra":[1,{"a":null}],"Host":"x"})", request::ShowHost{"h"}},
      {R"({"type":"show_host","h\u006fst":"h"})", request::ShowHost{"h"}},
      {R"({"type":"update_host","host":"h","fields":{"port":22, "password":"p\"w"}})",
       request::UpdateHost{"h", base::SecretString(R"({"port":22, "password":"p\"w"})")}},
      {R"({"type":"delete_host","host":"h"})", request::DeleteHost{"h", false}},
      {R"({"type":"delete_host","host":"h","force":true})", request::DeleteHost{"h", true}},
      {R"({"type":"list_credentials","query":"k"})", request::ListCredentials{"k"}},
      {R"({"type":"show_credential","credential":"c"})", request::ShowCredential{"c"}},
      {R"({"fields":{},"type":"create_credential"})", request::CreateCredential{base::SecretString("{}")}},
      {R"({"type":"delete_credential","credential":"c"})", request::DeleteCredential{"c"}},
      {R"({"type":"activate"})", request::Activate{}},
      {R"({"type":"activate","open":null})", request::Activate{}},
      {R"({"type":"activate","open":["ssh://h","t"]})", request::Activate{OpenLink{"ssh://h", "t", std::nullopt}}},
      {R"(["exec","h","ls"])", request::Exec{"h", "ls"}},
      {R"(["activate"])", request::Activate{}},
      {R"(["list",null])", request::List{}},
      {R"(["sync","h","/l","/r"])", request::Sync{"h", "/l", "/r", false}},
      {R"(["update_credential","c",{"name":"n"}])",
       request::UpdateCredential{"c", base::SecretString(R"({"name":"n"})")}},
  };
  for (const auto& c : cases) {
    auto envelope = read_cli_envelope(enveloped(c.request));
    ASSERT_TRUE(envelope) << c.request << ": " << envelope.error();
    EXPECT_EQ(envelope->version, 2u) << c.request;
    EXPECT_TRUE(envelope->request == c.want) << c.request << " read as request " << envelope->request.index();
    // What the korvane command writes reads back the same.
    const base::SecretString written = encode_cli_request(c.want);
    auto again = read_cli_envelope(written.view());
    ASSERT_TRUE(again) << written.view() << ": " << again.error();
    EXPECT_TRUE(again->request == c.want) << written.view();
  }
}

TEST(CliCodec, WritesCompactlyInMemberOrderLeavingOutWhatIsNone) {
  struct Case {
    Request request;
    const char* json;
  };
  const Case cases[] = {
      {request::List{}, R"({"version":2,"request":{"type":"list"}})"},
      {request::List{"a\"b"}, R"({"version":2,"request":{"type":"list","query":"a\"b"}})"},
      {request::Sync{"h", "/l", "/r", false},
       R"({"version":2,"request":{"type":"sync","host":"h","source":"/l","destination":"/r","delete":false}})"},
      {request::UpdateHost{"h", base::SecretString(R"({"port":22})")},
       R"({"version":2,"request":{"type":"update_host","host":"h","fields":{"port":22}}})"},
      {request::Activate{OpenLink{"ssh://h", std::nullopt, std::nullopt}},
       R"({"version":2,"request":{"type":"activate","open":{"url":"ssh://h"}}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_cli_request(c.request).view(), c.json);
}

TEST(CliCodec, RefusesWithTheReadersTextAndItsPlace) {
  struct Case {
    std::string payload;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"request":{"type":"list"}})", "missing field `version` at line 1 column 27"},
      {R"({"version":2})", "missing field `request` at line 1 column 13"},
      {R"({"version":"2","request":{"type":"list"}})", "invalid type: string \"2\", expected u32 at line 1 column 14"},
      {R"({"version":2,"version":2,"request":{"type":"list"}})", "duplicate field `version` at line 1 column 23"},
      {R"({"version":2,"request":{"type":"list"}} {})", "trailing characters at line 1 column 41"},
      {R"([2])", "invalid length 1, expected struct Envelope with 2 elements at line 1 column 3"},
      {enveloped("{}"), "missing field `type` at line 1 column 25"},
      {enveloped(R"({"type":"list","type":"list"})"), "duplicate field `type` at line 1 column 45"},
      {enveloped(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier at line 1 column 32"},
      {enveloped(R"({"type":"List"})"),
       "unknown variant `List`, expected one of `list`, `exec`, `exec_in_terminal`, `upload`, `download`, `sync`, "
       "`show_host`, `create_host`, `update_host`, `delete_host`, `list_credentials`, `show_credential`, "
       "`create_credential`, `update_credential`, `delete_credential`, `activate` at line 1 column 37"},
      {enveloped(R"("list")"),
       "invalid type: string \"list\", expected internally tagged enum Request at line 1 column 29"},
      {"{\"version\": 2,\n  \"request\": {\"type\": \"exec\", \"host\": \"h\"}\n}",
       "missing field `command` at line 2 column 42"},
      {enveloped(R"({"type":"upload","destination":"/tmp"})"), "missing field `host` at line 1 column 61"},
      {enveloped(R"({"type":"exec","host":"a","command":"ls","host":"b"})"),
       "duplicate field `host` at line 1 column 71"},
      {enveloped(R"({"type":"exec","command":5,"command":"ls","host":"h"})"),
       "invalid type: integer `5`, expected a string at line 1 column 49"},
      {enveloped(R"({"type":"delete_host","host":"h","force":null})"),
       "invalid type: null, expected a boolean at line 1 column 68"},
      {enveloped(R"({"type":"upload","host":"h","source":7,"destination":"/r"})"),
       "invalid type: integer `7`, expected path string at line 1 column 61"},
      {enveloped(R"({"type":"create_host","fields":null})"),
       "invalid type: null, expected struct HostFields at line 1 column 58"},
      {enveloped(R"({"type":"activate","open":{"tab":"x"}})"), "missing field `url` at line 1 column 60"},
      {enveloped(R"({"type":"list","x":[1,)"), "expected value at line 1 column 46"},
      {R"({"version":2,"request":{"type":"list")", "EOF while parsing an object at line 1 column 37"},
      {enveloped(R"([])"), "missing field `type` at line 1 column 25"},
      {enveloped(R"(["exec","h"])"),
       "invalid length 1, expected struct variant Request::Exec with 2 elements at line 1 column 35"},
      {enveloped(R"(["list"])"),
       "invalid length 0, expected struct variant Request::List with 1 element at line 1 column 31"},
      {enveloped(R"(["show_host","h","x"])"), "invalid length 2, expected 1 element in sequence at line 1 column 44"},
      {enveloped(R"(["exec","h","ls",1])"), "invalid length 3, expected 2 elements in sequence at line 1 column 42"},
  };
  for (const auto& c : cases) {
    auto envelope = read_cli_envelope(c.payload);
    ASSERT_FALSE(envelope) << c.payload;
    EXPECT_EQ(envelope.error(), c.error) << c.payload;
  }
}

// The envelope counts as the first level; nesting inside a member that is only skipped
// counts the levels around it.
TEST(CliCodec, RefusesNestingOf128Levels) {
  auto nested = [](int levels) {
    return enveloped(R"({"type":"list","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}");
  };
  EXPECT_TRUE(read_cli_envelope(nested(125)));
  auto refused = read_cli_envelope(nested(126));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("recursion limit exceeded")) << refused.error();
}

TEST(CliCodec, ReadsTheVersionAlone) {
  struct Case {
    const char* payload;
    std::optional<std::uint32_t> version;
    const char* error;
  };
  const Case cases[] = {
      {R"({"version":3,"request":{"type":"bogus"}})", 3, ""},
      {R"({"request":5,"version":7})", 7, ""},
      {R"([1])", 1, ""},
      {R"([2,{"type":"list"}])", std::nullopt, "trailing characters at line 1 column 3"},
      {R"({"request":{}})", std::nullopt, "missing field `version` at line 1 column 14"},
      {R"({"version":-1})", std::nullopt, "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"([])", std::nullopt, "invalid length 0, expected struct VersionOnly with 1 element at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto version = read_cli_version(c.payload);
    if (c.version) {
      ASSERT_TRUE(version) << c.payload << ": " << version.error();
      EXPECT_EQ(*version, *c.version) << c.payload;
    } else {
      ASSERT_FALSE(version) << c.payload;
      EXPECT_EQ(version.error(), c.error) << c.payload;
    }
  }
}

TEST(CliCodec, AnActivationReadsBackAsItWasWritten) {
  const std::optional<OpenLink> links[] = {
      std::nullopt,
      OpenLink{"ssh://u:p\"w@h", "Build 7", std::nullopt},
      OpenLink{"", std::nullopt, SessionFile{"w.xsh", std::string("a\nb")}},
  };
  for (const auto& link : links) {
    auto envelope = read_cli_envelope(encode_activate_request(link).view());
    ASSERT_TRUE(envelope) << envelope.error();
    EXPECT_TRUE(*envelope == (Envelope{kProtocolVersion, request::Activate{link}}));
  }
}

}  // namespace
}  // namespace korvane::cli
