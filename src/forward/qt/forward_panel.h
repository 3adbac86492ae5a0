#pragma once

// The forwards page of the left sidebar: the forwards under a search field, each with its
// state and a start/stop switch, one selected and moved by the keyboard, with a context
// menu. One list view draws the rows (no widget per row), rebuilt at every change of the
// hosts data or of a forward's state; every command leaves the page as an action that
// the workspace carries out.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/actions/action.h"
#include "forward/manager.h"
#include "forward/rows.h"
#include "host_store/store.h"

class QAbstractListModel;
class QStackedWidget;
class QVBoxLayout;

namespace korvane::shared {
class EmptyState;
class IconButton;
class ListView;
class Menu;
class TextInput;
}  // namespace korvane::shared

namespace korvane::forward {

class ForwardRowsModel;

class ForwardPanel : public QWidget {
 public:
  ForwardPanel(std::shared_ptr<host::HostStore> store, ForwardManager* manager, QWidget* parent = nullptr);
  ~ForwardPanel() override;

  // Up (false) and Down (true): stops at the first and the last row, never wraps.
  void move_selection(bool next);
  // Starts the selected forward, or stops it when it is active; also one the search hides.
  void toggle_selected();
  // Start or stop by the state the manager reports now.
  void toggle(hosts::Id id);
  // The menu of a row's forward, or of the list's empty space.
  shared::Menu* build_context_menu(std::optional<hosts::Id> target);
  // The manager is going: the page lists nothing more and watches it no longer.
  void forget_manager();
  // The spinner's angle in degrees while a row connects.
  int spinner_angle() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct ForwardPanelWatch;  // the tests' look at its rows and selection (testing/)
  void build_header(QVBoxLayout* column);
  void build_list();
  void build_empty_pages();
  void wire_tooltips();
  void wire_sources();
  void wire_list();
  void wire_actions();
  void retranslate();
  void set_gaps();
  void on_store_changed();
  void refresh();
  void show_selection(bool scroll = false);
  void dispatch(app::ActionId action, std::optional<hosts::Id> id = std::nullopt);
  void follow_spinner();

  std::shared_ptr<host::HostStore> store_;
  ForwardManager* manager_;
  host::HostStore::Subscription store_watch_ = 0;
  ForwardManager::Subscription manager_watch_ = 0;
  std::optional<hosts::Id> selected_;
  QString search_;
  std::set<hosts::Id> known_ids_;
  std::vector<ForwardRowData> rows_;
  shared::TextInput* search_input_ = nullptr;
  shared::ListView* list_ = nullptr;
  ForwardRowsModel* model_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  shared::EmptyState* no_matches_ = nullptr;
  shared::EmptyState* empty_ = nullptr;
  shared::EmptyState* no_hosts_ = nullptr;
  QTimer spinner_;
  QElapsedTimer spinner_clock_;
  bool syncing_ = false;
};

}  // namespace korvane::forward
