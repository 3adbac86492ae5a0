#include "cli/fields.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace korvane::cli {
namespace {

// Records as text, so that an array and the object it stands for can be compared whole.
std::string show(const std::string& text) {
  return fmt::format("\"{}\"", text);
}
std::string show(const base::SecretString& secret) {
  return fmt::format("secret \"{}\"", secret.view());
}
template <class E>
requires std::is_enum_v<E> std::string show(E value) {
  return std::to_string(static_cast<int>(value));
}
template <class T>
requires std::is_integral_v<T> std::string show(T value) {
  return std::to_string(value);
}
std::string show(const SerialFields& f);
std::string show(const TelnetFields& f);
std::string show(const RouteFields& f);
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "none";
}
std::string show(const std::vector<std::optional<std::string>>& hops) {
  std::string out;
  for (const auto& hop : hops) out += show(hop) + ",";
  return out;
}
std::string show(const SerialFields& f) {
  return fmt::format("serial({} {} {} {} {} {})", show(f.device), show(f.baud), show(f.data_bits), show(f.parity),
                     show(f.stop_bits), show(f.flow_control));
}
std::string show(const TelnetFields& f) {
  return fmt::format("telnet({} {})", show(f.user_prompt), show(f.password_prompt));
}
std::string show(const RouteFields& f) {
  if (const auto* jump = std::get_if<route_fields::Jump>(&f)) return "jump(" + show(jump->hosts) + ")";
  if (const auto* p = std::get_if<route_fields::Proxy>(&f))
    return fmt::format("proxy({} {} {} {} {})", show(p->kind), show(p->host), show(p->port), show(p->user),
                       show(p->password));
  return "direct";
}
std::string show(const HostFields& f) {
  return fmt::format("{} {} {} {} {} {} {} {} {} {} {} {} {}", show(f.name), show(f.protocol), show(f.serial),
                     show(f.telnet), show(f.host), show(f.port), show(f.user), show(f.group), show(f.auth),
                     show(f.credential), show(f.password), show(f.route), show(f.notes));
}
std::string show(const CredentialFields& f) {
  return fmt::format("{} {} {} {} {} {} {}", show(f.name), show(f.kind), show(f.user), show(f.password),
                     show(f.key_path), show(f.private_key), show(f.passphrase));
}

template <class Read>
void expect_same_record(Read read, const char* array, const char* object) {
  auto from_array = read(array);
  auto from_object = read(object);
  ASSERT_TRUE(from_array) << array << ": " << from_array.error();
  ASSERT_TRUE(from_object) << object << ": " << from_object.error();
  EXPECT_EQ(show(*from_array), show(*from_object)) << array;
}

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

TEST(FieldsTest, ArraysAreReadAsTheObjectsTheyStandFor) {
  const std::pair<const char*, const char*> hosts[] = {
      {R"([])", R"({})"},
      {R"(["web", "ssh"])", R"({"name": "web", "protocol": "ssh"})"},
      // Null keeps its meaning by position: "name" not given, "group" given as null.
      {R"([null, null, null, null, "h", null, null, null])", R"({"host": "h", "group": null})"},
      {R"(["web", "serial", ["COM3", 115200, 8, "even", 1, "rts_cts"], ["login:", null], "10.0.0.5", 2222,
          "root", "ops/web", {"credential": null}, "deploy", "pw", ["proxy", "socks5", "p", 1080, "u", null],
          "notes"])",
       R"({"name": "web", "protocol": "serial", "telnet": {"user_prompt": "login:", "password_prompt": null},
          "serial": {"device": "COM3", "baud": 115200, "data_bits": 8, "parity": "even", "stop_bits": 1,
                     "flow_control": "rts_cts"},
          "address": "10.0.0.5", "port": 2222, "user": "root", "group": "ops/web", "auth": "credential",
          "credential": "deploy", "password": "pw", "notes": "notes",
          "route": {"type": "proxy", "kind": "socks5", "host": "p", "port": 1080, "user": "u",
                    "password": null}})"},
      // Nested records may take either form, whatever form holds them.
      {R"({"serial": ["COM3"], "telnet": [null]})",
       R"({"serial": {"device": "COM3"}, "telnet": {"user_prompt": null}})"},
      {R"({"route": ["jump", ["a", null]]})", R"({"route": {"type": "jump", "hosts": ["a", null]}})"},
      {R"({"route": [1, []]})", R"({"route": {"type": "jump", "hosts": []}})"},
      {R"({"route": ["direct"]})", R"({"route": {"type": "direct"}})"},
      {R"({"route": ["proxy", "http", "p", 8080]})", R"({"route": {"type": "proxy", "host": "p", "port": 8080}})"},
      {R"({"route": [2, "socks5", "p", 1, null, "pw"]})",
       R"({"route": {"type": "proxy", "kind": "socks5", "host": "p", "port": 1, "password": "pw"}})"},
  };
  for (const auto& [array, object] : hosts) expect_same_record(read_cli_host_fields, array, object);

  const std::pair<const char*, const char*> credentials[] = {
      {R"(["deploy", "password", "root"])", R"({"name": "deploy", "kind": "password", "user": "root"})"},
      {R"(["k", {"key": null}, null, null, "/id", null, null])",
       R"({"name": "k", "kind": "key", "key_path": "/id", "password": null, "passphrase": null})"},
      {R"([null, null, null, "pw", null, "KEY", "phrase"])",
       R"({"password": "pw", "private_key": "KEY", "passphrase": "phrase"})"},
  };
  for (const auto& [array, object] : credentials) expect_same_record(read_cli_credential_fields, array, object);
}

