/*
 * Checks the Qt layer over the catalogs: choosing a locale, looking texts up, filling
 * placeholders, picking plural forms and joining lists. The current locale is shared by the whole
 * process, so the later tests set the one they need before each check, while the first relies on
 * the untouched default.
 */
#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <latch>
#include <thread>
#include <vector>

namespace korvane::i18n {
namespace {

// Runs first in this binary: nothing has set the locale or built the catalogs yet.
TEST(Localize, FirstUseFromSeveralThreads) {
  EXPECT_EQ(current_locale(), "zh-CN");
  constexpr int kThreads = 8;
  // Holds each thread until all eight have arrived, so that their first lookups fall as close
  // together as possible.
  std::latch start(kThreads);
  std::vector<QString> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own element of a vector that is already at full size, so no
      // lock is needed; the results are read after the joins.
      seen[static_cast<std::size_t>(i)] = localize("host.count.hosts.other");
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& text : seen) EXPECT_EQ(text, QString::fromUtf8("%{count} 台主机"));
}

TEST(Localize, SetLocale) {
  struct Case {
    std::string_view name, chosen;
  };
  // Names match exactly, case included: neither "EN" nor "en-US" selects English.
  const Case cases[] = {
      {"ja", "ja"}, {"fr", "zh-CN"},    {"en", "en"},       {"EN", "zh-CN"},
      {"en", "en"}, {"zh-TW", "zh-CN"}, {"en-US", "zh-CN"}, {"zh-CN", "zh-CN"},
  };
  for (const auto& c : cases) {
    set_locale(c.name);
    EXPECT_EQ(current_locale(), c.chosen) << c.name;
    // Compared through a second QLocale, as Qt writes names in its own form, such as "zh_CN" for
    // "zh-CN".
    EXPECT_EQ(QLocale().name(),
              QLocale(QString::fromUtf8(c.chosen.data(), static_cast<qsizetype>(c.chosen.size()))).name());
  }
}

TEST(Localize, TextsKeysAndPlurals) {
  struct Case {
    std::string_view locale, key;
    Args args;
    const char* shown;
  };
  const Case cases[] = {
      {"en", "host.count.hosts.other", {{"count", "2"}}, "2 hosts"},
      {"ja", "host.count.hosts.other", {{"count", "1"}}, "1 台のホスト"},
      // A key found nowhere shows as itself, with or without arguments.
      {"ja", "host.count.hosts.one", {{"count", "1"}}, "host.count.hosts.one"},
      {"en", "no.such.Key-ü", {}, "no.such.Key-ü"},
      {"zh-CN", "no.such.key", {{"count", "1"}}, "no.such.key"},
      // Without arguments the text is shown as written.
      {"en", "host.count.hosts.other", {}, "%{count} hosts"},
      {"en", "common.list.and", {}, " and "},
  };
  for (const auto& c : cases) {
    set_locale(c.locale);
    const QString shown = c.args.empty() ? localize(c.key) : localize(c.key, c.args);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.locale << " " << c.key;
  }

  set_locale("ja");
  // Japanese holds no ".one" form, so a count of 1 gives the ".other" key; the same call in
  // English below finds the singular.
  EXPECT_EQ(localize(plural_key("host.count.hosts", 1), {{"count", "1"}}), QString::fromUtf8("1 台のホスト"));
  EXPECT_FALSE(has_translation("host.count.hosts.one"));
  set_locale("en");
  EXPECT_EQ(localize(plural_key("host.count.hosts", 1), {{"count", "1"}}), QString::fromUtf8("1 host"));
  EXPECT_TRUE(has_translation("host.count.hosts.one"));
  // The locale passed in decides, not the current "en", and the placeholder stays unfilled.
  EXPECT_EQ(translate("ja", "host.count.hosts.other"), "%{count} 台のホスト");
  EXPECT_EQ(translate("en", "no.such.key"), std::nullopt);
}

TEST(Localize, JoinList) {
  struct Case {
    std::string_view locale;
    QStringList items;
    const char* out;
  };
  // The catalog's Chinese "和" has no spaces, so those in "web2 和 db" come from the joining code.
  // Japanese uses "、" in both places.
  const Case cases[] = {
      {"en", {}, ""},
      {"en", {"web1"}, "web1"},
      {"en", {"web1", "db"}, "web1 and db"},
      {"zh-CN", {"web1", "web2", "db"}, "web1、web2 和 db"},
      {"ja", {QString::fromUtf8("東京"), "B", QString::fromUtf8("大阪")}, "東京、B、大阪"},
  };
  for (const auto& c : cases) {
    set_locale(c.locale);
    EXPECT_EQ(join_list(c.items), QString::fromUtf8(c.out)) << c.locale;
  }
}

}  // namespace
}  // namespace korvane::i18n
