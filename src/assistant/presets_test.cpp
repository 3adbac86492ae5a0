#include "assistant/presets.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::assistant {
namespace {

using Ids = std::vector<std::string>;

struct PresetEnglish {
  i18n::ThreadLocaleOverride locale{i18n::Locale::En};
};

TEST(PresetOfBaseUrl, MatchesTheDefaultAddressInAnyCaseWithTrailingSlashes) {
  PresetEnglish en;
  const struct {
    std::string url;
    PresetItem preset;
  } cases[] = {
      {std::string(preset_base_url(PresetItem::DeepSeek)) + "/", PresetItem::DeepSeek},
      {"  HTTPS://API.OPENAI.COM/V1//  ", PresetItem::OpenAi},
      {"http://localhost:11434/v1", PresetItem::Ollama},
      {"http://localhost:11435/v1", PresetItem::Custom},
      {std::string(preset_base_url(PresetItem::DeepSeek)) + "/beta", PresetItem::Custom},
      {"", PresetItem::Custom},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_of_base_url(c.url), c.preset) << c.url;
}

TEST(FollowedPresetName, FollowsOnlyNamesThatAreLabelsOrEmpty) {
  PresetEnglish en;
  EXPECT_EQ(followed_preset_name("OpenAI", PresetItem::DeepSeek), "DeepSeek");
  EXPECT_EQ(followed_preset_name("   ", PresetItem::Kimi), "Kimi");
  EXPECT_EQ(followed_preset_name("DeepSeek", PresetItem::Custom), "");
  EXPECT_EQ(followed_preset_name("My gateway", PresetItem::DeepSeek), std::nullopt);
  // Custom's own label is no service's name: it is the user's.
  EXPECT_EQ(followed_preset_name("Custom", PresetItem::DeepSeek), std::nullopt);
}

TEST(FollowedPresetName, ComparesWithTheLabelsOfTheInterfaceLanguage) {
  i18n::ThreadLocaleOverride zh(i18n::Locale::ZhCn);
  ASSERT_NE(preset_label(PresetItem::Doubao), "Doubao");
  EXPECT_EQ(followed_preset_name("Doubao", PresetItem::Kimi), std::nullopt);
  EXPECT_EQ(followed_preset_name(preset_label(PresetItem::Doubao), PresetItem::Kimi), "Kimi");
}

TEST(SuggestModels, KeepsTheNewestOfEachFamily) {
  const struct {
    PresetItem preset;
    Ids listed;
    Ids suggested;
  } cases[] = {
      // Only the major version counts for gpt-; the image model is special-purpose.
      {PresetItem::OpenAi,
       {"gpt-4o", "gpt-4.1", "gpt-5", "gpt-5-mini", "gpt-5.1", "gpt-image-1"},
       {"gpt-5", "gpt-5-mini", "gpt-5.1"}},
      {PresetItem::OpenAi, {"gpt-4.1", "gpt-5", "gpt-5-mini", "text-embedding-3-small"}, {"gpt-5", "gpt-5-mini"}},
      // Minor versions count for qwen; a model without a number has no version and stays.
      {PresetItem::Qwen, {"qwen3-max", "qwen2.5-72b-instruct", "qwen-plus"}, {"qwen3-max", "qwen-plus"}},
      {PresetItem::Qwen, {"qwen2.5-max", "qwen2-max"}, {"qwen2.5-max"}},
      // A name that is just the prefix is a member without a version.
      {PresetItem::Qwen, {"qwen", "qwen2-max", "qwen3-max"}, {"qwen", "qwen3-max"}},
      // A dated copy of a listed model goes; of two dated copies the later stays.
      {PresetItem::OpenRouter,
       {"anthropic/claude-sonnet-4", "anthropic/claude-sonnet-4-20250514"},
       {"anthropic/claude-sonnet-4"}},
      {PresetItem::OpenRouter, {"openai/gpt-4o-2024-08-06", "openai/gpt-4o-2024-11-20"}, {"openai/gpt-4o-2024-11-20"}},
      // Four digits are too many for a minor number: version 2, tagged 0905.
      {PresetItem::Doubao, {"kimi-k2-0905", "kimi-k2", "kimi-k1.5"}, {"kimi-k2"}},
      {PresetItem::Doubao, {"glm-4.5-latest", "glm-4.5"}, {"glm-4.5"}},
      // Families are told apart: the newest of each.
      {PresetItem::SiliconFlow,
       {"deepseek-ai/DeepSeek-V3", "deepseek-ai/DeepSeek-V3.1", "zai-org/GLM-4.5", "zai-org/GLM-4.6", "other/model"},
       {"deepseek-ai/DeepSeek-V3", "deepseek-ai/DeepSeek-V3.1", "zai-org/GLM-4.6"}},
      {PresetItem::OpenAi, {}, {}},
  };
  for (const auto& c : cases) {
    const auto got = suggest_models(c.preset, c.listed);
    ASSERT_TRUE(got) << c.listed.size();
    EXPECT_EQ(*got, c.suggested) << (c.listed.empty() ? "" : c.listed.front());
  }
}

TEST(SuggestModels, PresetsWithoutFamiliesSuggestNothing) {
  EXPECT_EQ(suggest_models(PresetItem::DeepSeek, {"deepseek-chat"}), std::nullopt);
  EXPECT_EQ(suggest_models(PresetItem::Custom, {}), std::nullopt);
}

}  // namespace
}  // namespace korvane::assistant
