#pragma once

// Context and drop-down menus. Up and Down move over the enabled entries, Enter runs
// one, Escape closes. Entry texts are shown literally.
//
// An entry can be a row the kit draws itself (icon, label, a description under it, in
// one tone): the menu still moves over it, runs it and names it as it does any entry.

#include <QMenu>
#include <functional>
#include <string_view>

namespace korvane::shared {

struct MenuRow {
  std::string icon;  // "icons/<name>.svg"
  QString label;
  QString description;
  std::string tone;  // empty: the text's own colours; "danger": icon and texts in it
};

class Menu : public QMenu {
 public:
  explicit Menu(std::string_view element_id, QWidget* parent = nullptr);

  // An entry "<text>" with the element id (the QAction's objectName).
  QAction* add_item(std::string_view element_id, const QString& text, std::function<void()> handler,
                    bool enabled = true);
  QAction* add_check_item(std::string_view element_id, const QString& text, bool checked,
                          std::function<void()> handler);
  // A checkable entry drawn as `row`.
  QAction* add_row_item(std::string_view element_id, const MenuRow& row, bool checked, std::function<void()> handler);
  // The entry's label drawn in a tone's colour ("danger"...); its icon is the caller's.
  static void set_entry_tone(QAction* entry, std::string_view tone);
  // A heading that is not an entry (the arrows pass over it).
  void add_heading(const QString& text);
  // A separator, unless the menu is empty or already ends with one.
  void add_separator_once();
  // Shows the menu at a global position, or below `anchor`.
  void popup_below(QWidget* anchor);

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

}  // namespace korvane::shared
