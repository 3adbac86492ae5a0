// Holds the built-in catalogs to their rules: sizes, key scheme, the same keys in Japanese
// and Chinese, counted texts, placeholders and the texts that must stay exact.
#include "i18n/catalog_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane::i18n {
namespace {

using Catalog = std::map<std::string_view, std::string_view>;

// The map's views point into the built-in tables, which are never destroyed, so they stay valid
// after the function returns. emplace keeps the first of two entries with the same key and drops
// the second without a word, so duplicates can only be caught on the raw entries, as
// EntriesAreSortedAndUnique does.
Catalog catalog(Locale locale) {
  Catalog out;
  for (const auto& e : builtin_entries(locale)) out.emplace(e.key, e.text);
  return out;
}

// Keeps empty parts, so "host..x" gives "host", "" and "x", and KeySyntax can refuse the gap. A
// key without a dot comes back as its own single part; the result is never empty, which is what
// lets KeysBelongToAFeature call front() unchecked.
std::vector<std::string_view> segments(std::string_view key) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = key.find('.', start);
    // For the last part dot is npos, and npos - start is still larger than what is left, so substr
    // cuts it at the key's end. The part has to be stored before the test below returns.
    out.push_back(key.substr(start, dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// The names of the "%{name}" placeholders in order of appearance.
std::vector<std::string> placeholder_names(std::string_view text) {
  std::vector<std::string> names;
  for (auto pos = text.find("%{"); pos != std::string_view::npos; pos = text.find("%{", pos + 2)) {
    const auto close = text.find('}', pos + 2);
    // An opening "%{" that is never closed ends the scan and gives no name.
    if (close == std::string_view::npos) break;
    // In "%{count} hosts" pos is 0 and close is 7, so 5 bytes from position 2 are taken: "count".
    names.emplace_back(text.substr(pos + 2, close - pos - 2));
  }
  return names;
}

// Leaves the texts out, so that two languages can be compared by their keys alone.
std::set<std::string_view> keys_of(const Catalog& c) {
  std::set<std::string_view> out;
  for (const auto& [key, text] : c) out.insert(key);
  return out;
}

const Locale kAll[] = {Locale::En, Locale::Ja, Locale::ZhCn};
const char* name_of(Locale l) {
  return l == Locale::En ? "en" : l == Locale::Ja ? "ja" : "zh-CN";
}

TEST(Catalogs, EntriesAreSortedAndUnique) {
  for (const Locale locale : kAll) {
    const auto entries = builtin_entries(locale);
    // The predicate looks for a neighbouring pair that breaks the order. As >= also matches equal
    // keys, finding none proves both the ascending byte order and that no key occurs twice.
    EXPECT_TRUE(std::adjacent_find(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) { return a.key >= b.key; }) == entries.end())
        << name_of(locale);
  }
}

// Every key begins with the feature that owns it.
TEST(Catalogs, KeysBelongToAFeature) {
  const std::set<std::string_view> features{
      "app",      "app_lock", "assistant", "cli",      "common",   "connection", "credential", "docker",   "editor",
      "explorer", "forward",  "gpu",       "history",  "host",     "k8s",        "monitor",    "netstat",  "processes",
      "project",  "secrets",  "serial",    "services", "settings", "sftp",       "shared",     "snippets", "ssh",
      "sync",     "telnet",   "terminal",  "tmux",     "tools",    "update",     "workspace",
  };
  // English alone is enough here: SameKeysExceptEnglishSingulars requires every key of the other
  // two catalogs to be in the English one.
  for (const auto& e : builtin_entries(Locale::En))
    EXPECT_TRUE(features.contains(segments(e.key).front())) << "unknown feature in " << e.key;
}

TEST(Catalogs, KeySyntax) {
  std::size_t longest = 0;
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      const auto parts = segments(e.key);
      EXPECT_TRUE(parts.size() >= 2 && parts.size() <= 5) << e.key;
      for (const auto part : parts) {
        // all_of holds for an empty part, so the check below would let "host..x" pass without this
        // one.
        EXPECT_FALSE(part.empty()) << e.key;
        EXPECT_TRUE(std::all_of(part.begin(), part.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) << e.key;
      }
      longest = std::max(longest, e.key.size());
    }
  }
  // The bound is inclusive and covers all three catalogs: a key of 54 bytes passes, one of 55
  // fails.
  EXPECT_LE(longest, 54u);
}

TEST(Catalogs, SameKeysExceptEnglishSingulars) {
  const auto en = catalog(Locale::En), ja = catalog(Locale::Ja), zh = catalog(Locale::ZhCn);
  EXPECT_EQ(keys_of(ja), keys_of(zh));
  for (const auto& [key, text] : en) {
    const bool one = key.ends_with(".one");
    if (one) {
      // Cuts the 4 bytes of ".one", so "host.count.hosts.one" asks for "host.count.hosts.other".
      // Every language needs that form, as plural_key falls back to it where the singular is
      // absent.
      const std::string other = std::string(key.substr(0, key.size() - 4)) + ".other";
      EXPECT_TRUE(en.contains(other) && ja.contains(other) && zh.contains(other)) << key;
    }
    // Checks both directions at once: an English singular must be absent from Japanese, and any
    // other English key must be present. Chinese is covered through the equal key sets above.
    EXPECT_EQ(ja.contains(key), !one) << key;
  }
  // The loop over English cannot see a key that only Japanese holds; this one does.
  for (const auto& [key, text] : ja) EXPECT_TRUE(en.contains(key)) << "not in English: " << key;
}

TEST(Catalogs, CountedTexts) {
  const auto en = catalog(Locale::En);
  std::set<std::string> without_one;
  for (const auto& [key, text] : en) {
    if (!key.ends_with(".other")) continue;
    const std::string base(key.substr(0, key.size() - 6));
    if (!en.contains(base + ".one")) without_one.insert(base);
    // With both "x" and "x.other" in the catalog, a key named in code could be a whole text or the
    // base of a counted one.
    EXPECT_FALSE(en.contains(base)) << "a counted text's base is a key too: " << base;
  }
  // These counted texts read the same for 1 as for other counts. The comparison is exact, so a new
  // counted text without a singular fails, and so does giving one of these a singular without
  // taking it off the list.
  EXPECT_EQ(without_one, (std::set<std::string>{"explorer.delete.title_several", "explorer.properties.title_several",
                                                "explorer.status.hidden", "explorer.status.selected",
                                                "explorer.transfer.items", "netstat.summary.connected"}));
}

TEST(Catalogs, PlaceholdersMatchAcrossLanguages) {
  const auto en = catalog(Locale::En), ja = catalog(Locale::Ja), zh = catalog(Locale::ZhCn);
  for (const auto& [key, text] : en) {
    auto names = placeholder_names(text);
    const std::set<std::string> unique(names.begin(), names.end());
    // The set drops repeats, so a smaller size means that a name occurs twice. The lists compared
    // below keep their repeats, so one in a translation fails there too.
    EXPECT_EQ(unique.size(), names.size()) << "repeated placeholder in " << key;
    for (const auto* other : {&ja, &zh}) {
      const auto it = other->find(key);
      // English singulars have no counterpart to compare with. Other missing keys are reported by
      // SameKeysExceptEnglishSingulars.
      if (it == other->end()) continue;
      auto theirs = placeholder_names(it->second);
      // Word order differs between languages, so only the names count and not their positions.
      std::sort(names.begin(), names.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(theirs, names) << (other == &ja ? "ja " : "zh-CN ") << key;
    }
  }
}

TEST(Catalogs, TextsAreNeitherEmptyNorTheKeyNorPadded) {
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      EXPECT_FALSE(e.text.empty()) << name_of(locale) << " " << e.key;
      // localize shows the key itself when it finds no text, so a text equal to its key would look
      // like a missing one.
      EXPECT_NE(e.text, e.key) << name_of(locale);
      // The English list words carry their own spaces, as in " and " and ", ".
      const bool padded_by_design = locale == Locale::En && e.key.starts_with("common.list.");
      // The failed expectation above does not end the test, and front() and back() must not be
      // called on an empty view.
      if (e.text.empty() || padded_by_design) continue;
      const auto edge_space = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
      EXPECT_FALSE(edge_space(e.text.front()) || edge_space(e.text.back())) << name_of(locale) << " " << e.key;
    }
  }
}

