/*
 * Renders each provider event as one short string by visiting the variant and choosing the branch
 * for its type at compile time. The sequence form applies this to each element in turn, so order
 * and length are kept.
 */
#pragma once

// ProviderEvents as short texts, so that tests compare whole sequences at a glance:
// "text:hi", "reasoning:hm", "call0:id/name", "args0:{", "usage:70/20/30/0", "stop:tool_use".

#include <string>
#include <variant>
#include <vector>

#include "assistant/provider.h"
#include "assistant/records.h"

namespace korvane::assistant::testing {

inline std::string event_text(const ProviderEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // A new alternative of ProviderEvent needs a branch of its own here, since the lambda has
        // no return after the last one.
        if constexpr (std::is_same_v<T, provider_event::TextDelta>) return "text:" + e.text;
        if constexpr (std::is_same_v<T, provider_event::ReasoningDelta>) return "reasoning:" + e.text;
        if constexpr (std::is_same_v<T, provider_event::CallStarted>)
          return "call" + std::to_string(e.call) + ":" + e.id + "/" + e.name;
        if constexpr (std::is_same_v<T, provider_event::CallArgumentsDelta>)
          return "args" + std::to_string(e.call) + ":" + e.text;
        // The numbers stand in the order input, output, cache read, cache write, so a test that
        // gives only the first two expects "/0/0" at the end.
        if constexpr (std::is_same_v<T, provider_event::Usage>)
          return "usage:" + std::to_string(e.usage.input) + "/" + std::to_string(e.usage.output) + "/" +
                 std::to_string(e.usage.cache_read) + "/" + std::to_string(e.usage.cache_write);
        if constexpr (std::is_same_v<T, provider_event::Stopped>) return "stop:" + std::string(name_of(e.reason));
      },
      event);
}

inline std::vector<std::string> event_texts(const std::vector<ProviderEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(event_text(e));
  return out;
}

}  // namespace korvane::assistant::testing
