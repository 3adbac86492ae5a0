#pragma once

// The hosts page of the left sidebar: a search field over the tree of groups and hosts.
// Double click or Enter connects a host and opens or closes a group; dragging a row onto
// another moves it. Every command leaves the panel as an action, so the workspace that
// holds the panel carries it out. From the keyboard: Down leaves the search for the first
// host row, Up on the first row goes back, Escape clears the search.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/action.h"
#include "host/host_rows.h"
#include "host_store/store.h"

class QHBoxLayout;
class QMenu;
class QResizeEvent;
class QModelIndex;

namespace korvane::shared {
class Button;
class ElidedLabel;
class EmptyState;
class IconButton;
class TextInput;
class TreeView;
}  // namespace korvane::shared

namespace korvane::host {

class HostRowsModel;

// A drop on the tree as the store understands it.
hosts::HostDrop host_drop_of(const app::DropPlace& place);

class HostPanel : public QWidget {
 public:
  // With `clear_button_after_paint_of` (a top-level window that is shown) the search's
  // clear button comes on the turn after that window's next frame.
  HostPanel(std::shared_ptr<HostStore> store, QWidget* parent = nullptr,
            QWidget* clear_button_after_paint_of = nullptr);
  ~HostPanel() override;

  // Marks the host of the tab in front (none: no mark); only saved hosts are in the tree.
  void set_active_host(std::optional<hosts::Id> host_id, bool saved);
  std::optional<hosts::Id> active_host() const { return active_; }
  // Opens the groups above the node, clears a search that hides it, selects it and
  // scrolls to it.
  void reveal(hosts::HostNode node);
  std::optional<hosts::HostNode> selected() const;
  // Puts the keyboard focus in the search with its text selected, so typing replaces it.
  void focus_search();
  // Whether each host's row shows user@address:port after its name (the host-details
  // setting).
  void set_details_shown(bool shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend struct HostPanelWatch;  // the tests' copy of the rows shown, their tree (testing/)
  void retranslate();
  void set_gaps();
  void fit_header();
  void on_store_changed();
  int shown_count() const { return static_cast<int>(shown_.size()); }
  void refilter();
  void refilter(std::optional<hosts::HostNode> keep);
  void activate(const QModelIndex& index);
  void show_menu(const QPoint& at);
  void show_background_menu(const QPoint& global);
  void dispatch(app::ActionId id, app::Payload payload = std::monostate{});
  void step_selection(int delta);
  void set_selected_group_expanded(bool expanded);
  int row_of(hosts::HostNode node) const;
  const HostRow& row_at(int row) const { return all_.entry(shown_[static_cast<std::size_t>(row)]); }
  void select_row(int row);
  bool search_key(int key);
  // With no host and no group the tree gives way to a note with an add button.
  QWidget* build_empty_state();
  void show_empty_state(bool empty);

  std::shared_ptr<HostStore> store_;
  HostStore::Subscription subscription_ = 0;
  QHBoxLayout* header_ = nullptr;
  shared::ElidedLabel* title_;
  shared::IconButton* quick_;
  shared::IconButton* new_group_;
  shared::IconButton* new_host_;
  shared::TextInput* search_;
  shared::TreeView* tree_;
  HostRowsModel* model_;
  HostTree all_;                      // rebuilt when the store changes
  std::vector<std::uint32_t> shown_;  // the entries of `all_` shown, per keystroke
  bool searching_ = false;
  std::optional<hosts::Id> active_;
  shared::EmptyState* empty_ = nullptr;
  shared::Button* empty_add_ = nullptr;
};

// The hosts panel's context menu for one row.
void build_host_context_menu(QMenu& menu, const hosts::HostData& data, hosts::HostNode node, QWidget* dispatcher);

}  // namespace korvane::host
