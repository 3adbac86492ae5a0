#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "settings/highlight_presets.h"
#include "settings/store.h"

namespace korvane::settings {
namespace {

struct ErrorCase {
  std::string input;
  std::string error;
};

// Each file must fail with exactly this message and place.
TEST(SettingsFile, RejectsWithMessageAndPosition) {
  const std::vector<ErrorCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"language": "en",})", "trailing comma at line 1 column 19"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"language": "en", "language": "ja"})", "duplicate field `language` at line 1 column 29"},
      {R"({"language": "EN"})",
       "unknown variant `EN`, expected one of `system`, `zh-CN`, `en`, `ja` at line 1 column 17"},
      {R"({"language": null})", "expected value at line 1 column 14"},
      {R"({"compose_pane": "true"})", "invalid type: string \"true\", expected a boolean at line 1 column 23"},
      {R"({"compose_pane": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 18"},
      {R"({"compose_pane": tru})", "expected ident at line 1 column 21"},
      {R"({"app_lock_idle_minutes": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 36"},
      {R"({"app_lock_idle_minutes": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 28"},
      {R"({"app_lock_idle_minutes": 5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 29"},
      {R"({"app_lock_idle_minutes": 1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 29"},
      {R"("abc")", "invalid type: string \"abc\", expected struct AppSettings at line 1 column 5"},
      {"null", "invalid type: null, expected struct AppSettings at line 1 column 4"},
      {"{\n  \"interface\": null\n}", "invalid type: null, expected struct InterfaceSettings at line 2 column 19"},
      {R"({"terminal_interaction": {"right_click": "Menu"}})",
       "unknown variant `Menu`, expected one of `nothing`, `paste`, `menu` at line 1 column 47"},
      {R"({"update": {"automatic": false, "automatic": true}})", "duplicate field `automatic` at line 1 column 43"},
      {R"({"update": {"channel": "nightly"}})",
       "unknown variant `nightly`, expected `stable` or `beta` at line 1 column 32"},
      {R"({"transfers": {"parallel": 2.5}})", "invalid type: floating point `2.5`, expected u64 at line 1 column 30"},
      {R"({"transfers": {"parallel": -1}})", "invalid value: integer `-1`, expected u64 at line 1 column 29"},
      {R"({"terminal_highlight": {"rules": null}})", "invalid type: null, expected a sequence at line 1 column 37"},
      {R"({"file_size_format": "KB"})",
       "unknown variant `KB`, expected one of `bytes`, `kilobytes`, `short` at line 1 column 25"},
      {R"({"show_hidden": {"local": null}})", "invalid type: null, expected a boolean at line 1 column 30"},
      {R"({"sync": {"location": {"kind": "ftp"}}})",
       "unknown variant `ftp`, expected one of `folder`, `webdav`, `s3` at line 1 column 37"},
      {R"({"sync": {"location": {"kind": "webdav", "url": "https://x"}}})",
       "missing field `username` at line 1 column 60"},
      {R"({"sync": {"location": {"kind": "folder", "path": "/a", "path": "/b"}}})",
       "duplicate field `path` at line 1 column 68"},
      {R"({"sync": {"location": "folder"}})",
       "invalid type: string \"folder\", expected internally tagged enum SyncLocation at line 1 column 30"},
      {R"({"sidebar_tools": []})", "invalid type: sequence, expected a map at line 1 column 18"},
      {R"({"a": [1, 2}})", "expected `,` or `]` at line 1 column 12"},
      {R"({"a": [1,]})", "expected value at line 1 column 10"},
      {R"({"language" "en"})", "expected `:` at line 1 column 13"},
      {R"({"language": "en")", "EOF while parsing an object at line 1 column 17"},
      {R"({"x": "ab)", "EOF while parsing a string at line 1 column 9"},
      {R"({"interface": {"font_size": 1e400}})", "number out of range at line 1 column 33"},
      {R"({"x": "\q"})", "invalid escape at line 1 column 9"},
      {R"({"language": "\udc00"})", "lone leading surrogate in hex escape at line 1 column 20"},
      {R"({"language": "\ud800x"})", "unexpected end of hex escape at line 1 column 21"},
      {R"({"language": "\u12"})", "invalid escape at line 1 column 19"},
      {"{\"language\": \"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 16"},
      {"{\"terminal_theme\": {\"light\": \"\xff\"}}", "invalid unicode code point at line 1 column 32"},
      {R"({1: 2})", "key must be a string at line 1 column 2"},
      {R"({"a": 01})", "invalid number at line 1 column 8"},
      {R"({"a": -})", "invalid number at line 1 column 8"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_settings(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

// Every cut and every damaged byte of a real file is either read or refused with a
// placed message; nothing in between.
TEST(SettingsFile, DamagedFilesAreRefusedCleanly) {
  AppSettings s = default_settings();
  s.sync.location = S3Location{"https://s3", "eu", "b", "p", true, "k"};
  s.shortcuts = {{"quit", std::nullopt}};
  s.sidebar_tools = {{"gpu", true}};
  s.terminal_font.family = "Mono \u00e9";
  s.terminal_highlight.rules.resize(1);
  const std::string text = *serialize_settings(s);
  auto placed = [](const std::expected<AppSettings, std::string>& r) {
    return r.has_value() || r.error().find(" at line ") != std::string::npos;
  };
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    auto r = parse_settings(text.substr(0, cut));
    ASSERT_FALSE(r.has_value()) << cut;
    ASSERT_TRUE(placed(r)) << cut;
  }
  for (std::size_t i = 0; i < text.size(); i += 3) {
    for (char c : {'\0', '"', '{', ']', ',', '\xff', '9'}) {
      std::string damaged = text;
      damaged[i] = c;
      ASSERT_TRUE(placed(parse_settings(damaged))) << i;
    }
  }
}

TEST(SettingsFile, DeepNestingIsRefusedNotFatal) {
  std::string deep = R"({"x": )" + std::string(100000, '[');
  auto parsed = parse_settings(deep);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("recursion limit exceeded"), std::string::npos);
}

