#include "i18n/key_scan.h"

#include "i18n/lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvane::i18n {
namespace {

namespace fs = std::filesystem;

TEST(KeyScan, RecognisedForms) {
  struct Case {
    std::string_view source;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {R"(auto a = localize("host.panel.title");)", {"host.panel.title"}},
      {R"(localize ( "anything goes", args))", {"anything goes"}},
      {R"(i18n::plural_key("host.count.hosts", n))", {"host.count.hosts"}},
      {R"(translate(current_locale(), "app.tray.quit"))", {"app.tray.quit"}},
      {R"(translate(pick(a, b), "x.y"))", {"x.y"}},
      {R"(has_translation("no_feature.key"))", {"no_feature.key"}},
      // Key-shaped literals of a known feature, wherever they stand.
      {R"(Error{"ssh.error.timeout", detail})", {"ssh.error.timeout"}},
      {R"(const char* k = "common.cancel";)", {"common.cancel"}},
      // Not keys: unknown features, file names, other shapes, built at run time.
      {R"(open("settings.json"); open("hosts.db"); open("window.json"))", {}},
      {R"(x = "example.com"; y = "Host.Panel"; z = "host"; w = "host.import.title." + kind;)", {}},
      {R"(v = "a.b.c.d.e.f"; u = "host..x";)", {}},
      // Comments, raw strings, characters and prefixed literals are skipped.
      {"// localize(\"host.gone\")\n/* \"host.gone\" */ c = '\"'; r = R\"x(\"host.gone\")x\"; s = u8\"host.gone\";",
       {}},
      {"a\n\nlocalize(\"host.panel.title\") /* x\n */ \"app.menu.quit\"", {"host.panel.title", "app.menu.quit"}},
      // The marker exempts the literals of its line, but not a call's argument.
      {"open(\"tools.cfg.v2\");  // not a translation key\nx = \"tools.run\";", {"tools.run"}},
      {"localize(\"host.gone\");  // not a translation key", {"host.gone"}},
      // A string with an escaped quote ends at the real quote.
      {R"(f("a\"b", "docker.tab.images"))", {"docker.tab.images"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (const auto& use : scan_keys(c.source)) keys.push_back(use.key);
    EXPECT_EQ(keys, c.keys) << c.source;
  }
  const auto uses = scan_keys("a\n\nlocalize(\"host.panel.title\") /* x\n */ \"app.menu.quit\"");
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].line, 3);
  EXPECT_FALSE(uses[0].may_be_base);
  EXPECT_EQ(uses[1].line, 4);
  EXPECT_TRUE(uses[1].may_be_base);
}

bool scanned(const fs::path& p) {
  const auto ext = p.extension();
  if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") return false;
  // Tests name missing keys on purpose.
  const auto stem = p.stem().string();
  return !stem.ends_with("_test") && !stem.ends_with("_tests");
}

bool known(const KeyUse& use) {
  if (catalog_holds("en", use.key)) return true;
  return use.may_be_base && catalog_holds("en", use.key + ".other");
}

// Every key the program's sources name must be in the English catalog.
TEST(KeyScan, SourcesNameOnlyKnownKeys) {
  const char* root_env = std::getenv("KORVANE_SOURCE_DIR");
  ASSERT_NE(root_env, nullptr);
  const fs::path root(root_env);
  std::ostringstream missing;
  int files = 0;
  for (const char* dir : {"src", "base", "hosts", "ssh", "assistant", "sync", "vt"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !scanned(entry.path())) continue;
      ++files;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      for (const auto& use : scan_keys(text.str())) {
        if (!known(use))
          missing << fs::relative(entry.path(), root).string() << ":" << use.line << ": " << use.key << "\n";
      }
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_EQ(missing.str(), "") << "keys missing from src/i18n/locales/en.json";
}

}  // namespace
}  // namespace korvane::i18n
