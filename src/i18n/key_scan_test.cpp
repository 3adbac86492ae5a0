#include "i18n/key_scan.h"

#include "i18n/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog_data.h"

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

bool source_file(const fs::path& p) {
  const auto ext = p.extension();
  return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

// Tests name missing keys on purpose. A test is known by its tests, not by its name alone:
// the host dialog's connection test is product code whose file ends in "_test".
bool test_source(const fs::path& p, std::string_view text) {
  const auto stem = p.stem().string();
  if (!stem.ends_with("_test") && !stem.ends_with("_tests")) return false;
  for (const std::string_view mark : {"TEST(", "TEST_F(", "TEST_P(", "<gtest/"})
    if (text.find(mark) != std::string_view::npos) return true;
  return false;
}

bool known(const KeyUse& use) {
  if (catalog_holds("en", use.key)) return true;
  return use.may_be_base && catalog_holds("en", use.key + ".other");
}

// Calls `each` with the path and text of every product source of the checkout.
void for_each_source(const fs::path& root, const std::function<void(const fs::path&, const std::string&)>& each) {
  for (const char* dir : {"src", "base", "hosts", "ssh", "assistant", "sync", "vt", "net", "keys", "keychain"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !source_file(entry.path())) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!test_source(entry.path(), text.view())) each(entry.path(), text.str());
    }
  }
}

fs::path source_root() {
  const char* root_env = std::getenv("KORVANE_SOURCE_DIR");
  EXPECT_NE(root_env, nullptr);
  return root_env ? fs::path(root_env) : fs::path();
}

// Every key the program's sources name must be in the English catalog.
TEST(KeyScan, SourcesNameOnlyKnownKeys) {
  const fs::path root = source_root();
  std::ostringstream missing;
  int files = 0;
  for_each_source(root, [&](const fs::path& path, const std::string& text) {
    ++files;
    for (const auto& use : scan_keys(text)) {
      if (!known(use)) missing << fs::relative(path, root).string() << ":" << use.line << ": " << use.key << "\n";
    }
  });
  EXPECT_GT(files, 0);
  EXPECT_EQ(missing.str(), "") << "keys missing from src/i18n/locales/en.json";
}

// Catalog keys that no product code looks up, each with the reason it stays. A change that
// wires one takes it off this list; one whose code went away lists it here or drops it from
// the catalogs.
struct Unlooked {
  std::string_view key;
  std::string_view reason;
};
const std::vector<Unlooked> kUnlooked = {
#include "i18n/unlooked_keys.inc"
};

bool plural_category(std::string_view s) {
  return s == "zero" || s == "one" || s == "two" || s == "few" || s == "many" || s == "other";
}

// Whether the code looks `key` up: named whole, as a counted text's base, or completed at
// run time from a prefix it names.
bool looked_up(std::string_view key, const std::set<std::string, std::less<>>& named,
               const std::vector<std::string>& prefixes) {
  if (named.contains(key)) return true;
  const auto dot = key.rfind('.');
  if (dot != std::string_view::npos && plural_category(key.substr(dot + 1)) && named.contains(key.substr(0, dot)))
    return true;
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return key.starts_with(p); });
}

TEST(KeyScan, EveryCatalogKeyIsLookedUpOrListedWithItsReason) {
  std::set<std::string, std::less<>> named;
  std::vector<std::string> prefixes;
  for_each_source(source_root(), [&](const fs::path&, const std::string& text) {
    for (auto& use : scan_keys(text)) named.insert(std::move(use.key));
    for (auto& literal : scan_key_literals(text)) named.insert(std::move(literal));
    for (auto& prefix : scan_key_prefixes(text)) prefixes.push_back(std::move(prefix));
  });
  ASSERT_FALSE(named.empty());
  std::set<std::string_view> listed;
  for (const auto& u : kUnlooked) {
    EXPECT_FALSE(u.reason.empty()) << u.key;
    listed.insert(u.key);
  }
  std::ostringstream unlooked, stale, gone;
  std::set<std::string_view> in_catalog;
  for (const auto& entry : builtin_entries(Locale::En)) {
    in_catalog.insert(entry.key);
    const bool looked = looked_up(entry.key, named, prefixes);
    if (!looked && !listed.contains(entry.key)) unlooked << "  " << entry.key << "\n";
    if (looked && listed.contains(entry.key)) stale << "  " << entry.key << "\n";
  }
  for (const auto key : listed)
    if (!in_catalog.contains(key)) gone << "  " << key << "\n";
  EXPECT_EQ(unlooked.str(), "") << "catalog keys that no product code looks up: wire each, or list it with its "
                                   "reason in src/i18n/unlooked_keys.inc";
  EXPECT_EQ(stale.str(), "") << "listed in src/i18n/unlooked_keys.inc, yet looked up: take them off the list";
  EXPECT_EQ(gone.str(), "") << "listed in src/i18n/unlooked_keys.inc, but in no catalog";
}

TEST(KeyScan, KeyLiteralsIncludeThoseShapedLikeFileNames) {
  EXPECT_EQ(scan_key_literals(R"(e{"k8s.command.yaml", f("a b"), u8"host.x", "x.y.z.", "Host.Up"})"),
            (std::vector<std::string>{"k8s.command.yaml"}));
}

TEST(KeyScan, PrefixesTheCodeCompletes) {
  const auto prefixes =
      scan_key_prefixes(R"(f("host.import.title." + kind); g("docker."); h("nofeature.x."); i("settings.json"))");
  EXPECT_EQ(prefixes, (std::vector<std::string>{"host.import.title.", "docker."}));
}

}  // namespace
}  // namespace korvane::i18n