TEST(SettingsFile, EmptyObjectIsTheDefaultRecordAndSavesAll32Keys) {
  auto parsed = parse_settings("{}");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, default_settings());
  auto text = serialize_settings(*parsed);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("{\n  \"language\": \"system\",\n  \"appearance\": \"system\",\n"));
  EXPECT_TRUE(text->ends_with("\n  }\n}"));
  EXPECT_LT(text->find("\"external_cli\""), text->find("\"sync\""));
  EXPECT_LT(text->find("\"sync\""), text->find("\"update\""));
  EXPECT_NE(text->find("\"assistant\": {\n    \"enabled\": false,"), std::string::npos);
  EXPECT_NE(text->find("    \"font_size\": 14.0,\n"), std::string::npos);
  EXPECT_NE(text->find("      \"opacity\": 0.3\n"), std::string::npos);
  EXPECT_NE(text->find("    \"line_height\": 1.54\n"), std::string::npos);
  EXPECT_NE(text->find("  \"sidebar_tools\": {},\n"), std::string::npos);
  EXPECT_NE(text->find("  \"local_sidebar_tool\": null,\n"), std::string::npos);
  EXPECT_NE(text->find("\"color\": \"#e14646\""), std::string::npos);
  std::size_t top_keys = 0;
  for (std::size_t pos = 0; (pos = text->find("\n  \"", pos)) != std::string::npos; ++pos) ++top_keys;
  EXPECT_EQ(top_keys, 32u);
}

TEST(SettingsFile, KeysInAnyOrderAndUnknownKeysSkipped) {
  auto a = parse_settings(R"({"compose_pane": true, "language": "ja",
      "extra": {"deep": [1, {"x": null}], "more": "t"}, "extra": [true, false, -1.5e3],
      "window": {"close_to_tray": true, "weight": 700}})");
  auto b = parse_settings("{\"window\":{\"close_to_tray\":true},\r\n\t\"language\":\"ja\",\"compose_pane\":true}");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->language, UiLanguage::Ja);
  EXPECT_TRUE(a->window.close_to_tray);
  EXPECT_TRUE(a->window.remember_size);
  EXPECT_EQ(serialize_settings(*a)->find("extra"), std::string::npos);
}

// A record may also be written as the array of its values in the table's order; the file
// is then saved back in the object form.
TEST(SettingsFile, AssistantRecordReadsAsAnArrayOfItsFiveValues) {
  auto s = parse_settings(R"({"assistant": [true, "p1", "m1", "ask", "terminal"]})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->assistant, (AssistantSettings{true, "p1", "m1", AssistantApproval::Ask, AssistantRunIn::Terminal}));
  auto nulls = parse_settings(R"({"assistant": [false, null, null, "full_access", "background"]})");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->assistant.provider);
  EXPECT_EQ(nulls->assistant.approval, AssistantApproval::FullAccess);
  EXPECT_NE(serialize_settings(*s)->find("\"assistant\": {\n    \"enabled\": true,"), std::string::npos);

  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"assistant": [true, "p1", "m1", "ask"]})",
       "invalid length 4, expected struct AssistantSettings with 5 elements at line 1 column 39"},
      {R"({"assistant": [true, "p1", "m1", "ask", "terminal", 1]})", "trailing characters at line 1 column 53"},
      {R"({"assistant": [true, "p1", "m1", "never", "terminal"]})",
       "unknown variant `never`, expected one of `ask`, `approve_for_me`, `full_access` at line 1 column 40"},
      {R"({"assistant": ["yes", "p1", "m1", "ask", "terminal"]})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 20"},
  };
  for (const auto& [input, error] : refused) {
    auto parsed = parse_settings(input);
    ASSERT_FALSE(parsed) << input;
    EXPECT_EQ(parsed.error(), error) << input;
  }
}

