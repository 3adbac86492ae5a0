/*
 * Checks the fallbacks of the model choice case by case, then the shape of the menu. Both tests
 * build their providers with one helper, whose names differ from the ids so that a mix-up of the
 * two shows.
 */
#include "assistant/model_choice.h"

#include <gtest/gtest.h>

namespace korvane::assistant {
namespace {

hosts::AiProvider provider(std::string id, std::vector<std::string> models) {
  hosts::AiProvider p;
  p.public_id = id;
  p.name = "name-" + id;
  p.models = std::move(models);
  return p;
}

TEST(ResolveModelChoice, Table) {
  const std::vector<hosts::AiProvider> providers{provider("a", {"a1", "a2"}), provider("b", {"b1", "b2"}),
                                                 provider("c", {})};
  // The wanted pair is compared by provider id and model; none means that no choice may come back.
  struct Case {
    std::optional<std::string> provider, model;
    std::optional<ModelPair> want;
  };
  const Case cases[] = {
      {"b", "b2", ModelPair{"b", "b2"}},          // stored and listed
      {"b", "gone", ModelPair{"b", "b1"}},        // a model its provider dropped
      {"b", std::nullopt, ModelPair{"b", "b1"}},  // no stored model
      {"stale", "b2", ModelPair{"a", "a1"}},      // a provider that is gone
      {std::nullopt, std::nullopt, ModelPair{"a", "a1"}},
      {"c", "x", std::nullopt},  // the stored provider lists no model
  };
  for (const auto& c : cases) {
    auto got = resolve_model_choice(providers, c.provider, c.model);
    // Stops the test on a mismatch, so `c.want` surely holds a value when it is read below. The
    // message names the stored provider of the failing case.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.provider.value_or("-");
    if (got) {
      EXPECT_EQ((ModelPair{got->provider->public_id, got->model}), *c.want);
    }
  }
  // Only the presence of a choice is checked here, as its provider pointer would dangle once the
  // temporary list is gone.
  EXPECT_FALSE(resolve_model_choice({}, "a", "a1"));
  // An empty first provider gives no choice even though the second lists "a1".
  EXPECT_FALSE(resolve_model_choice({provider("c", {}), provider("a", {"a1"})}, std::nullopt, std::nullopt));
}

TEST(ListProviderModels, OneGroupPerProviderInOrder) {
  auto groups = list_provider_models({provider("b", {"b1"}), provider("a", {"a2", "a1"}), provider("c", {})});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].provider_name, "name-b");
  // "a2" stays before "a1", so models keep their listed order and are not sorted.
  EXPECT_EQ(groups[1].models, (std::vector<ModelPair>{{"a", "a2"}, {"a", "a1"}}));
  EXPECT_TRUE(groups[2].models.empty());
}

}  // namespace
}  // namespace korvane::assistant
