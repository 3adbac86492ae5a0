#pragma once

// Context and drop-down menus. Up and Down move over the enabled entries, Enter runs
// one, Escape closes. Entry texts are shown literally.

#include <QMenu>
#include <functional>
#include <string_view>

namespace korvane::shared {

class Menu : public QMenu {
 public:
  explicit Menu(std::string_view element_id, QWidget* parent = nullptr);

  // An entry "<text>" with the element id (the QAction's objectName).
  QAction* add_item(std::string_view element_id, const QString& text, std::function<void()> handler,
                    bool enabled = true);
  QAction* add_check_item(std::string_view element_id, const QString& text, bool checked,
                          std::function<void()> handler);
  // A heading that is not an entry (the arrows pass over it).
  void add_heading(const QString& text);
  // A line that describes the entry above it, in small type of the tone ("muted",
  // "danger"), indented to the entries' text; not an entry either.
  void add_note(const QString& text, std::string_view tone = "muted");
  // A separator, unless the menu is empty or already ends with one.
  void add_separator_once();
  // Shows the menu at a global position, or below `anchor`.
  void popup_below(QWidget* anchor);
};

}  // namespace korvane::shared
