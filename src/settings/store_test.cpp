/*
 * Checks the settings store from its pure rules up to the file on disk. The first group passes
 * plain records through normalisation, path and language functions, and loads prepared files to
 * compare record and problem. The second group drives a store through update_settings and checks
 * three places that must agree: the observer count, the record or snapshot, and the file. Saves
 * run in the background, so a test waits for them before it reads the file or counts failures.
 * Files live in a temporary folder per test, and tests that compare English texts switch the i18n
 * locale and set zh-CN again at the end.
 */
#include "settings/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings/highlight_presets.h"
#include "settings/settings_file.h"
#include "testsupport/temp_dir.h"
#include "settings/testing/wait_for_saves.h"
#include "settings/testing/store_watch.h"

namespace korvane::settings {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Non-finite numbers have no nearest limit: an infinite font size falls back to 13 instead of
// being clamped to 28, and an infinite sidebar width is cleared.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One rule of normalisation: `set` spoils a single field of a default record and `holds` looks at
// the same field afterwards. The name goes into the failure message, since the lambdas can't be
// printed.
struct NormCase {
  const char* name;
  std::function<void(AppSettings&)> set;
  std::function<bool(const AppSettings&)> holds;
};

TEST(SettingsStore, NormalisationRules) {
  // Font sizes are rounded and then held in 10 to 28, so 9.4 becomes 9 and ends at 10, while 12.5
  // rounds up to 13. Line heights keep two decimals within 1.0 to 2.0. A sidebar width counts as
  // set when it is above zero before rounding: 0.4 stays set and becomes 0.0, but exactly 0 or -5
  // clears it. Blank text becomes no value, also with the wide space U+3000, yet a family with
  // other characters keeps its outer blanks.
  const std::vector<NormCase> cases = {
      {"size 9.4", [](auto& s) { s.terminal_font.size = 9.4f; }, [](auto& s) { return s.terminal_font.size == 10; }},
      {"size 12.5", [](auto& s) { s.terminal_font.size = 12.5f; }, [](auto& s) { return s.terminal_font.size == 13; }},
      {"size 28.5", [](auto& s) { s.terminal_font.size = 28.5f; }, [](auto& s) { return s.terminal_font.size == 28; }},
      {"size inf", [](auto& s) { s.terminal_font.size = kInf; }, [](auto& s) { return s.terminal_font.size == 13; }},
      {"size nan", [](auto& s) { s.terminal_font.size = NAN; }, [](auto& s) { return s.terminal_font.size == 13; }},
      {"line 0.5", [](auto& s) { s.terminal_font.line_height = 0.5f; },
       [](auto& s) { return s.terminal_font.line_height == 1.0f; }},
      {"line 1.234", [](auto& s) { s.terminal_font.line_height = 1.234f; },
       [](auto& s) { return s.terminal_font.line_height == 1.23f; }},
      {"line 2.5", [](auto& s) { s.terminal_font.line_height = 2.5f; },
       [](auto& s) { return s.terminal_font.line_height == 2.0f; }},
      {"line nan", [](auto& s) { s.terminal_font.line_height = NAN; },
       [](auto& s) { return s.terminal_font.line_height == 1.54f; }},
      {"ui 11", [](auto& s) { s.interface.font_size = 11; }, [](auto& s) { return s.interface.font_size == 12; }},
      {"ui 25", [](auto& s) { s.interface.font_size = 25; }, [](auto& s) { return s.interface.font_size == 20; }},
      {"width 250.5", [](auto& s) { s.sidebar_widths.left = 250.5f; },
       [](auto& s) { return s.sidebar_widths.left == 251.0f; }},
      {"width 0.4", [](auto& s) { s.sidebar_widths.right = 0.4f; },
       [](auto& s) { return s.sidebar_widths.right == 0.0f; }},
      {"width 0", [](auto& s) { s.sidebar_widths.assistant = 0.0f; },
       [](auto& s) { return !s.sidebar_widths.assistant; }},
      {"width -5", [](auto& s) { s.sidebar_widths.left = -5.0f; }, [](auto& s) { return !s.sidebar_widths.left; }},
      {"width inf", [](auto& s) { s.sidebar_widths.left = kInf; }, [](auto& s) { return !s.sidebar_widths.left; }},
      {"parallel 0", [](auto& s) { s.transfers.parallel = 0; }, [](auto& s) { return s.transfers.parallel == 1; }},
      {"parallel 11", [](auto& s) { s.transfers.parallel = 11; }, [](auto& s) { return s.transfers.parallel == 10; }},
      {"parallel 10", [](auto& s) { s.transfers.parallel = 10; }, [](auto& s) { return s.transfers.parallel == 10; }},
      {"shell trimmed", [](auto& s) { s.local_terminal.shell = "  /bin/zsh -l\t"; },
       [](auto& s) { return s.local_terminal.shell == "/bin/zsh -l"; }},
      {"editor blank", [](auto& s) { s.external_editor.command = " \u3000 "; },
       [](auto& s) { return !s.external_editor.command; }},
      {"family blank", [](auto& s) { s.terminal_font.family = "  "; }, [](auto& s) { return !s.terminal_font.family; }},
      {"family kept", [](auto& s) { s.terminal_font.family = " Mono "; },
       [](auto& s) { return s.terminal_font.family == " Mono "; }},
      {"opacity 1.7", [](auto& s) { s.terminal_background.light.opacity = 1.7f; },
       [](auto& s) { return s.terminal_background.light.opacity == 1.0f; }},
      {"opacity -0.2", [](auto& s) { s.terminal_background.dark.opacity = -0.2f; },
       [](auto& s) { return s.terminal_background.dark.opacity == 0.0f; }},
      {"empty image", [](auto& s) { s.terminal_background.dark.image = ""; },
       [](auto& s) { return !s.terminal_background.dark.image; }},
      {"webdav user info",
       [](auto& s) {
         // The user info sits in the address and the separate user field is empty, which is the
         // state where the name has to be moved.
         s.sync.location = WebDavLocation{"https://al:pw@dav.example/x", ""};
       },
       [](auto& s) {
         // Comparing the whole location shows both effects at once: "al" moves to the user field,
         // and the password part is gone from the address instead of being kept anywhere in it.
         return s.sync.location == SyncLocation(WebDavLocation{"https://dav.example/x", "al"});
       }},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps one spoiled field from hiding or causing the result of
    // another.
    AppSettings s = default_settings();
    c.set(s);
    EXPECT_TRUE(c.holds(normalize_settings(s))) << c.name;
  }
}

// Builds the three example rules as they would be stored with notes in the given language. The
// values are positional: enabled, pattern, note, colour, notify. Normalisation compares them
// exactly, so a changed character here makes the replacement tests fail.
std::vector<HighlightRule> former_defaults(std::string_view locale) {
  auto note = [&](std::string_view key) {
    auto text = i18n::translate(locale, key);
    // A key without a translation stands for itself, so the rule still gets a note.
    return std::string(text ? *text : key);
  };
  return {{true, "ERROR", note("terminal.highlight.example.error"), 0xE5484D, false},
          {true, "WARN", note("terminal.highlight.example.warning"), 0xF5B51C, false},
          {true, R"(\b\d{1,3}(\.\d{1,3}){3}\b)", note("terminal.highlight.example.ipv4"), 0x2D8CE6, false}};
}

TEST(SettingsStore, FormerDefaultRulesAreReplacedOnlyWhenExact) {
  // The current locale is not switched here, so the example rules must be recognised in each of
  // the three languages, whichever one is in use.
  for (std::string_view locale : {"zh-CN", "en", "ja"}) {
    AppSettings s;
    s.terminal_highlight.rules = former_defaults(locale);
    EXPECT_EQ(normalize_settings(s).terminal_highlight.rules, builtin_highlight_presets()) << locale;
  }
  // Each edit is the smallest sign that the user touched the list: a longer note, a colour one
  // step away (F5B51C to F5B51D), a notify flag, an extra rule, or the same rules in another
  // order. One of them is enough to keep the list.
  std::vector<std::function<void(std::vector<HighlightRule>&)>> edits = {
      [](auto& r) { r[0].note += "!"; },      [](auto& r) { r[1].color = 0xF5B51D; },
      [](auto& r) { r[2].notify = true; },    [](auto& r) { r.push_back(HighlightRule{}); },
      [](auto& r) { std::swap(r[0], r[1]); },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    AppSettings s;
    s.terminal_highlight.rules = former_defaults("en");
    edits[i](s.terminal_highlight.rules);
    // Copied after the edit and before normalising, so the expectation is the user's own list,
    // edit included.
    auto kept = s.terminal_highlight.rules;
    EXPECT_EQ(normalize_settings(s).terminal_highlight.rules, kept) << i;
  }
}

TEST(SettingsStore, BackgroundImagesInsideTheFolderAreStoredRelative) {
  TempDir dir;
  fs::path folder = dir.path() / "backgrounds";
  // `image` is the path as chosen, `stored` is what the record holds, and `seen` is what a
  // snapshot hands to the views.
  struct Case {
    std::string image;
    std::string stored;
    std::string seen;
  };
  // Being inside the folder is judged by path components, not by text: "backgrounds2" begins with
  // the same letters as "backgrounds" but its image keeps the full path. The folder itself also
  // stays as it is, because it has no relative name below itself.
  const std::vector<Case> cases = {
      {(folder / "sky.png").string(), "sky.png", (folder / "sky.png").string()},
      {(folder / "sub" / "a.jpg").string(), "sub/a.jpg", (folder / "sub" / "a.jpg").string()},
      {"/elsewhere/b.png", "/elsewhere/b.png", "/elsewhere/b.png"},
      {(dir.path() / "backgrounds2" / "c.png").string(), (dir.path() / "backgrounds2" / "c.png").string(),
       (dir.path() / "backgrounds2" / "c.png").string()},
      {folder.string(), folder.string(), folder.string()},
  };
  for (const auto& c : cases) {
    AppSettings s;
    s.terminal_background.light.image = c.image;
    s = relativize_background_paths(s, folder);
    EXPECT_EQ(s.terminal_background.light.image, c.stored) << c.image;
    // The settings file must lie beside `folder`: the store derives its backgrounds folder from
    // this path, and with another parent "sky.png" would resolve to a different place.
    SettingsStore store(s, dir.path() / "settings.json");
    EXPECT_EQ(settings_snapshot(store)->terminal_background.light.image, c.seen) << c.image;
  }
  // Without a folder there is nothing to be relative to, so the full path passes unchanged through
  // both relativising and the snapshot of a store without a path.
  AppSettings s;
  s.terminal_background.dark.image = (folder / "x.png").string();
  EXPECT_EQ(relativize_background_paths(s, std::nullopt), s);
  SettingsStore pathless(s, std::nullopt);
  EXPECT_EQ(settings_snapshot(pathless)->terminal_background.dark.image, (folder / "x.png").string());
}

TEST(SettingsStore, InterfaceLanguage) {
  struct Case {
    UiLanguage language;
    std::optional<std::string_view> locale;
    std::string_view expected;
  };
  // A chosen language wins over the locale. With System, no locale at all gives zh-CN, but an
  // empty or malformed one gives en, so none and "" must not be merged. The primary tag decides
  // without regard to case or region: "JA" gives ja, and both "zh_TW" and "zh-Hant-HK" give zh-CN.
  // The tag is compared whole, so "fil-PH" is simply another language and gives en.
  const std::vector<Case> cases = {
      {UiLanguage::En, "ja-JP", "en"},        {UiLanguage::Ja, std::nullopt, "ja"},
      {UiLanguage::ZhCn, "en-US", "zh-CN"},   {UiLanguage::System, std::nullopt, "zh-CN"},
      {UiLanguage::System, "ja-JP", "ja"},    {UiLanguage::System, "JA", "ja"},
      {UiLanguage::System, "zh_TW", "zh-CN"}, {UiLanguage::System, "zh-Hant-HK", "zh-CN"},
      {UiLanguage::System, "pt-BR", "en"},    {UiLanguage::System, "de", "en"},
      {UiLanguage::System, "fil-PH", "en"},   {UiLanguage::System, "", "en"},
      {UiLanguage::System, "1a", "en"},       {UiLanguage::System, "\xc3\xa9", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_ui_language(c.language, c.locale), c.expected) << (c.locale ? *c.locale : "none");
  }
}

TEST(SettingsStore, LoadOutcomes) {
  TempDir dir;
  fs::path path = dir.path() / "settings.json";

  // A missing file is the normal first start: defaults, no problem, and no file created until
  // something changes.
  auto fresh = load_settings(path);
  EXPECT_FALSE(fresh.problem);
  EXPECT_EQ(fresh.store->record(), default_settings());
  EXPECT_FALSE(fs::exists(path));

  // The size 40 is brought down to 28 in memory while the file keeps its 40. An out-of-range value
  // is not a load problem, and the keys left out take their defaults.
  dir.write("settings.json", "{\"terminal_font\": {\"size\": 40}, \"window\": {\"close_to_tray\": true}}");
  auto clamped = load_settings(path);
  EXPECT_FALSE(clamped.problem);
  EXPECT_EQ(clamped.store->record().terminal_font.size, 28);
  EXPECT_TRUE(clamped.store->record().window.close_to_tray);
  EXPECT_NE(base::read_file(path)->find("40"), std::string::npos) << "loading never writes";

  dir.write("settings.json", "{\n  \"language\": \"en\",\n  oops\n}");
  auto broken = load_settings(path);
  ASSERT_TRUE(broken.problem);
  EXPECT_EQ(*broken.problem,
            (SettingsProblem{SettingsProblem::Kind::Unreadable, "key must be a string at line 3 column 3"}));
  EXPECT_EQ(broken.store->record(), default_settings());
  // The store keeps its path after a broken file because a copy could be set aside first, so later
  // changes can still be saved.
  EXPECT_EQ(testing::path(*broken.store), path);

  // A folder in the place of the file fails in reading, before parsing. The reason then depends on
  // the system, so the test asks just for some text.
  fs::path folder_in_place = dir.path() / "other" / "settings.json";
  fs::create_directories(folder_in_place);
  auto not_a_file = load_settings(folder_in_place);
  ASSERT_TRUE(not_a_file.problem);
  EXPECT_EQ(not_a_file.problem->kind, SettingsProblem::Kind::Unreadable);
  EXPECT_FALSE(not_a_file.problem->reason.empty());

  auto unsaved =
      load_settings_store([] { return std::expected<fs::path, std::string>(std::unexpected("Permission denied")); });
  EXPECT_EQ(*unsaved.problem, (SettingsProblem{SettingsProblem::Kind::Unsaved, "Permission denied"}));
  EXPECT_FALSE(testing::path(*unsaved.store));
  // The problems were made before this switch and still come out in English: the notice is
  // translated when it is asked for, and the reason is appended as it is.
  i18n::set_locale("en");
  EXPECT_EQ(settings_problem_text(*unsaved.problem).toStdString(),
            "Settings can’t be saved, so changes last only until Korvane quits: Permission denied");
  EXPECT_EQ(settings_problem_text(*broken.problem).toStdString(),
            "Couldn’t read the settings, so this session uses the defaults: "
            "key must be a string at line 3 column 3");
  i18n::set_locale("zh-CN");
}

// A store on a fresh data folder, counting observer calls and failures.
struct Fixture {
  // The order of these members matters. `dir` comes first because the path and the store are built
  // from it, and it is destroyed after the store, whose destructor still waits for the newest
  // record to reach the folder.
  TempDir dir;
  fs::path path = dir.path() / "settings.json";
  std::shared_ptr<SettingsStore> store = load_settings(path).store;
  int notified = 0;
  std::vector<QString> failures;
  // Both handlers capture `this`, so a fixture has to stay where it was built and must not be
  // copied or moved.
  Fixture() {
    store->observe([this] { ++notified; });
    store->on_save_failed([this](const SettingsSaveFailed& e) { failures.push_back(e.message); });
  }
  // Reads back what was saved. It waits first, since update_settings returns before the background
  // write is done. A saved file must exist, because both results are dereferenced directly.
  AppSettings on_disk() const {
    settings::testing::wait_for_saves(*store);
    return *parse_settings(*base::read_file(path));
  }
};

// A change and its expected effect. `alters` decides what is demanded: true means one notification
// and a file equal to the record, false means no notification and an untouched file.
struct ChangeCase {
  const char* name;
  std::function<void(AppSettings&)> before;  // state to start from
  std::function<void(AppSettings&)> change;
  bool alters;
  std::function<bool(const AppSettings&)> holds;
};

TEST(SettingChanges, ChangeTable) {
  // `any` suits cases where only the absence of a change matters, and `none` starts a case from
  // the defaults.
  auto any = [](const AppSettings&) { return true; };
  auto none = [](AppSettings&) {};
  // A change is judged by the normalised result, not by the assignment: zooming in at 28 or
  // setting a family of blanks ends at the old record and counts as nothing. Idle minutes round
  // half up (2.5 to 3), stop at the 32-bit maximum for 1e12, and become 0 for negative or NaN
  // input; those two cases start from 5 so that the 0 shows as a change. Keystrokes compare
  // without regard to modifier order, so "shift-ctrl-n" is the default "ctrl-shift-n".
  const std::vector<ChangeCase> cases = {
      {"terminal zoom in at 28", [](auto& s) { s.terminal_font.size = 28; }, terminal_zoom_in, false, any},
      {"terminal zoom out at 10", [](auto& s) { s.terminal_font.size = 10; }, terminal_zoom_out, false, any},
      {"interface zoom in at 20", [](auto& s) { s.interface.font_size = 20; }, interface_zoom_in, false, any},
      {"interface zoom out at 12", [](auto& s) { s.interface.font_size = 12; }, interface_zoom_out, false, any},
      {"terminal zoom in at 13", none, terminal_zoom_in, true, [](auto& s) { return s.terminal_font.size == 14; }},
      {"terminal zoom reset at 13", none, terminal_zoom_reset, false, any},
      {"interface zoom in at 19", [](auto& s) { s.interface.font_size = 19; }, interface_zoom_in, true,
       [](auto& s) { return s.interface.font_size == 20; }},
      {"line height 1.234", none, [](auto& s) { s.terminal_font.line_height = 1.234f; }, true,
       [](auto& s) { return s.terminal_font.line_height == 1.23f; }},
      {"line height 2.5", none, [](auto& s) { s.terminal_font.line_height = 2.5f; }, true,
       [](auto& s) { return s.terminal_font.line_height == 2.0f; }},
      {"default font family again", none, [](auto& s) { s.terminal_font.family.reset(); }, false, any},
      {"family of blanks", none, [](auto& s) { s.terminal_font.family = " "; }, false, any},
      {"restore sidebar tools at defaults",
       [](auto& s) {
         // The reset leaves this entry alone, so the record stays equal to the one before and
         // nothing is saved.
         s.sidebar_tools = {{"custom", true}};
       },
       [](auto& s) { reset_sidebar_tools(s.sidebar_tools); }, false, any},
      {"lock 2.5", none, [](auto& s) { s.app_lock_idle_minutes = lock_minutes_from(2.5); }, true,
       [](auto& s) { return s.app_lock_idle_minutes == 3; }},
      {"lock 1e12", none, [](auto& s) { s.app_lock_idle_minutes = lock_minutes_from(1e12); }, true,
       [](auto& s) { return s.app_lock_idle_minutes == 4294967295u; }},
      {"lock -1", [](auto& s) { s.app_lock_idle_minutes = 5; },
       [](auto& s) { s.app_lock_idle_minutes = lock_minutes_from(-1); }, true,
       [](auto& s) { return s.app_lock_idle_minutes == 0; }},
      {"lock nan", [](auto& s) { s.app_lock_idle_minutes = 5; },
       [](auto& s) { s.app_lock_idle_minutes = lock_minutes_from(NAN); }, true,
       [](auto& s) { return s.app_lock_idle_minutes == 0; }},
      {"record the default keystroke", none,
       [](auto& s) { set_shortcut_binding(s.shortcuts, "new-host", "ctrl-shift-n", "shift-ctrl-n"); }, false, any},
      {"record default over an entry", [](auto& s) { set_shortcut(s.shortcuts, "new-host", "f5"); },
       [](auto& s) { set_shortcut_binding(s.shortcuts, "new-host", "ctrl-shift-n", "ctrl-shift-n"); }, true,
       [](auto& s) { return s.shortcuts.empty(); }},
      {"record another keystroke", none,
       [](auto& s) { set_shortcut_binding(s.shortcuts, "new-host", "ctrl-shift-n", "alt-n"); }, true,
       [](auto& s) {
         // Only a keystroke that differs from the default is stored; recording the default removes
         // the entry instead.
         return s.shortcuts == Shortcuts{{"new-host", "alt-n"}};
       }},
      {"disable then enable", [](auto& s) { set_shortcut(s.shortcuts, "quit", "ctrl-q"); },
       [](auto& s) {
         // Enabling drops the entry altogether, so the earlier "ctrl-q" does not come back and the
         // shortcut returns to its default.
         disable_shortcut(s.shortcuts, "quit");
         enable_shortcut(s.shortcuts, "quit");
       },
       true, [](auto& s) { return s.shortcuts.empty(); }},
      {"restore a default without entry", none, [](auto& s) { enable_shortcut(s.shortcuts, "quit"); }, false, any},
      {"choose dark theme", none, [](auto& s) { choose_terminal_theme(s, "solarized-dark", true); }, true,
       [](auto& s) { return s.terminal_theme.dark == "solarized-dark" && s.terminal_theme.light == "korvane-light"; }},
      {"restore themes keeps app_follows",
       [](auto& s) {
         // The third value is the follow flag. It is set here so the test can see that restoring
         // replaces the two theme names and leaves the flag on.
         s.terminal_theme = {"nord", "dracula", true};
       },
       restore_default_terminal_themes, true,
       [](auto& s) {
         return s.terminal_theme == TerminalThemeSettings{"korvane-light", "korvane-dark", true};
       }},
      {"toggle theme from shown dark", none, [](auto& s) { toggle_appearance(s, true); }, true,
       [](auto& s) { return s.appearance == Appearance::Light; }},
      {"opacity slider 30", none, [](auto& s) { set_background_opacity(s, false, 30); }, false, any},
      {"clear image", [](auto& s) { set_background_image(s, true, "a.png"); },
       [](auto& s) { set_background_image(s, true, std::nullopt); }, true,
       [](auto& s) { return !s.terminal_background.dark.enabled && !s.terminal_background.dark.image; }},
      {"hidden remote files", none, [](auto& s) { s.show_hidden.remote = true; }, true,
       [](auto& s) { return s.show_hidden.remote && !s.show_hidden.local; }},
      {"sidebar widths at defaults", none,
       [](auto& s) { s.sidebar_widths = remembered_sidebar_widths(s.sidebar_widths, 280.2f, 420.0f, true); }, false,
       any},
      {"sidebar widths", [](auto& s) { s.sidebar_widths.right = 500.0f; },
       [](auto& s) { s.sidebar_widths = remembered_sidebar_widths(s.sidebar_widths, 300.5f, std::nullopt, false); },
       true,
       [](auto& s) {
         // 300.5 rounds up to 301, and the width that was not given leaves the remembered 500 in
         // place instead of clearing it.
         return s.sidebar_widths == SidebarWidths{301.0f, 500.0f, std::nullopt};
       }},
  };
  for (const auto& c : cases) {
    Fixture f;
    update_settings(*f.store, c.before);
    // The starting state may itself cause a save. Without this wait it could land after the
    // baseline is read and look like an effect of the tested change.
    settings::testing::wait_for_saves(*f.store);
    // When `before` changes nothing, no file exists yet, and a case that alters nothing must not
    // create one.
    bool existed = fs::exists(f.path);
    auto written_before = existed ? *base::read_file(f.path) : std::string();
    // Setting up may already have notified once, so the count is taken as a difference.
    int notified_before = f.notified;
    update_settings(*f.store, c.change);
    EXPECT_EQ(f.notified - notified_before, c.alters ? 1 : 0) << c.name;
    EXPECT_TRUE(c.holds(f.store->record())) << c.name;
    // Needed for the unaltered cases too: a wrongly started save has to finish before its absence
    // can be checked.
    settings::testing::wait_for_saves(*f.store);
    if (c.alters) {
      EXPECT_EQ(f.on_disk(), f.store->record()) << c.name;
    } else {
      EXPECT_EQ(fs::exists(f.path), existed) << c.name;
      if (existed) {
        EXPECT_EQ(*base::read_file(f.path), written_before) << c.name;
      }
    }
    EXPECT_TRUE(f.failures.empty()) << c.name;
  }
}

// Text has to be a number as a whole: "15px" is refused instead of read as 15, and one plus sign
// is accepted but not two. A number too large for the type gives no value instead of the limit,
// and so does a segment index past the last style.
TEST(SettingChanges, ControlInputsWithoutValue) {
  EXPECT_EQ(cursor_style_from_segment(2), CursorStyle::Beam);
  EXPECT_FALSE(cursor_style_from_segment(3));
  EXPECT_EQ(font_size_from_option("15"), 15.0f);
  EXPECT_FALSE(font_size_from_option("15px"));
  EXPECT_EQ(parallel_from_option("+7"), 7u);
  EXPECT_FALSE(parallel_from_option("-1"));
  EXPECT_FALSE(parallel_from_option("++7"));
  EXPECT_FALSE(parallel_from_option("99999999999999999999999"));
}

// Entries are kept for tools that differ from their default. Files is shown by default, so hiding
// and showing it again leaves no entry, while Kubernetes needs one to be shown. The entry "custom"
// counts neither for nor against the defaults and survives the reset.
TEST(SettingChanges, SidebarToolSet) {
  auto tools = parse_settings(R"({"sidebar_tools": {"custom": false, "files": true}})")->sidebar_tools;
  EXPECT_TRUE(sidebar_tools_are_default(tools));
  set_sidebar_tool(tools, SidebarTool::Files, false);
  EXPECT_FALSE(sidebar_tool_shown(tools, SidebarTool::Files));
  set_sidebar_tool(tools, SidebarTool::Files, true);
  set_sidebar_tool(tools, SidebarTool::Kubernetes, true);
  EXPECT_EQ(tools, (SidebarTools{{"custom", false}, {"kubernetes", true}}));
  EXPECT_FALSE(sidebar_tools_are_default(tools));
  reset_sidebar_tools(tools);
  EXPECT_EQ(tools, (SidebarTools{{"custom", false}}));
  EXPECT_FALSE(sidebar_tool_shown(tools, SidebarTool::Gpu));
}

TEST(SettingChanges, FirstChangeWritesCompleteFileWithPrivateMode) {
  Fixture f;
  // A temporary file left behind must neither stop the next save nor remain after it.
  f.dir.write("settings.json.tmp", "left over by a crash");
  update_settings(*f.store, [](AppSettings& s) { s.compose_pane = true; });
  EXPECT_EQ(f.notified, 1);
  // on_disk waits for the save, so it has to come before the checks on the temporary file and the
  // file mode.
  EXPECT_EQ(f.on_disk(), f.store->record());
  EXPECT_FALSE(fs::exists(f.dir.path() / "settings.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
  // The mask removes the file type bits; what remains is read and write for the owner and nothing
  // for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A deleted data folder is made again by the next save.
  settings::testing::wait_for_saves(*f.store);
  // The folder is removed while no save is running, so the file read below can only come from the
  // next change.
  fs::remove_all(f.dir.path());
  update_settings(*f.store, [](AppSettings& s) { s.host_details = true; });
  EXPECT_TRUE(f.on_disk().host_details);
}

TEST(SettingChanges, UnreadableFileIsReplacedOnlyByARealChange) {
  TempDir dir;
  // This is valid JSON with a language the settings do not know. It makes the whole file
  // unreadable instead of falling back for that one key.
  auto path = dir.write("settings.json", "{\"language\": \"fr\"}");
  auto loaded = load_settings(path);
  ASSERT_TRUE(loaded.problem);
  // An empty change leaves the record equal, so no save starts and the user's file stays, although
  // the record in memory holds the defaults.
  update_settings(*loaded.store, [](AppSettings&) {});
  settings::testing::wait_for_saves(*loaded.store);
  EXPECT_EQ(*base::read_file(path), "{\"language\": \"fr\"}");
  update_settings(*loaded.store, [](AppSettings& s) { s.language = UiLanguage::En; });
  settings::testing::wait_for_saves(*loaded.store);
  auto reread = load_settings(path);
  EXPECT_FALSE(reread.problem);
  EXPECT_EQ(reread.store->record().language, UiLanguage::En);
  // What the user wrote survives beside the new file.
  EXPECT_EQ(*base::read_file(fs::path(path).concat(".damaged")), "{\"language\": \"fr\"}");
}

TEST(SettingChanges, NoCopyOfADamagedFileMeansNothingIsSavedOverIt) {
  TempDir dir;
  auto path = dir.write("settings.json", "{\"language\": \"fr\"}");
  // concat adds to the file name itself, giving "settings.json.damaged"; the / operator would name
  // a child of the file.
  const fs::path copy = fs::path(path).concat(".damaged");
  dir.write("settings.json.damaged", "an older copy");
  // The copy cannot be written, as on a full disk.
  fs::create_directories(fs::path(copy).concat(".tmp") / "blocker");
  auto loaded = load_settings(path);
  ASSERT_TRUE(loaded.problem);
  // The kind is Unsaved, not Unreadable, because the consequence for the user is that changes last
  // for this session.
  EXPECT_EQ(loaded.problem->kind, SettingsProblem::Kind::Unsaved);
  // The parser's message first, then why nothing will be saved.
  EXPECT_GT(loaded.problem->reason.find("; no copy of the file could be kept: "), 0u) << loaded.problem->reason;
  // find returns npos, the largest value, when the text is missing, and that alone would pass the
  // comparison above. Together the two checks say that the text is there and something stands
  // before it.
  EXPECT_NE(loaded.problem->reason.find("; no copy of the file could be kept: "), std::string::npos);
  EXPECT_FALSE(testing::path(*loaded.store));
  update_settings(*loaded.store, [](AppSettings& s) { s.language = UiLanguage::En; });
  EXPECT_EQ(settings_snapshot(*loaded.store)->language, UiLanguage::En);
  // No wait is needed: without a path the record is not handed to the writer.
  EXPECT_EQ(*base::read_file(path), "{\"language\": \"fr\"}");
  // The older copy is not cut short by the failed one.
  EXPECT_EQ(*base::read_file(copy), "an older copy");
}

TEST(SettingChanges, FailedSaveKeepsChangeNotifiesAndReports) {
  TempDir dir;
  fs::path path = dir.path() / "settings.json";
  // Loaded before the folder is put in the file's place, so the load itself sees a missing file
  // and the store keeps its path.
  auto store = load_settings(path).store;
  fs::create_directories(path / "blocker");  // the rename cannot replace a folder
  int notified = 0;
  std::vector<std::string> order;
  store->observe([&] { order.push_back("observer"), ++notified; });
  store->on_save_failed([&](const SettingsSaveFailed& e) {
    order.push_back("failed");
    EXPECT_TRUE(e.message.startsWith(QString::fromUtf8("Couldn’t save the settings: "))) << e.message.toStdString();
    EXPECT_TRUE(e.message.contains("settings.json")) << e.message.toStdString();
  });
  // The message is translated when the failure is reported, so the locale has to be set before the
  // first change.
  i18n::set_locale("en");
  update_settings(*store, [](AppSettings& s) { s.compose_pane = true; });
  // Observers run inside update_settings, but failures arrive later. Waiting after each change
  // keeps the pairs together; otherwise both observer calls could come before a failure.
  settings::testing::wait_for_saves(*store);
  update_settings(*store, [](AppSettings& s) { s.host_details = true; });
  settings::testing::wait_for_saves(*store);
  EXPECT_EQ(order, (std::vector<std::string>{"observer", "failed", "observer", "failed"}));
  EXPECT_TRUE(settings_snapshot(*store)->compose_pane);
  EXPECT_TRUE(settings_snapshot(*store)->host_details);
  // A failed save leaves what it found at the target as it was.
  EXPECT_TRUE(fs::is_directory(path / "blocker"));
  i18n::set_locale("zh-CN");
}

TEST(SettingChanges, StoreWithoutPathAppliesWithoutWriting) {
  TempDir dir;
  auto loaded = load_settings_store([] { return std::expected<fs::path, std::string>(std::unexpected("no")); });
  int notified = 0, failed = 0;
  loaded.store->observe([&] { ++notified; });
  loaded.store->on_save_failed([&](const SettingsSaveFailed&) { ++failed; });
  update_settings(*loaded.store, [](AppSettings& s) { s.compose_pane = true; });
  EXPECT_EQ(notified, 1);
  // A missing path is not a failed save. The user was told once through the load problem, and
  // later changes raise no further reports.
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(settings_snapshot(*loaded.store)->compose_pane);
}

TEST(SettingChanges, SnapshotsAreImmutableAndShared) {
  Fixture f;
  auto before = settings_snapshot(*f.store);
  // This compares the pointers, so it shows that two calls share one object, not just equal
  // contents.
  EXPECT_EQ(before, settings_snapshot(*f.store));
  update_settings(*f.store, [](AppSettings& s) { s.compose_pane = true; });
  // The change builds a new record instead of editing the shared one, so a view still holding the
  // old snapshot sees no half-made change.
  EXPECT_FALSE(before->compose_pane);
  EXPECT_TRUE(settings_snapshot(*f.store)->compose_pane);
}

TEST(SettingChanges, DeletedModelService) {
  Fixture f;
  update_settings(*f.store, [](AppSettings& s) { set_default_ai_model(s, "p1", "m1"); });
  settings::testing::wait_for_saves(*f.store);
  int after_set = f.notified;
  // The exact text is kept, so forgetting a provider that is not the default can be shown to leave
  // the file byte for byte alone.
  auto text = *base::read_file(f.path);
  forget_deleted_ai_provider(*f.store, "p2");
  settings::testing::wait_for_saves(*f.store);
  EXPECT_EQ(f.notified, after_set);
  EXPECT_EQ(*base::read_file(f.path), text);
  forget_deleted_ai_provider(*f.store, "p1");
  // Provider and model are cleared in one change: observers are called once and don't see a model
  // without its provider.
  EXPECT_EQ(f.notified, after_set + 1);
  EXPECT_FALSE(f.on_disk().assistant.provider);
  EXPECT_FALSE(f.on_disk().assistant.model);
}

}  // namespace
}  // namespace korvane::settings

namespace korvane::settings {
namespace {

TEST(SettingsStore, FileOfAnOlderRunLoadsWithoutProblem) {
  TempDir dir;
  // An older file: fewer keys, a key this version no longer has, the example rules.
  std::string rules;
  // former_defaults is reachable here because the unnamed namespaces of one source file are the
  // same namespace.
  for (const auto& r : former_defaults("en")) {
    // The pattern goes through dump() because its backslashes must be doubled in JSON, and dump()
    // adds the quotes as well. The note is inserted raw, so it must contain no quote or backslash.
    // Doubled braces stand for single ones in the format string.
    rules += fmt::format(R"({{"enabled": true, "pattern": {}, "note": "{}", "color": "{}", "notify": false}},)",
                         nlohmann::json(r.pattern).dump(), r.note, format_rule_color(r.color));
  }
  // Removes the comma after the last rule, which JSON does not allow.
  rules.pop_back();
  auto path = dir.write("settings.json", R"({"language": "en", "theme": "dark", "terminal_highlight":
      {"enabled": true, "rules": [)" + rules +
                                             R"(]}, "transfers": {"parallel": 0}})");
  auto loaded = load_settings(path);
  EXPECT_FALSE(loaded.problem);
  const auto& s = loaded.store->record();
  EXPECT_EQ(s.language, UiLanguage::En);
  EXPECT_TRUE(s.terminal_highlight.enabled);
  // The example rules are recognised after a full trip through JSON, colour text included, and
  // give way to the built-in ones.
  EXPECT_EQ(s.terminal_highlight.rules, builtin_highlight_presets());
  EXPECT_EQ(s.transfers.parallel, 1u);
  // A section missing from the file takes its defaults, and the extra "theme" key is ignored
  // without a problem.
  EXPECT_EQ(s.window, WindowSettings{});
}

}  // namespace
}  // namespace korvane::settings
