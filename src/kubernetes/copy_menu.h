#pragma once

// "Copy" for a text of a view's own: a small icon button and a one-entry context menu.
// Both copy through the Kubernetes action's copy request, dispatched from `focus` once the
// event at hand is done (nothing when `focus` has gone by then); the workspace puts the
// text on the clipboard and says so.

#include <string>
#include <string_view>

#include "shared/button.h"

namespace korvane::shared {
class Menu;
}

namespace korvane::kubernetes {

class CopyTextButton : public shared::Button {
 public:
  CopyTextButton(std::string_view element_id, std::string text, QWidget* focus, QWidget* parent = nullptr);
  // A visible label, which assistive technology reads too.
  void set_caption(const QString& caption);
  // What a later click copies.
  void set_text(std::string text) { text_ = std::move(text); }

 private:
  friend struct CopyTextButtonWatch;  // the tests' look at the text it copied (testing/)
  std::string text_;
};

// Ghost, small, the copy icon and no visible text until the caller gives it a label.
CopyTextButton* copy_text_menu(std::string_view element_id, std::string text, QWidget* focus);
// Appends the entry "Copy" (without icon) to `menu`.
void copy_text_context_menu(shared::Menu& menu, std::string text, QWidget* focus);

}  // namespace korvane::kubernetes
