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

Catalog catalog(Locale locale) {
  Catalog out;
  for (const auto& e : builtin_entries(locale)) out.emplace(e.key, e.text);
  return out;
}

std::vector<std::string_view> segments(std::string_view key) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = key.find('.', start);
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
    if (close == std::string_view::npos) break;
    names.emplace_back(text.substr(pos + 2, close - pos - 2));
  }
  return names;
}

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
    EXPECT_TRUE(std::adjacent_find(entries.begin(), entries.end(),
                                   [](const auto& a, const auto& b) { return a.key >= b.key; }) == entries.end())
        << name_of(locale);
  }
}

TEST(Catalogs, Sizes) {
  EXPECT_EQ(builtin_entries(Locale::En).size(), 3027u);
  EXPECT_EQ(builtin_entries(Locale::Ja).size(), 2943u);
  EXPECT_EQ(builtin_entries(Locale::ZhCn).size(), 2943u);
}

TEST(Catalogs, KeysPerFeature) {
  const std::map<std::string_view, int> expected{
      {"app", 61},       {"app_lock", 40},   {"assistant", 137}, {"cli", 156},       {"common", 7},
      {"connection", 5}, {"credential", 53}, {"docker", 82},     {"editor", 21},     {"explorer", 298},
      {"forward", 94},   {"gpu", 33},        {"history", 22},    {"host", 400},      {"k8s", 206},
      {"monitor", 28},   {"netstat", 31},    {"processes", 52},  {"project", 24},    {"secrets", 11},
      {"serial", 10},    {"services", 78},   {"settings", 311},  {"sftp", 114},      {"shared", 22},
      {"snippets", 40},  {"ssh", 135},       {"sync", 99},       {"telnet", 4},      {"terminal", 101},
      {"tmux", 35},      {"tools", 87},      {"update", 85},     {"workspace", 145},
  };
  std::map<std::string_view, int> actual;
  for (const auto& e : builtin_entries(Locale::En)) ++actual[segments(e.key).front()];
  for (const auto& [feature, count] : expected) EXPECT_EQ(actual[feature], count) << feature;
  for (const auto& [feature, count] : actual) EXPECT_TRUE(expected.contains(feature)) << "unknown feature " << feature;
}

TEST(Catalogs, KeySyntax) {
  std::map<std::size_t, int> by_segments;
  std::size_t longest = 0;
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      const auto parts = segments(e.key);
      EXPECT_TRUE(parts.size() >= 2 && parts.size() <= 5) << e.key;
      for (const auto part : parts) {
        EXPECT_FALSE(part.empty()) << e.key;
        EXPECT_TRUE(std::all_of(part.begin(), part.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) << e.key;
      }
      if (locale == Locale::En) {
        ++by_segments[parts.size()];
        longest = std::max(longest, e.key.size());
      }
    }
  }
  EXPECT_EQ(by_segments, (std::map<std::size_t, int>{{2, 259}, {3, 2340}, {4, 416}, {5, 12}}));
  EXPECT_EQ(longest, 54u);
}

TEST(Catalogs, SameKeysExceptEnglishSingulars) {
  const auto en = catalog(Locale::En), ja = catalog(Locale::Ja), zh = catalog(Locale::ZhCn);
  EXPECT_EQ(keys_of(ja), keys_of(zh));
  int singulars = 0;
  for (const auto& [key, text] : en) {
    const bool one = key.ends_with(".one");
    if (one) {
      ++singulars;
      const std::string other = std::string(key.substr(0, key.size() - 4)) + ".other";
      EXPECT_TRUE(en.contains(other) && ja.contains(other) && zh.contains(other)) << key;
    }
    EXPECT_EQ(ja.contains(key), !one) << key;
  }
  EXPECT_EQ(singulars, 84);
  for (const auto& [key, text] : ja) EXPECT_TRUE(en.contains(key)) << "not in English: " << key;
}

TEST(Catalogs, CountedTexts) {
  const auto en = catalog(Locale::En);
  std::set<std::string> without_one;
  int bases = 0;
  for (const auto& [key, text] : en) {
    if (!key.ends_with(".other")) continue;
    ++bases;
    const std::string base(key.substr(0, key.size() - 6));
    if (!en.contains(base + ".one")) without_one.insert(base);
    EXPECT_FALSE(en.contains(base)) << "a counted text's base is a key too: " << base;
  }
  EXPECT_EQ(bases, 90);
  EXPECT_EQ(without_one, (std::set<std::string>{"explorer.delete.title_several", "explorer.properties.title_several",
                                                "explorer.status.hidden", "explorer.status.selected",
                                                "explorer.transfer.items", "netstat.summary.connected"}));
}

TEST(Catalogs, PlaceholdersMatchAcrossLanguages) {
  const auto en = catalog(Locale::En), ja = catalog(Locale::Ja), zh = catalog(Locale::ZhCn);
  std::set<std::string> all_names;
  int with_placeholders = 0;
  for (const auto& [key, text] : en) {
    auto names = placeholder_names(text);
    if (!names.empty()) ++with_placeholders;
    all_names.insert(names.begin(), names.end());
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size()) << "repeated placeholder in " << key;
    for (const auto* other : {&ja, &zh}) {
      const auto it = other->find(key);
      if (it == other->end()) continue;
      auto theirs = placeholder_names(it->second);
      std::sort(names.begin(), names.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(theirs, names) << (other == &ja ? "ja " : "zh-CN ") << key;
    }
  }
  EXPECT_EQ(with_placeholders, 751);
  EXPECT_EQ(all_names.size(), 144u);
}

TEST(Catalogs, TextsAreNeitherEmptyNorTheKeyNorPadded) {
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      EXPECT_FALSE(e.text.empty()) << name_of(locale) << " " << e.key;
      EXPECT_NE(e.text, e.key) << name_of(locale);
      const bool padded_by_design = locale == Locale::En && e.key.starts_with("common.list.");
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
      EXPECT_TRUE(last_break > 0 && e.text[last_break - 1] == '\n') << name_of(locale) << " " << e.key;
    }
    EXPECT_EQ(multi, expected) << name_of(locale);
  }
}

// The product is "Korvane" and its command "korvane"; no other spelling.
TEST(Catalogs, ProductNameSpelling) {
  for (const Locale locale : kAll) {
    for (const auto& e : builtin_entries(locale)) {
      std::string lower(e.text);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      for (auto pos = lower.find("korvane"); pos != std::string::npos; pos = lower.find("korvane", pos + 1)) {
        const auto written = e.text.substr(pos, 7);
        EXPECT_TRUE(written == "Korvane" || written == "korvane") << name_of(locale) << " " << e.key;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::i18n
