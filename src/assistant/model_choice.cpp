/*
 * Builds the menu of models from the provider list, and settles a stored provider and model,
 * either of which may be stale, on a pair the list really holds.
 */
#include "assistant/model_choice.h"

#include <algorithm>

namespace korvane::assistant {

std::vector<ModelGroup> list_provider_models(const std::vector<hosts::AiProvider>& providers) {
  std::vector<ModelGroup> out;
  out.reserve(providers.size());
  for (const auto& p : providers) {
    ModelGroup group{p.name, {}};
    group.models.reserve(p.models.size());
    for (const auto& m : p.models) group.models.push_back({p.public_id, m});
    out.push_back(std::move(group));
  }
  return out;
}

std::optional<ModelChoice> resolve_model_choice(const std::vector<hosts::AiProvider>& providers,
                                                const std::optional<std::string>& provider_id,
                                                const std::optional<std::string>& model) {
  // Points into `providers`, and so does the result: the list must outlive the choice and stay
  // unmodified.
  const hosts::AiProvider* chosen = nullptr;
  if (provider_id) {
    auto found = std::ranges::find(providers, *provider_id, &hosts::AiProvider::public_id);
    if (found != providers.end()) chosen = &*found;
  }
  // The stored model counts only with its own provider. With a stale provider, "b2" is not looked
  // up elsewhere; the first provider's first model is taken.
  if (!chosen) {
    if (providers.empty()) return std::nullopt;
    chosen = &providers.front();
  } else if (model && std::ranges::find(chosen->models, *model) != chosen->models.end()) {
    return ModelChoice{chosen, *model};
  }
  // No other provider is tried when the chosen one is empty.
  if (chosen->models.empty()) return std::nullopt;
  return ModelChoice{chosen, chosen->models.front()};
}

}  // namespace korvane::assistant
