#include "app/startup/launch_options.h"
#include "app/startup/launch_passwords.h"

#include <gtest/gtest.h>

#include "app/startup/link_password.h"
#include "testsupport/temp_dir.h"

namespace korvane::startup {
namespace {

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  bool request;
  std::string url;
  std::optional<std::string> tab;
};

class LaunchArgs : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchArgs, GiveTheRequest) {
  const LaunchCase& c = GetParam();
  auto link = parse_launch_args(c.args);
  ASSERT_EQ(link.has_value(), c.request);
  if (!link) return;
  EXPECT_EQ(link->url, c.url);
  EXPECT_EQ(link->tab, c.tab);
  EXPECT_FALSE(link->session);
}

const std::optional<std::string> kNoTab;

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchArgs,
    testing::Values(
        LaunchCase{"none", {}, false, "", kNoTab},
        LaunchCase{"bare_target_first", {"user@host", "-newwin", "ssh://srv"}, false, "", kNoTab},
        LaunchCase{"plain_word_first", {"hello", "ssh://srv"}, false, "", kNoTab},
        LaunchCase{"unknown_switch_first", {"-bogus", "ssh://srv"}, false, "", kNoTab},
        LaunchCase{"newwin_alone", {"-newwin"}, true, "", kNoTab},
        LaunchCase{"newwin_upper", {"-NEWWIN"}, true, "", kNoTab},
        LaunchCase{"newtab_name_then_url", {"-newtab", "Build 7", "ssh://srv"}, true, "ssh://srv", "Build 7"},
        LaunchCase{"newtab_not_taking_url_switch", {"-newtab", "-url", "ssh://srv"}, true, "ssh://srv", kNoTab},
        LaunchCase{"newtab_not_taking_scheme_url", {"-newtab", "ssh://srv"}, true, "ssh://srv", kNoTab},
        LaunchCase{"newtab_quoted_name", {"-newtab", "  \"  Build  \" ", "ssh://a"}, true, "ssh://a", "Build"},
        LaunchCase{"newtab_only_quotes", {"-newtab", " \"\" ", "ssh://a"}, true, "ssh://a", kNoTab},
        LaunchCase{"url_last", {"-url"}, true, "", kNoTab},
        LaunchCase{"url_empty_wins", {"-url", "", "ssh://srv"}, true, "", kNoTab},
        LaunchCase{"url_takes_dash", {"-url", "-x"}, true, "-x", kNoTab},
        LaunchCase{"url_upper", {"-URL", "ssh://a"}, true, "ssh://a", kNoTab},
        LaunchCase{"url_first_wins", {"-url", "ssh://a", "-url", "ssh://b"}, true, "ssh://a", kNoTab},
        LaunchCase{"two_scheme_urls", {"ssh://a", "sftp://b"}, true, "ssh://a", kNoTab},
        LaunchCase{"url_value_beats_scheme", {"ssh://a", "-url", "ssh://b"}, true, "ssh://b", kNoTab},
        LaunchCase{"target_port_path", {"-newwin", "user@host:2222/home"}, true, "sftp://user@host:2222/home", kNoTab},
        LaunchCase{"target_dot_user", {"-newwin", "first.last@srv"}, true, "sftp://first%2Elast@srv", kNoTab},
        LaunchCase{"target_at_in_user", {"-newwin", "a@b@srv"}, true, "sftp://a%40b@srv", kNoTab},
        LaunchCase{"target_no_user", {"-newwin", "@srv"}, true, "", kNoTab},
        LaunchCase{"target_no_host", {"-newwin", "user@:22"}, true, "", kNoTab},
        LaunchCase{"target_bad_port", {"-newwin", "user@host:2x"}, true, "", kNoTab},
        LaunchCase{"target_second_colon", {"-newwin", "user@host:22:1"}, true, "", kNoTab},
        LaunchCase{"target_empty_brackets", {"-newwin", "user@[]"}, true, "", kNoTab},
        LaunchCase{"target_user_colon_first", {"-newwin", ":pw@srv"}, true, "", kNoTab},
        LaunchCase{"target_empty_port", {"-newwin", "user@host:"}, true, "sftp://user@host:", kNoTab},
        LaunchCase{"target_ipv6_port", {"-newwin", "u@[::1]:22"}, true, "sftp://u@[::1]:22", kNoTab},
        LaunchCase{"target_ipv6_glued_port", {"-newwin", "u@[::1]22"}, true, "sftp://u@[::1]22", kNoTab},
        LaunchCase{"target_ipv6_bad_char", {"-newwin", "u@[::g]"}, true, "", kNoTab},
        LaunchCase{"target_unicode_host",
                   {"-newwin", "u@r\xC3\xA9seau.example"},
                   true,
                   "sftp://u@r\xC3\xA9seau.example",
                   kNoTab},
        LaunchCase{"target_space", {"-newwin", "u@host name"}, true, "", kNoTab},
        LaunchCase{"target_own_password", {"-newwin", "u:p@ss w@srv"}, true, "", kNoTab},
        LaunchCase{"target_password_encoded", {"-newwin", "u:p@ss@srv"}, true, "sftp://u:p%40ss@srv", kNoTab},
        LaunchCase{"target_utf8_user", {"-newwin", "\xC3\xA9@srv"}, true, "sftp://%C3%A9@srv", kNoTab},
        LaunchCase{"target_first_wins", {"-newwin", "a@one", "b@two"}, true, "sftp://a@one", kNoTab},
        LaunchCase{"scheme_beats_target", {"-newwin", "a@one", "ssh://x"}, true, "ssh://x", kNoTab},
        LaunchCase{"slash_word_ignored", {"-newwin", "/etc@x"}, true, "", kNoTab},
        LaunchCase{"sessionname_quoted", {"-sessionname=\"Prod\"", "ssh://a"}, true, "ssh://a", "Prod"},
        LaunchCase{"sessionname_slash_upper", {"/SessionName=Prod"}, true, "", "Prod"},
        LaunchCase{"sessionname_then_newtab", {"-sessionname=A", "-newtab", "B"}, true, "", "B"},
        LaunchCase{"newtab_then_empty_sessionname", {"-newtab", "B", "-sessionname="}, true, "", "B"},
        LaunchCase{"sessionname_without_value", {"-sessionname", "ssh://a"}, true, "ssh://a", kNoTab},
        LaunchCase{"ignored_options", {"-ini=x", "/log", "-timeout=5", "u@srv"}, true, "sftp://u@srv", kNoTab},
        LaunchCase{"raw_password",
                   {"-rawsettings", "passwordplain=s3 cr+t", "u@srv"},
                   true,
                   "sftp://u:s3%20cr%2Bt@srv",
                   kNoTab},
        LaunchCase{
            "raw_password_key_case", {"-rawsettings", "PasswordPlain=x", "u@srv"}, true, "sftp://u:x@srv", kNoTab},
        LaunchCase{"raw_password_first_wins",
                   {"-rawsettings", "passwordplain=one", "passwordplain=two", "u@srv"},
                   true,
                   "sftp://u:one@srv",
                   kNoTab},
        LaunchCase{"raw_password_empty_skipped",
                   {"-rawsettings", "passwordplain=", "passwordplain=two", "u@srv"},
                   true,
                   "sftp://u:two@srv",
                   kNoTab},
        // Outside the mode the setting is a plain word that rule 8 rejects.
        LaunchCase{"raw_password_outside_mode",
                   {"-rawsettings", "a=1", "-ini", "passwordplain=x", "u@srv"},
                   true,
                   "sftp://u@srv",
                   kNoTab},
        LaunchCase{
            "raw_mode_ends_at_underscore", {"-rawsettings", "pass_word=1", "u@srv"}, true, "sftp://u@srv", kNoTab},
        LaunchCase{"raw_mode_ends_at_dash", {"-rawsettings", "pass-word=1", "u@srv"}, true, "sftp://u@srv", kNoTab},
        // Inside raw settings mode a target is not taken; it ends the mode only when its key is not alnum.
        LaunchCase{"raw_mode_consumes_alnum_key", {"-rawsettings", "host=u@srv"}, true, "", kNoTab},
        LaunchCase{"own_password_beats_raw",
                   {"-rawsettings", "passwordplain=raw", "u:own@srv"},
                   true,
                   "sftp://u:own@srv",
                   kNoTab},
        LaunchCase{
            "raw_password_base64", {"-rawsettings", "passwordplain=aGk=", "u@srv"}, true, "sftp://u:hi@srv", kNoTab},
        LaunchCase{"raw_password_dropped_with_url",
                   {"-rawsettings", "passwordplain=x", "ssh://a", "u@srv"},
                   true,
                   "ssh://a",
                   kNoTab},
        LaunchCase{"invalid_utf8_ignored", {"-newwin", "\xFF\xFE"}, true, "", kNoTab}),
    [](const testing::TestParamInfo<LaunchCase>& param_info) { return std::string(param_info.param.name); });

