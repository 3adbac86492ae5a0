#pragma once

// The model a new conversation starts with, and the menu of models to choose from, as the
// assistant's settings page and its panel both show them. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::assistant {

struct ModelPair {
  std::string provider;  // the provider's public id
  std::string model;
  bool operator==(const ModelPair&) const = default;
};

struct ModelGroup {
  std::string provider_name;
  std::vector<ModelPair> models;
};

// One group per provider, in list order.
std::vector<ModelGroup> list_provider_models(const std::vector<hosts::AiProvider>& providers);

struct ModelChoice {
  const hosts::AiProvider* provider = nullptr;
  std::string model;
};

// The stored provider with its stored model (else its first), or, when none is stored or
// it is gone, the first provider's first model; nothing when that provider lists none.
std::optional<ModelChoice> resolve_model_choice(const std::vector<hosts::AiProvider>& providers,
                                                const std::optional<std::string>& provider_id,
                                                const std::optional<std::string>& model);

}  // namespace korvane::assistant
