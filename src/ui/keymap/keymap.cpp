#include "ui/keymap/keymap.h"

#include <limits>

namespace korvane::ui {
namespace {

bool valid_context_name(std::string_view name) {
  if (name.empty() || !(name.front() >= 'A' && name.front() <= 'Z')) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

constexpr std::size_t kNoMatch = std::numeric_limits<std::size_t>::max();

// How far out from the focused element the predicate matches; kNoMatch if nowhere.
std::size_t match_depth(const std::optional<ContextPredicate>& predicate, const std::vector<std::string>& contexts) {
  if (!predicate) return contexts.size();
  for (std::size_t depth = 0; depth < contexts.size(); ++depth) {
    if (contexts[depth] != predicate->inner) continue;
    if (predicate->outer.empty()) return depth;
    if (depth + 1 < contexts.size() && contexts[depth + 1] == predicate->outer) return depth;
  }
  return kNoMatch;
}

}  // namespace

std::optional<ContextPredicate> parse_context_predicate(std::string_view text) {
  constexpr std::string_view kChild = " > ";
  const auto at = text.find(kChild);
  if (at == std::string_view::npos) {
    if (!valid_context_name(text)) return std::nullopt;
    return ContextPredicate{{}, std::string(text)};
  }
  const auto outer = text.substr(0, at);
  const auto inner = text.substr(at + kChild.size());
  if (!valid_context_name(outer) || !valid_context_name(inner)) return std::nullopt;
  return ContextPredicate{std::string(outer), std::string(inner)};
}

std::string context_predicate_text(const ContextPredicate& predicate) {
  return predicate.outer.empty() ? predicate.inner : predicate.outer + " > " + predicate.inner;
}

std::expected<KeyBinding, std::string> make_key_binding(std::string_view keystroke, ActionValue action,
                                                        std::optional<std::string_view> context) {
  auto stroke = parse_keystroke(keystroke);
  if (!stroke) return std::unexpected("not a keystroke: \"" + std::string(keystroke) + "\"");
  std::optional<ContextPredicate> predicate;
  if (context) {
    predicate = parse_context_predicate(*context);
    if (!predicate) return std::unexpected("not a key context: \"" + std::string(*context) + "\"");
  }
  return KeyBinding{std::move(*stroke), std::move(action), std::move(predicate)};
}

void Keymap::bind(const std::vector<KeyBinding>& bindings) {
  bindings_.insert(bindings_.end(), bindings.begin(), bindings.end());
}

const KeyBinding* Keymap::resolve(const Keystroke& keystroke, const std::vector<std::string>& contexts) const {
  const KeyBinding* best = nullptr;
  std::size_t best_depth = kNoMatch;
  for (const auto& binding : bindings_) {
    if (binding.keystroke != keystroke) continue;
    const auto depth = match_depth(binding.context, contexts);
    if (depth != kNoMatch && depth <= best_depth) {
      best = &binding;
      best_depth = depth;
    }
  }
  return best;
}

Keymap& app_keymap() {
  static Keymap keymap;
  return keymap;
}

}  // namespace korvane::ui