TEST(LaunchArgsSession, ReadOnlyWithoutUrl) {
  testsupport::TempDir dir;
  const auto file = dir.write("web.XSH", "[CONNECTION]\nHost=srv\n").string();

  auto with_url = parse_launch_args({file, "ssh://srv"});
  ASSERT_TRUE(with_url);
  EXPECT_EQ(with_url->url, "ssh://srv");
  EXPECT_FALSE(with_url->session);

  auto alone = parse_launch_args({file});
  ASSERT_TRUE(alone && alone->session);
  EXPECT_EQ(alone->session->path, file);
  EXPECT_EQ(std::get<std::string>(alone->session->text), "[CONNECTION]\nHost=srv\n");

  // "-newtab" does not take a session file as the tab name.
  auto after_newtab = parse_launch_args({"-newtab", file});
  ASSERT_TRUE(after_newtab && after_newtab->session);
  EXPECT_FALSE(after_newtab->tab);

  auto missing = parse_launch_args({(dir.path() / "gone.xsh").string()});
  ASSERT_TRUE(missing && missing->session);
  EXPECT_TRUE(std::holds_alternative<SessionMissing>(missing->session->text));

  // A folder named like a session file cannot be read: the reason is kept.
  std::filesystem::create_directory(dir.path() / "dir.xsh");
  auto failed = parse_launch_args({(dir.path() / "dir.xsh").string()});
  ASSERT_TRUE(failed && failed->session);
  EXPECT_TRUE(std::holds_alternative<SessionFailed>(failed->session->text));
}

