#include "cli/fields.h"

#include <gtest/gtest.h>

namespace korvane::cli {
namespace {

TEST(FieldsTest, HostFieldsKeepNullApartFromAbsentWhereItMatters) {
  auto none = read_cli_host_fields("{}");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->group);
  EXPECT_FALSE(none->password);

  auto nulls = read_cli_host_fields(
      R"({"name": null, "group": null, "credential": null, "password": null, "telnet": {"user_prompt": null}})");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->name);
  ASSERT_TRUE(nulls->group);
  EXPECT_FALSE(*nulls->group);
  ASSERT_TRUE(nulls->credential);
  ASSERT_TRUE(nulls->password);
  EXPECT_FALSE(*nulls->password);
  ASSERT_TRUE(nulls->telnet && nulls->telnet->user_prompt);
  EXPECT_FALSE(nulls->telnet->password_prompt);

  auto given = read_cli_host_fields(
      R"({"address": " 10.0.0.5", "port": 65535, "password": "pw", "auth": {"no_password": null}})");
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(given->host, " 10.0.0.5");
  EXPECT_EQ(given->port, 65535);
  EXPECT_EQ((*given->password)->view(), "pw");
  EXPECT_EQ(given->auth, HostAuthField::NoPassword);
}

TEST(FieldsTest, RoutesAreReadByTheirTypeWhereverItStands) {
  auto proxy = read_cli_host_fields(R"({"route": {"kind": "socks5", "type": "proxy", "host": "p", "port": 1080}})");
  ASSERT_TRUE(proxy) << proxy.error();
  const auto& p = std::get<route_fields::Proxy>(*proxy->route);
  EXPECT_EQ(p.kind, ProxyKindField::Socks5);
  EXPECT_EQ(p.port, 1080);
  EXPECT_FALSE(p.user);

  auto http = read_cli_host_fields(R"({"route": {"type": "proxy", "host": "p", "port": 1}})");
  ASSERT_TRUE(http) << http.error();
  EXPECT_EQ(std::get<route_fields::Proxy>(*http->route).kind, ProxyKindField::Http);

  auto jump = read_cli_host_fields(R"({"route": {"type": 1, "hosts": ["a", null]}})");
  ASSERT_TRUE(jump) << jump.error();
  EXPECT_EQ(std::get<route_fields::Jump>(*jump->route).hosts,
            (std::vector<std::optional<std::string>>{"a", std::nullopt}));

  auto direct = read_cli_host_fields(R"({"route": {"type": "direct", "hosts": ["x"]}})");
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_TRUE(std::holds_alternative<route_fields::Direct>(*direct->route));
}

TEST(FieldsTest, RefusalsNameTheFirstFaultAndItsPlace) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {R"({"host": "a", "address": "b"})", "duplicate field `host` at line 1 column "},
      {R"({"port": 65536})", "invalid value: integer `65536`, expected u16 at line 1 column "},
      {R"({"port": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"port": 22.0})", "invalid type: floating point `22.0`, expected u16"},
      {R"({"port": "22"})", "invalid type: string \"22\", expected u16"},
      {R"({"protocol": "SSH"})", "unknown variant `SSH`, expected one of `ssh`, `telnet`, `serial`"},
      {R"({"auth": {}})", "invalid value: map, expected map with a single key"},
      {R"({"speed": 1})",
       "unknown field `speed`, expected one of `name`, `protocol`, `serial`, `telnet`, `address`, `host`, `port`, "
       "`user`, `group`, `auth`, `credential`, `password`, `route`, `notes`"},
      {R"({"serial": {"speed": 9600}})", "unknown field `speed`, expected one of `device`, `baud`"},
      {R"({"serial": {"data_bits": 300}})", "invalid value: integer `300`, expected u8"},
      {R"({"telnet": {"prompt": ""}})", "unknown field `prompt`, expected `user_prompt` or `password_prompt`"},
      {R"({"route": {"type": "proxy_command"}})",
       "unknown variant `proxy_command`, expected one of `direct`, `jump`, `proxy`"},
      {R"({"route": {"type": 3}})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"route": {"hosts": []}})", "missing field `type`"},
      {R"({"route": {"type": "jump", "hosts": [], "kind": "http"}})", "unknown field `kind`, expected `hosts`"},
      {R"({"route": {"type": "jump"}})", "missing field `hosts`"},
      {R"({"route": {"type": "jump", "hosts": [1]}})", "invalid type: integer `1`, expected a string"},
      {R"({"route": {"type": "proxy", "host": "p"}})", "missing field `port`"},
      {R"({"route": {"type": "proxy", "kind": null, "host": "p", "port": 1}})", "invalid type: null"},
      {R"({"route": {"type": "direct", "type": "jump"}})", "duplicate field `type`"},
      {R"("web")", "invalid type: string \"web\", expected struct HostFields"},
  };
  for (const auto& c : cases) {
    auto read = read_cli_host_fields(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_TRUE(read.error().starts_with(c.message)) << c.input << ": " << read.error();
  }
}

TEST(FieldsTest, CredentialFields) {
  auto key = read_cli_credential_fields(R"({"kind": {"agent": null}, "private_key": null, "passphrase": null})");
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->kind, CredentialKindField::Agent);
  EXPECT_FALSE(key->private_key);
  ASSERT_TRUE(key->passphrase);
  EXPECT_FALSE(*key->passphrase);
  auto relative = read_cli_credential_fields(R"({"key_path": "keys/id", "private_key": "text"})");
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(relative->key_path, "keys/id");
  EXPECT_EQ(relative->private_key->view(), "text");

  const std::pair<const char*, const char*> refused[] = {
      {R"({"kind": "Key"})", "unknown variant `Key`, expected one of `password`, `key`, `agent`"},
      // A secret of the wrong type is not echoed back.
      {R"({"password": 4711})", "invalid type: number, expected a string at line 1 column 17"},
      {R"({"passphrase": ["hunter2"]})", "invalid type: sequence, expected a string at"},
      {R"({"key_path": 5})", "invalid type: integer `5`, expected path string"},
      {R"({"user": "a", "user": "b"})", "duplicate field `user`"},
      {R"({"comment": "x"})",
       "unknown field `comment`, expected one of `name`, `kind`, `user`, `password`, `key_path`, `private_key`, "
       "`passphrase`"},
  };
  for (const auto& [input, message] : refused) {
    auto read = read_cli_credential_fields(input);
    ASSERT_FALSE(read) << input;
    EXPECT_TRUE(read.error().starts_with(message)) << input << ": " << read.error();
  }
}

}  // namespace
}  // namespace korvane::cli
