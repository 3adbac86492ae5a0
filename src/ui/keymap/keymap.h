#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keymap/action_value.h"
#include "ui/keymap/keystroke.h"

namespace korvane::ui {

// A context name ("Terminal"), or "Outer > Inner": an element of Inner directly inside
// one of Outer (the nearest context above Inner is Outer).
struct ContextPredicate {
  std::string outer;  // empty for a plain name
  std::string inner;

  bool operator==(const ContextPredicate&) const = default;
};

std::optional<ContextPredicate> parse_context_predicate(std::string_view text);
std::string context_predicate_text(const ContextPredicate& predicate);

struct KeyBinding {
  Keystroke keystroke;
  ActionValue action;
  std::optional<ContextPredicate> context;  // none: the whole window

  bool operator==(const KeyBinding&) const = default;
};

// Refuses (with the reason) a keystroke text that does not read as one keystroke or a
// context that does not read as a predicate.
std::expected<KeyBinding, std::string> make_key_binding(std::string_view keystroke, ActionValue action,
                                                        std::optional<std::string_view> context = std::nullopt);

// The keymap: bindings in the order bound. Of the bindings that match a keystroke, the
// one whose context matches nearest the focused element wins; among equals, the one
// bound last; a binding without context matches farthest out.
class Keymap {
 public:
  void clear() { bindings_.clear(); }
  void bind(const std::vector<KeyBinding>& bindings);
  const std::vector<KeyBinding>& bindings() const { return bindings_; }

  // `contexts` runs from the focused element outwards.
  const KeyBinding* resolve(const Keystroke& keystroke, const std::vector<std::string>& contexts) const;

 private:
  std::vector<KeyBinding> bindings_;
};

// The application's keymap. UI thread only.
Keymap& app_keymap();

}  // namespace korvane::ui