TEST(LaunchRecognisers, SchemeUrlsAndSessionNames) {
  EXPECT_TRUE(is_scheme_url("ssh://h"));
  EXPECT_TRUE(is_scheme_url("a+b-c.d://"));
  EXPECT_FALSE(is_scheme_url("://h"));
  EXPECT_FALSE(is_scheme_url("1ssh://h"));
  EXPECT_FALSE(is_scheme_url("ss_h://h"));
  EXPECT_FALSE(is_scheme_url("ssh:/h"));

  EXPECT_TRUE(is_session_file_name("web.xsh"));
  EXPECT_TRUE(is_session_file_name("C:\\s\\web.XsH"));
  EXPECT_TRUE(is_session_file_name("a.b.xsh"));
  EXPECT_FALSE(is_session_file_name(".xsh"));
  EXPECT_FALSE(is_session_file_name("dir.xsh/"));
  EXPECT_FALSE(is_session_file_name("-web.xsh"));
  EXPECT_FALSE(is_session_file_name("file://web.xsh"));
  EXPECT_FALSE(is_session_file_name("web.xsh.bak"));

  EXPECT_FALSE(parse_launch_option("sessionname=x"));
  EXPECT_FALSE(parse_launch_option("-session=x"));
  auto option = parse_launch_option("/PrivateKey=a=b");
  ASSERT_TRUE(option);
  EXPECT_EQ(option->key, "privatekey");
  EXPECT_EQ(option->value, "a=b");
}

TEST(LinkPassword, DecodesOnlyCleanBase64Text) {
  struct PasswordCase {
    const char* in;
    std::optional<std::string> out;
  };
  const PasswordCase cases[] = {
      {"aGk=", "hi"},
      {"w6k=", "\xC3\xA9"},
      {"aGk", std::nullopt},   // padding missing
      {"aGl=", std::nullopt},  // stray bits after the last byte
      {"", std::nullopt},
      {"AA==", std::nullopt},      // a NUL byte
      {"wp8=", std::nullopt},      // U+009F
      {"/w==", std::nullopt},      // not UTF-8
      {"a-k=", std::nullopt},      // URL-safe alphabet
      {"aGk=aGk=", std::nullopt},  // padding inside
  };
  for (const auto& c : cases) {
    auto decoded = decode_link_password(c.in);
    ASSERT_EQ(decoded.has_value(), c.out.has_value()) << c.in;
    if (decoded) {
      EXPECT_EQ(decoded->view(), *c.out) << c.in;
    }
  }
}

TEST(LaunchPasswords, OnlyThePasswordOfALinkOrARawSettingIsFound) {
  struct Case {
    const char* arg;
    const char* without;  // the argument with the span taken out; null: none found
  } cases[] = {
      {"ssh://user:pw@host", "ssh://user@host"},
      {"sftp://me:p%40ss:x@10.0.0.1:2200/path?q=a:b@c", "sftp://me@10.0.0.1:2200/path?q=a:b@c"},
      {"SSH://u:p@w@[::1]:22", "SSH://u@[::1]:22"},
      {"user:secret@srv", "user@srv"},
      {"PasswordPlain=hunter2", "PasswordPlain="},
      {"passwordplain=", nullptr},
      {"ssh://user@host", nullptr},
      {"ssh://user:@host", nullptr},
      {"ssh://host/a:b@c", nullptr},
      {"user@srv", nullptr},
      {"-url", nullptr},
      {"/tmp/a:b@c.xsh", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::string arg = c.arg;
    const auto span = launch_password_span(arg);
    ASSERT_EQ(span.has_value(), c.without != nullptr) << c.arg;
    if (span) {
      EXPECT_EQ(arg.substr(0, span->first) + arg.substr(span->second), c.without) << c.arg;
    }
  }
}

}  // namespace
}  // namespace korvane::startup