TEST(Catalogs, ExactTexts) {
  struct Case {
    Locale locale;
    std::string_view key, text;
  };
  const Case cases[] = {
      {Locale::En, "common.list.and", " and "},
      {Locale::Ja, "common.list.and", "、"},
      {Locale::ZhCn, "common.list.and", "和"},
      {Locale::En, "common.list.separator", ", "},
      {Locale::Ja, "common.list.separator", "、"},
      {Locale::ZhCn, "common.list.separator", "、"},
      {Locale::En, "host.count.hosts.one", "%{count} host"},
      {Locale::En, "host.count.hosts.other", "%{count} hosts"},
      {Locale::Ja, "host.count.hosts.other", "%{count} 台のホスト"},
      {Locale::ZhCn, "host.count.hosts.other", "%{count} 台主机"},
      {Locale::En, "connection.unknown_host.description",
       "Host: %{host}:%{port}\nAlgorithm: %{algorithm}\nSHA-256 fingerprint: %{fingerprint}\n\n"
       "Make sure the fingerprint matches one from a source you trust."},
  };
  for (const auto& c : cases) {
    const auto all = catalog(c.locale);
    const auto it = all.find(c.key);
    // Stops the whole test, as the iterator is read on the next line.
    ASSERT_NE(it, all.end()) << c.key;
    EXPECT_EQ(it->second, c.text) << name_of(c.locale) << " " << c.key;
  }
}