TEST(SettingsFile, LenientValuesDropWhatTheyCannotRead) {
  auto s = parse_settings(R"({
    "local_sidebar_tool": "Files",
    "sidebar_tools": {"gpu": true, "files": "no", "custom": false, "gpu": true},
    "shortcuts": {"quit": null, "new-host": "ctrl-shift-g", "zoom-in": 5, "bad": "ctrl-", "caps": "Ctrl-Q", "blank": "ctrl- q"},
    "terminal_highlight": {"rules": [{"pattern": "x", "color": "red"}, {"pattern": "y"},
        {"pattern": "a", "pattern": "b", "color": " #E1A0FF "}, {"color": "00ff00"},
        {"color": "#fff"}, {"color": "#e1464600"}, {"note": null}, 7, null]}
  })");
  ASSERT_TRUE(s) << s.error();
  EXPECT_FALSE(s->local_sidebar_tool);
  EXPECT_EQ(s->sidebar_tools, (SidebarTools{{"custom", false}, {"gpu", true}}));
  EXPECT_EQ(s->shortcuts, (Shortcuts{{"new-host", "ctrl-shift-g"}, {"quit", std::nullopt}}));
  ASSERT_EQ(s->terminal_highlight.rules.size(), 3u);
  EXPECT_EQ(s->terminal_highlight.rules[0], (HighlightRule{true, "y", "", 0xE14646, false}));
  EXPECT_EQ(s->terminal_highlight.rules[1].pattern, "b");
  EXPECT_EQ(s->terminal_highlight.rules[1].color, 0xE1A0FFu);
  EXPECT_EQ(s->terminal_highlight.rules[2].color, 0x00FF00u);
  auto text = serialize_settings(*s);
  EXPECT_NE(text->find("\"color\": \"#e1a0ff\""), std::string::npos);
  EXPECT_NE(text->find("\"sidebar_tools\": {\n    \"custom\": false,\n    \"gpu\": true\n  }"), std::string::npos);

  for (std::string_view value : {"3", "{}", "null", "[\"gpu\"]"}) {
    auto other = parse_settings(std::string(R"({"local_sidebar_tool": )") + std::string(value) + "}");
    ASSERT_TRUE(other) << value;
    EXPECT_FALSE(other->local_sidebar_tool) << value;
  }
  EXPECT_EQ(parse_settings(R"({"local_sidebar_tool": "gpu"})")->local_sidebar_tool, SidebarTool::Gpu);
}

TEST(SettingsFile, MissingRulesGiveBuiltInsAndEmptyListStaysEmpty) {
  auto missing = parse_settings(R"({"terminal_highlight": {}})");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->terminal_highlight.enabled);
  EXPECT_EQ(missing->terminal_highlight.rules, builtin_highlight_presets());
  auto empty = parse_settings(R"({"terminal_highlight": {"rules": []}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->terminal_highlight.rules.empty());
  EXPECT_NE(serialize_settings(*empty)->find("\"rules\": []"), std::string::npos);
}

TEST(SettingsFile, PartialRecordsFillDefaultsAndWriteWhole) {
  auto s = parse_settings(R"({"terminal_font": {"size": 15}, "sidebar_widths": {"left": 300},
      "update": {"channel": "beta", "extra": 1}, "app_lock_idle_minutes": 4294967295,
      "sync": {"location": {"path": "/srv/x", "kind": "folder", "note": 1}}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->terminal_font, (TerminalFontSettings{std::nullopt, 15.0f, 1.54f}));
  EXPECT_EQ(s->app_lock_idle_minutes, 4294967295u);
  EXPECT_TRUE(s->update.automatic);
  EXPECT_EQ(s->update.channel, UpdateChannel::Beta);
  EXPECT_EQ(s->sync.location, SyncLocation(FolderLocation{"/srv/x"}));
  auto text = *serialize_settings(*s);
  EXPECT_NE(text.find("\"terminal_font\": {\n    \"family\": null,\n    \"size\": 15.0,\n"
                      "    \"line_height\": 1.54\n  }"),
            std::string::npos);
  EXPECT_NE(text.find("\"sidebar_widths\": {\n    \"left\": 300,\n    \"right\": null,\n"
                      "    \"assistant\": null\n  }"),
            std::string::npos);
  EXPECT_NE(text.find("\"location\": {\n      \"kind\": \"folder\",\n      \"path\": \"/srv/x\"\n    }"),
            std::string::npos);
}

