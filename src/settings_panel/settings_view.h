#pragma once

// The settings view: a list of categories (an icon and a title each, moved through with
// the arrow keys), one scrolled page per category, made when first shown, and one search
// field over the rows of every category. Too narrow for the list beside a page (a tab in
// half a split centre), it puts the search field and a drop-down of the categories above
// the page instead. Pages are handed over as data on every refresh:
// a page whose structure (groups, row keys, titles, kinds of control, options) is the
// same only reads its controls' getters back, without signals; a changed page is made
// anew, with the editors the panel keeps moved into it, so focus and caret survive.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings_panel/rows.h"

class QBoxLayout;
class QFrame;
class QListWidget;
class QResizeEvent;
class QShowEvent;
class QStackedWidget;

namespace korvane::shared {
class TextInput;
class EmptyState;
class Select;
}  // namespace korvane::shared

namespace korvane::settings_panel {

// What a page draws itself: an element made afresh each time its page is made, or a
// widget that the panel keeps (an editor) and that moves into the page.
struct SettingElement {
  std::function<QWidget*()> make;
  QPointer<QWidget> editor;
  // The editor's owner makes it when its row is first made: kept hidden in the owner
  // meanwhile, it would be styled on the first frame of every page.
  std::function<QWidget*()> lend;
  // Runs on an unchanged page's refresh with the element shown, and when the page is made
  // anew in another language.
  std::function<void(QWidget*)> refresh;
  // The element draws a reset button of its own: the row shows none beside it.
  bool own_reset = false;
};

using SettingControl = std::variant<SwitchControl, DropdownControl, NumberControl, SettingElement>;

struct SettingRow {
  // The title key; it tells rows apart across refreshes. Untitled rows use an id of their own.
  std::string key;
  QString title;  // empty: an untitled element row, drawn over the group's full width
  QString description;
  QStringList keywords;
  SettingControl control;
  // For element rows: whether the row differs from its default, and its reset.
  std::function<bool()> changed;
  std::function<void()> reset;
};

struct SettingGroup {
  QString title;
  QString description;
  std::vector<SettingRow> rows;
};

struct SettingPage {
  std::string id;  // the category's id, "appearance"...
  QString title;
  std::string icon;  // "icons/palette.svg"
  std::vector<SettingGroup> groups;
};

// The search: the lower-cased query in the lower-cased title, description or a keyword;
// an untitled row matches through its keywords alone.
bool row_matches(const SettingRow& row, const QString& lowered_query);
// Whether a row shows its reset button now.
bool row_differs(const SettingRow& row);
void reset_row(const SettingRow& row);

class SettingsView : public QWidget {
 public:
  SettingsView(std::string_view element_id, QWidget* parent = nullptr);
  ~SettingsView() override;

  // Takes the pages as built now; the first call decides the number of categories.
  void set_pages(std::vector<SettingPage> pages);

  // Shows the category with an empty search field, scrolled to its top.
  void show_category(int index);
  void focus_search();
  // Runs whenever a category's page is shown, with its index.
  void on_category_shown(std::function<void(int)> handler);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct SettingsViewWatch;   // the tests' look at its pages and search field (testing/)
  friend struct SettingsPagesWatch;  // the tests' count of page builds (testing/)
  class Body;
  void show_current();
  void update_search();
  void show_no_matches();
  void select_in_list(int index);
  void mark_no_category();
  void choose_category(int row);
  void size_sidebar();
  void fit_sidebar();
  void fit_to_width();
  void arrange(bool narrow);
  void make_categories();
  std::vector<QString> category_titles() const;

  std::vector<SettingPage> pages_;
  QWidget* side_ = nullptr;
  int side_width_ = 0;
  QBoxLayout* root_ = nullptr;
  QBoxLayout* side_column_ = nullptr;
  QFrame* edge_ = nullptr;
  QListWidget* list_ = nullptr;
  shared::Select* categories_ = nullptr;  // the narrow view's, made when first narrow
  bool narrow_ = false;
  shared::TextInput* search_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::vector<Body*> bodies_;  // one per category, null until shown
  std::vector<int> builds_;
  Body* results_ = nullptr;
  shared::EmptyState* no_matches_ = nullptr;  // made when first needed
  QString no_matches_title_;
  std::function<void(int)> on_shown_;
  int current_ = 0;

  // Where each editor came from before a page first took it: it goes back there when a
  // rebuilt page no longer shows it, instead of going with the old page's widgets.
  struct Lent {
    QPointer<QWidget> editor;
    QPointer<QWidget> lender;
    bool had_lender = false;
  };
  void note_lender(QWidget* editor);
  void hand_back_editors_in(QWidget* old_content);
  std::vector<Lent> lent_;
};

}  // namespace korvane::settings_panel
