#include "i18n/lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace korvane::i18n {
namespace {

std::optional<std::string_view> text_of(std::string_view locale, std::string_view key) {
  const auto hit = lookup(locale, key);
  if (!hit) return std::nullopt;
  return hit->text;
}

// Terminal sessions run on detached threads that may still look texts up while the
// program exits. Registered before the first lookup, this handler runs after whatever
// that lookup built has been destroyed, if it is destroyed at all.
void look_up_while_exiting() {
  if (text_of("en", "host.count.hosts.other") != "%{count} hosts") std::_Exit(70);
}
const bool kLooksUpAtExit = [] { return std::atexit(look_up_while_exiting) == 0; }();

TEST(Lookup, TextsCanStillBeLookedUpWhileTheProgramExits) {
  ASSERT_TRUE(kLooksUpAtExit);
  EXPECT_EQ(text_of("en", "host.count.hosts.other"), "%{count} hosts");  // the exit handler does it again
}

TEST(Lookup, FallbackChain) {
  struct Case {
    std::string_view locale, key;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {"en", "host.count.hosts.other", "%{count} hosts"},
      {"ja", "host.count.hosts.other", "%{count} 台のホスト"},
      {"zh-CN", "host.count.hosts.other", "%{count} 台主机"},
      // A regional name is served by its parent's catalog.
      {"en-US", "host.count.hosts.other", "%{count} hosts"},
      {"ja-JP-x-private", "host.count.hosts.other", "%{count} 台のホスト"},
      // Unknown names and names whose parents are not catalogs fall back to Chinese.
      {"fr", "host.count.hosts.other", "%{count} 台主机"},
      {"zh-Hant-x-private", "host.count.hosts.other", "%{count} 台主机"},
      {"", "host.count.hosts.other", "%{count} 台主机"},
      // ".one" lives only in English, and the Chinese fallback lacks it too.
      {"en", "host.count.hosts.one", "%{count} host"},
      {"ja", "host.count.hosts.one", std::nullopt},
      {"zh-CN", "host.count.hosts.one", std::nullopt},
      {"en", "no.such.key", std::nullopt},
      {"en", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.locale, c.key), c.text) << c.locale << " " << c.key;
  }
}

TEST(Lookup, SentencesJoinByTheirLanguagesRule) {
  EXPECT_EQ(join_with_spaces({"One.", "Two."}), "One. Two.");
  EXPECT_EQ(join_with_spaces({"一。", "二。"}), "一。二。");
  EXPECT_EQ(join_with_spaces({}), std::nullopt);
}

