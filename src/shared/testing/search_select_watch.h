#pragma once

// A search select's popup, search field and list: a test opens it, types and picks as a user does.

#include "shared/search_select.h"

namespace korvane::shared {

struct SearchSelectWatch {
  // The open popup's parts, for the keyboard and for tests; null while closed.
  static Popover* popup(const SearchSelect& select) { return select.popup_; }
  static TextInput* search_input(const SearchSelect& select) { return select.search_; }
  static QListWidget* list(const SearchSelect& select) { return select.list_; }
};

namespace testing {

inline Popover* popup(const SearchSelect& select) {
  return SearchSelectWatch::popup(select);
}

inline TextInput* search_input(const SearchSelect& select) {
  return SearchSelectWatch::search_input(select);
}

inline QListWidget* list(const SearchSelect& select) {
  return SearchSelectWatch::list(select);
}

}  // namespace testing
}  // namespace korvane::shared
