#pragma once

// A select with a search box: the closed control shows the choice (or its placeholder);
// Space, Enter, Alt+Down or a click opens a popup with a search field over the list, where
// typing filters the items by their text (case ignored), Up and Down move, Enter takes
// the item and Escape closes. A list without a match shows the empty text.
//
// As a picker (`set_trigger`), the control always shows its own text and icon, and taking
// an item only reports it: the host editor's add-jump list works this way.

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/input.h"
#include "shared/popover.h"

namespace korvane::shared {

// One titled group of a select's items; each item may carry an icon of the embedded set.
struct SearchSelectGroup {
  QString title;
  std::vector<QString> items;
  std::vector<std::string> icons;  // by item; empty or missing: none
};

class SearchSelect : public QPushButton {
 public:
  SearchSelect(std::string_view element_id, const QString& placeholder, const QString& search_placeholder,
               QWidget* parent = nullptr);
  ~SearchSelect() override;

  void set_items(std::vector<QString> items, std::optional<int> selected);
  // The items in titled groups; indices (selected, on_change) count the items of all
  // groups in order, the titles left out. A title shows while one of its items does.
  void set_groups(std::vector<SearchSelectGroup> groups, std::optional<int> selected);
  const std::vector<QString>& items() const { return items_; }
  std::optional<int> selected() const { return selected_; }
  // Called with the item's index when the user takes one.
  void on_change(std::function<void(int)> handler);
  // Asked first with the trimmed search text when Enter is pressed in it: true when the
  // text was taken as it stands (a path typed in full), which closes the list.
  void on_typed(std::function<bool(const QString&)> handler);
  void set_empty_text(const QString& text);
  // The texts shown without a choice and in the empty search, in a new language.
  void set_placeholders(const QString& placeholder, const QString& search_placeholder);
  // Picker mode: the control's own text and icon, and no lasting choice.
  void set_trigger(const QString& text, std::string_view icon_path);

  void open_popup();

  // A select whose chosen text may be cut, ending in "…", where its row is short of room,
  // but never its placeholder: its least width is 8 rem, and while the placeholder stands what shows it
  // whole, measured in the font it is drawn in.
  void set_least_by_placeholder();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct SearchSelectWatch;  // the tests' look at its parts (testing/)
  QString shown_text() const;
  void refresh_text();
  // The width that shows `text` whole beside the chevron, in the font drawn.
  int width_for(const QString& text) const;
  void filter(const QString& query);
  void take_current();

  std::string id_;
  std::vector<QString> items_;
  std::optional<int> selected_;
  QString placeholder_;
  QString search_placeholder_;
  QString empty_text_;
  std::optional<QString> trigger_text_;
  bool least_by_placeholder_ = false;
  std::function<void(int)> on_change_;
  std::function<bool(const QString&)> on_typed_;
  // The open popup and its parts; all null once it closed.
  QPointer<Popover> popup_;
  QObject* open_popup_ = nullptr;  // compared only, never used
  TextInput* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  struct ListRow {
    QString text;
    bool hidden;
    int item;  // the item it shows; -1 for a group's title
  };
  struct Title {
    std::size_t first_item;
    QString text;
  };
  std::vector<Title> titles_;
  std::vector<std::string> icons_;  // by item
  int row_of(int item) const;
  std::vector<ListRow> list_rows_;  // the open list's rows, as filtered last
};

}  // namespace korvane::shared
