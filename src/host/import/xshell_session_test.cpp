#include "host/import/xshell_session.h"

#include <gtest/gtest.h>

namespace korvane::host {
namespace {

TEST(IniValue, FindsTheKeyOnlyInItsSections) {
  const std::string text =
      "Host=before-any-section\n"
      "[Other]\r\n"
      "Host=other.example\r\n"
      " [ connection ] \r\n"
      "no equals sign here\n"
      "  HOST  =  first.example  \r"
      "Host=second.example\n"
      "[CONNECTION:AUTHENTICATION]\n"
      "UserName=\n"
      "[Connection]\n"
      "Port = 2200\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"CONNECTION", "Host", "first.example"},  // case and blanks aside, the first line wins
      {"Other", "host", "other.example"},
      {"CONNECTION", "Port", "2200"},  // a later section of the same name is searched too
      {"CONNECTION:AUTHENTICATION", "UserName", ""},
      {"CONNECTION", "UserName", std::nullopt},
      {"Missing", "Host", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ini_value(text, c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IntegerField, TakesOnlyAPortWrittenInDecimal) {
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"22", 22},
      {"+2222", 2222},
      {"65535", 65535},
      {"000022", 22},
      {"0", {}},
      {"65536", {}},
      {"99999999999999999", {}},
      {"", {}},
      {"+", {}},
      {"-22", {}},
      {" 22", {}},
      {"22a", {}},
      {"0x16", {}},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(parse_integer_field(text), port) << '"' << text << '"';
}

TEST(XshellSession, ReadsTheConnectionValues) {
  const XshellSession session = read_xshell_session(
      "[CONNECTION]\nProtocol=ssh\nHost= db.example \nPort=\n[CONNECTION:AUTHENTICATION]\nUserName=ops\n");
  EXPECT_EQ(session.protocol, "SSH");
  EXPECT_EQ(session.address, "db.example");
  EXPECT_EQ(session.port, std::nullopt) << "a blank port is no port";
  EXPECT_EQ(session.user, "ops");
}

}  // namespace
}  // namespace korvane::host