TEST(FieldsTest, ArraysOfTheWrongLengthAreRefused) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case hosts[] = {
      {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 14, expected 13 elements in sequence at line 1 column 71"},
      {R"({"serial": [null, null, null, null, null, null, null]})",
       "invalid length 7, expected 6 elements in sequence"},
      {R"({"telnet": ["a", "b", "c"]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"route": ["direct", null]})", "invalid length 1, expected 0 elements in sequence"},
      {R"({"route": ["jump", [], []]})", "invalid length 2, expected 1 element in sequence"},
      {R"({"route": ["proxy", "http", "p", 1, "u", "pw", null]})", "invalid length 6, expected 5 elements in sequence"},
      {R"({"route": ["jump"]})", "invalid length 0, expected struct variant RouteFields::Jump with 1 element"},
      {R"({"route": ["proxy"]})", "invalid length 1, expected struct variant RouteFields::Proxy with 5 elements"},
      {R"({"route": ["proxy", "socks5"]})",
       "invalid length 1, expected struct variant RouteFields::Proxy with 5 elements"},
      {R"({"route": ["proxy", "socks5", "p"]})",
       "invalid length 2, expected struct variant RouteFields::Proxy with 5 elements"},
      {R"({"route": []})", "missing field `type`"},
      // The elements are read by the member's type at their place.
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {R"([null, null, null, null, null, "22"])", "invalid type: string \"22\", expected u16"},
      {R"({"serial": [null, null, 300]})", "invalid value: integer `300`, expected u8"},
      {R"({"route": ["proxy", null, "p", 1]})", "invalid type: null, expected string or map"},
      {R"({"route": ["proxy", "http", "p", null]})", "invalid type: null, expected u16"},
      {R"({"route": [3]})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"route": ["proxy_command"]})", "unknown variant `proxy_command`, expected one of `direct`, `jump`, `proxy`"},
      {R"({"route": ["jump", [1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"route": ["jump", null]})", "invalid type: null, expected a sequence"},
      {R"({"route": "direct"})", "invalid type: string \"direct\", expected internally tagged enum RouteFields"},
      // Secrets by position are no more echoed than by name, nor an extra element after one.
      {R"([null, null, null, null, null, null, null, null, null, null, 4711])",
       "invalid type: number, expected a string"},
      {R"({"route": ["proxy", "http", "p", 1, null, ["hunter2"]]})", "invalid type: sequence, expected a string"},
      {R"([null,null,null,null,null,null,null,null,null,null,"hunter2",null,null,"hunter2"])",
       "invalid length 14, expected 13 elements in sequence"},
  };
  for (const auto& c : hosts) {
    auto read = read_cli_host_fields(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_TRUE(read.error().starts_with(c.message)) << c.input << ": " << read.error();
    EXPECT_EQ(read.error().find("hunter2"), std::string::npos) << read.error();
  }

  const Case credentials[] = {
      {R"(["n", "password", "u", "hunter2", null, null, null, "hunter2"])",
       "invalid length 8, expected 7 elements in sequence"},
      {R"([null, null, null, null, null, true])", "invalid type: boolean, expected a string"},
      {R"([null, null, null, null, 5])", "invalid type: integer `5`, expected path string"},
      {R"(5)", "invalid type: integer `5`, expected struct CredentialFields"},
  };
  for (const auto& c : credentials) {
    auto read = read_cli_credential_fields(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_TRUE(read.error().starts_with(c.message)) << c.input << ": " << read.error();
    EXPECT_EQ(read.error().find("hunter2"), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace korvane::cli
