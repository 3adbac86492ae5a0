#pragma once

// A snippet panel's list, search field, folded categories and the place a drag would drop on:
// a test drives the list and checks what a drag or a fold did.

#include <optional>
#include <unordered_set>

#include "snippets/snippet_panel.h"

namespace korvane::snippets {

struct SnippetPanelWatch {
  static const std::unordered_set<Id>& collapsed(const SnippetPanel& panel) { return panel.state_.collapsed(); }
  static QListView* list(const SnippetPanel& panel) { return panel.list_; }
  static shared::TextInput* search(const SnippetPanel& panel) { return panel.search_; }
  static const std::optional<DropTarget>& drop_target(const SnippetPanel& panel) { return panel.drop_target_; }
};

namespace testing {

inline const std::unordered_set<Id>& collapsed(const SnippetPanel& panel) {
  return SnippetPanelWatch::collapsed(panel);
}

inline QListView* list(const SnippetPanel& panel) {
  return SnippetPanelWatch::list(panel);
}

inline shared::TextInput* search(const SnippetPanel& panel) {
  return SnippetPanelWatch::search(panel);
}

inline const std::optional<DropTarget>& drop_target(const SnippetPanel& panel) {
  return SnippetPanelWatch::drop_target(panel);
}

}  // namespace testing
}  // namespace korvane::snippets
