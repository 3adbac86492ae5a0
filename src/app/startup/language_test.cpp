#include "app/startup/language.h"

#include <gtest/gtest.h>

#include "testsupport/scoped_env.h"

namespace korvane::startup {
namespace {

using settings::UiLanguage;

TEST(ResolveLanguage, FollowsTheSettingThenTheSystem) {
  struct Case {
    UiLanguage setting;
    std::optional<std::string_view> system;
    std::string_view want;
  };
  const Case cases[] = {
      {UiLanguage::ZhCn, "ja-JP", "zh-CN"},
      {UiLanguage::En, "ja-JP", "en"},
      {UiLanguage::Ja, "en-US", "ja"},
      {UiLanguage::System, "ja-JP", "ja"},
      {UiLanguage::System, "JA", "ja"},
      {UiLanguage::System, "ja_JP", "ja"},
      {UiLanguage::System, "Ja-Latn", "ja"},
      {UiLanguage::System, "zh-TW", "zh-CN"},
      {UiLanguage::System, "zh-Hant-HK", "zh-CN"},
      {UiLanguage::System, "ZH", "zh-CN"},
      {UiLanguage::System, "en-GB", "en"},
      {UiLanguage::System, "fr-FR", "en"},
      {UiLanguage::System, "jpn", "en"},
      {UiLanguage::System, "j", "en"},
      {UiLanguage::System, "", "en"},
      {UiLanguage::System, std::nullopt, "zh-CN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_language(c.setting, c.system), c.want) << (c.system ? *c.system : "(none)");
}

TEST(SystemUiLanguage, ComesFromTheSessionsLocaleVariables) {
  testsupport::ScopedEnv language("LANGUAGE", "ja_JP:en"), all("LC_ALL", "de_DE.UTF-8"),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(system_ui_language(), "ja_JP");
  {
    testsupport::ScopedEnv no_language("LANGUAGE", std::nullopt);
    EXPECT_EQ(system_ui_language(), "de_DE");
    testsupport::ScopedEnv no_all("LC_ALL", "");
    EXPECT_EQ(system_ui_language(), "fr_FR");
  }
}

}  // namespace
}  // namespace korvane::startup