TEST(Catalogs, MultiLineTexts) {
  const std::set<std::string_view> expected{"connection.unknown_host.description",
                                            "connection.unknown_host.jump_host_description", "k8s.operation_scope",
                                            "workspace.host_key.changed", "workspace.host_key.changed_via_jump_host"};
  for (const Locale locale : kAll) {
    std::set<std::string_view> multi;
    for (const auto& e : builtin_entries(locale)) {
      if (e.text.find('\n') == std::string_view::npos) continue;
      multi.insert(e.key);
      // An empty line stands before the last line.
      const auto last_break = e.text.rfind('\n');
      // Two breaks in a row make the empty line. The first condition keeps the index from going
      // below zero when the only break is the text's first byte.
      EXPECT_TRUE(last_break > 0 && e.text[last_break - 1] == '\n') << name_of(locale) << " " << e.key;
    }
    EXPECT_EQ(multi, expected) << name_of(locale);
  }
}

// A text that sends the user to a control calls it what the control itself reads, in
// every language, or the user looks for a choice that is not there.
TEST(Catalogs, TextsNameControlsByTheirLabels) {
  struct Case {
    std::string_view key;
    // Keys, not texts: each is looked up in the same catalog as the text that must contain its
    // wording.
    std::vector<std::string_view> labels;
  };
  const Case cases[] = {
      {"ssh.password_wanted", {"host.auth.no_password", "host.auth.password", "host.auth.credential"}},
      {"host.dialog.no_credentials_hint", {"credential.panel.title"}},
      {"host.dialog.no_password_credentials_hint", {"credential.panel.title"}},
      // The title bar's button opens that panel.
      {"workspace.title_bar.credentials", {"credential.panel.title"}},
  };
  for (const Locale locale : kAll) {
    const auto all = catalog(locale);
    for (const auto& c : cases) {
      const auto text = all.find(c.key);
      ASSERT_NE(text, all.end()) << c.key;
      for (const auto label_key : c.labels) {
        const auto label = all.find(label_key);
        ASSERT_NE(label, all.end()) << label_key;
        EXPECT_NE(text->second.find(label->second), std::string_view::npos)
            << name_of(locale) << " " << c.key << " does not name " << label->second;
      }
    }
  }
}

// The product is "Korvane" and its command "korvane"; no other spelling.
TEST(Catalogs, ProductNameSpelling) {
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      std::string lower(e.text);
      // Changes byte by byte and so keeps the length: a position found in the copy is the same
      // position in the original text. The unsigned char parameter matters, as tolower is
      // undefined for the negative values that bytes of Japanese and Chinese text can have as
      // char.
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      for (auto pos = lower.find("korvane"); pos != std::string::npos; pos = lower.find("korvane", pos + 1)) {
        // Reads the original spelling of the match, so "KORVANE" is found through the copy and
        // then refused.
        const auto written = e.text.substr(pos, 7);
        EXPECT_TRUE(written == "Korvane" || written == "korvane") << name_of(locale) << " " << e.key;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::i18n