TEST(Lookup, ParentLocale) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> parent;
  };
  const Case cases[] = {
      {"en", std::nullopt}, {"en-US", "en"},  {"zh-CN", "zh"}, {"zh-Hant-x-private", "zh-Hant"},
      {"zh-Hant", "zh"},    {"a-x-x-b", "a"}, {"-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_locale(c.name), c.parent) << c.name;
}

TEST(Lookup, CatalogHoldsConsultsOnlyThatCatalog) {
  struct Case {
    std::string_view locale, key;
    bool held;
  };
  const Case cases[] = {
      {"en", "host.count.hosts.one", true},
      {"ja", "host.count.hosts.one", false},
      {"zh-CN", "host.count.hosts.one", false},
      {"en", "explorer.status.selected.one", false},
      {"ja", "explorer.status.selected.one", false},
      {"en", "no.such.key", false},
      // No parent and no fallback: en-US is not a catalog of its own.
      {"en-US", "host.count.hosts.other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(catalog_holds(c.locale, c.key), c.held) << c.locale << " " << c.key;
}

TEST(Lookup, PluralKey) {
  struct Case {
    std::string_view locale, base;
    std::uint64_t count;
    std::string_view key;
  };
  const Case cases[] = {
      {"en", "host.count.hosts", 1, "host.count.hosts.one"},
      {"en", "host.count.hosts", 0, "host.count.hosts.other"},
      {"en", "host.count.hosts", 2, "host.count.hosts.other"},
      {"en", "host.count.hosts", 18446744073709551615ULL, "host.count.hosts.other"},
      {"en", "explorer.status.selected", 1, "explorer.status.selected.other"},
      {"ja", "host.count.hosts", 1, "host.count.hosts.other"},
      {"zh-CN", "host.count.hosts", 1, "host.count.hosts.other"},
      // The ".one" test is on the exact catalog: a regional English name has none.
      {"en-GB", "host.count.hosts", 1, "host.count.hosts.other"},
      {"en", "no.such.base", 1, "no.such.base.other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plural_key_in(c.locale, c.base, c.count), c.key) << c.locale << " " << c.base << " " << c.count;
  }
}

TEST(Lookup, FillPlaceholders) {
  struct Case {
    std::string_view text;
    Args args;
    std::string_view out;
  };
  const Case cases[] = {
      {"This sync would delete %{count} of %{of} records.",
       {{"count", "3"}},
       "This sync would delete 3 of %{of} records."},
      {"%{count} hosts", {{"count", "2"}, {"unused", "x"}}, "2 hosts"},
      {"Downloading · %{percent}%", {{"percent", "40"}}, "Downloading · 40%"},
      {"Actual size (100%)", {{"size", "1"}}, "Actual size (100%)"},
      {"%{name}  100%  %{size}", {{"name", "a.txt"}, {"size", "1 KB"}}, "a.txt  100%  1 KB"},
      // Values are inserted verbatim and never scanned again.
      {"%{name}: %{count}", {{"name", "%{count}"}, {"count", "5"}}, "%{count}: 5"},
      // A name used twice is replaced at both places.
      {"%{a}-%{a}", {{"a", "x"}}, "x-x"},
      // Names compare byte for byte.
      {"%{Count}", {{"count", "1"}}, "%{Count}"},
      // A "%" before the "{" or the "}" restarts the scan there.
      {"%%{a}", {{"a", "x"}}, "%x"},
      {"%{a%{b}", {{"a", "x"}, {"b", "y"}}, "%{ay"},
      // Unclosed braces and a lone "%" are ordinary text.
      {"50% off %{", {{"a", "x"}}, "50% off %{"},
      {"%{a", {{"a", "x"}}, "%{a"},
      {"%", {}, "%"},
      {"", {{"a", "x"}}, ""},
      {"%{}", {{"", "empty"}}, "empty"},
      {"「%{name}」を削除", {{"name", "web1"}}, "「web1」を削除"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_placeholders(c.text, c.args), c.out) << c.text;
}

TEST(Lookup, JoinTexts) {
  struct Case {
    std::string_view first, second, out;
  };
  const Case cases[] = {
      {"web1", "和", "web1 和"},
      {"和", "db", "和 db"},
      {"和", "9", "和 9"},
      {"web1", "、", "web1、"},
      {"、", "web2", "、web2"},
      {"主机", "机", "主机机"},
      {"ab", "cd", "abcd"},
      {"", "和", "和"},
      {"和", "", "和"},
      {"", "", ""},
      // Extension A and the compatibility block count as ideographs; kana do not.
      {"\u3400", "a", "\u3400 a"},
      {"a", "\uFA0E", "a \uFA0E"},
      {"ホスト", "a", "ホストa"},
      // Only ASCII letters and digits: a full-width letter gets no space.
      {"和", "\uFF41", "和\uFF41"},
      {"和", " x", "和 x"},
      // A broken UTF-8 tail is neither class.
      {"\xE4\xB8", "a",
       "\xE4\xB8"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_texts(c.first, c.second), c.out) << c.first << "|" << c.second;
}

TEST(Lookup, JoinList) {
  struct Case {
    std::string_view locale;
    std::vector<std::string_view> items;
    std::string_view out;
  };
  const Case cases[] = {
      {"en", {}, ""},
      {"en", {"web1"}, "web1"},
      {"en", {"web1", "db"}, "web1 and db"},
      {"en", {"web1", "web2", "db"}, "web1, web2 and db"},
      {"zh-CN", {"web1", "web2", "db"}, "web1、web2 和 db"},
      {"zh-CN", {"主机", "分组"}, "主机和分组"},
      {"ja", {"A", "B", "C"}, "A、B、C"},
      {"ja", {"web1"}, "web1"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_list_in(c.locale, c.items), c.out) << c.locale;
}

TEST(Lookup, ThreadOverrideHoldsOnlyOnItsThreadAndScope) {
  set_current_locale_value(Locale::En);
  Locale other_thread = Locale::ZhCn;
  {
    ThreadLocaleOverride ja(Locale::Ja);
    EXPECT_EQ(current_locale_value(), Locale::Ja);
    std::thread([&] { other_thread = current_locale_value(); }).join();
    {
      ThreadLocaleOverride zh(Locale::ZhCn);
      EXPECT_EQ(current_locale_value(), Locale::ZhCn);
    }
    EXPECT_EQ(current_locale_value(), Locale::Ja);
    set_current_locale_value(Locale::ZhCn);  // the process-wide choice changes under it
    EXPECT_EQ(current_locale_value(), Locale::Ja);
  }
  EXPECT_EQ(other_thread, Locale::En);
  EXPECT_EQ(current_locale_value(), Locale::ZhCn);
  set_current_locale_value(Locale::En);
}

TEST(Lookup, LocaleNames) {
  struct Case {
    std::string_view name;
    Locale locale;
  };
  const Case cases[] = {
      {"en", Locale::En},   {"ja", Locale::Ja},      {"zh-CN", Locale::ZhCn}, {"fr", Locale::ZhCn},
      {"EN", Locale::ZhCn}, {"zh-TW", Locale::ZhCn}, {"en-US", Locale::ZhCn}, {"", Locale::ZhCn},
  };
  for (const auto& c : cases) EXPECT_EQ(locale_from_name(c.name), c.locale) << c.name;
  EXPECT_EQ(locale_name(Locale::ZhCn), "zh-CN");
  EXPECT_EQ(locale_name(Locale::En), "en");
  EXPECT_EQ(locale_name(Locale::Ja), "ja");
}

}  // namespace
}  // namespace korvane::i18n