TEST(SettingsFile, RecordRoundTrips) {
  AppSettings s = default_settings();
  s.language = UiLanguage::ZhCn;
  s.appearance = Appearance::Dark;
  s.interface = {17.0f, true};
  s.terminal_theme = {"nord", "dracula", true};
  s.terminal_background.dark = {true, "bg \"1\".png", 0.55f};
  s.terminal_font = {"Fira\tCode", 21.0f, 1.23f};
  s.terminal_interaction = {true, ClickAction::Paste, ClickAction::Menu, CursorStyle::Beam, false};
  s.sidebar_tools = {{"gpu", true}, {"files", false}};
  s.sidebar_widths = {280.0f, std::nullopt, 421.0f};
  s.local_sidebar_tool = SidebarTool::Projects;
  s.local_terminal = {"/bin/zsh -l", false};
  s.sync.location = S3Location{"https://s3", "eu", "b", "p/", true, "AK"};
  s.transfers.parallel = 7;
  s.terminal_highlight.rules.push_back({false, "\\d+\x01", "note/é", 0x0000FF, true});
  s.app_lock_idle_minutes = 15;
  s.shortcuts = {{"a", std::nullopt}, {"quit", "ctrl-q"}};
  s.assistant = {true, "p1", "m1", AssistantApproval::FullAccess, AssistantRunIn::Terminal};
  auto text = serialize_settings(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\\u0001"), std::string::npos);
  EXPECT_NE(text->find("\"#0000ff\""), std::string::npos);
  auto back = parse_settings(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(SettingsFile, PathWithoutUtf8FormCannotBeSaved) {
  AppSettings s;
  s.terminal_background.light.image = std::string("bad\xff.png");
  EXPECT_EQ(serialize_settings(s).error(), "path contains invalid UTF-8 characters");
  AppSettings folder;
  folder.sync.location = FolderLocation{"/srv/\xc3"};
  EXPECT_EQ(serialize_settings(folder).error(), "path contains invalid UTF-8 characters");
}

TEST(SettingsFile, WebDavPasswordNeverReachesTheFile) {
  AppSettings s;
  s.sync.location = WebDavLocation{"https://bob:s3cret@dav.example/remote.php?x=1", "bob"};
  auto text = *serialize_settings(s);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("\"url\": \"https://dav.example/remote.php?x=1\""), std::string::npos);
  EXPECT_EQ(strip_url_userinfo("https://dav.example/a@b"), "https://dav.example/a@b");
  EXPECT_EQ(url_user_name("https://alice:pw@h/"), "alice");
}

// The yes to a login over plain http stays with the location; without one the record is
// the one key "location", as every reader of the file knows it.
TEST(SettingsFile, ALoginInClearAgreementIsKeptOnlyWhenGiven) {
  AppSettings s;
  s.sync.location = WebDavLocation{"http://nas.example/dav/", "bob"};
  const auto plain = *serialize_settings(s);
  EXPECT_EQ(plain.find("login_in_clear"), std::string::npos);
  s.sync.login_in_clear = "http://nas.example/dav/";
  const auto agreed = *serialize_settings(s);
  EXPECT_NE(agreed.find("\"login_in_clear\": \"http://nas.example/dav/\""), std::string::npos);
  EXPECT_EQ(parse_settings(agreed)->sync, s.sync);
  EXPECT_EQ(parse_settings(plain)->sync.login_in_clear, std::nullopt);
}

TEST(SettingsFile, RuleColors) {
  EXPECT_EQ(parse_rule_color(" \u3000#E14646\t"), 0xE14646u);
  EXPECT_EQ(parse_rule_color("0000ff"), 0x0000FFu);
  for (std::string_view bad : {"#fff", "#e1464600", "red", "##e14646", "rgb(1,2,3)", "e1 464"}) {
    EXPECT_FALSE(parse_rule_color(bad)) << bad;
  }
  EXPECT_EQ(format_rule_color(0x0000FF), "#0000ff");
}

}  // namespace
}  // namespace korvane::settings
