#pragma once

// The credentials page of the left sidebar: the store's credentials under a search field,
// one selected, moved by the keyboard, with a context menu. Rows are drawn by one list
// view (no widget per row) and rebuilt from the store at every change; the panel changes
// nothing itself: every change leaves it as an action that the workspace handles.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host_store/store.h"

class QStackedWidget;

namespace korvane::shared {
class EmptyState;
class ListView;
class Menu;
class RowsModel;
class TextInput;
class IconButton;
}  // namespace korvane::shared

namespace korvane::credential {

struct CredentialRow {
  QString name;
  QString detail;  // the summary, then how many hosts use it
  std::optional<std::string> key_path;
  hosts::Id id = 0;
  hosts::CredentialKind kind = hosts::CredentialKind::Password;
};

// The row of a credential that the query lists; none when it does not match.
std::optional<CredentialRow> credential_row_for_query(const hosts::Credential& credential, const QString& query,
                                                      const hosts::HostData& data);

class CredentialPanel : public QWidget {
 public:
  explicit CredentialPanel(std::shared_ptr<host::HostStore> store, QWidget* parent = nullptr);
  ~CredentialPanel() override;

  std::vector<CredentialRow> visible_credential_rows() const;
  const QString& query() const { return query_; }
  // Up (false) and Down (true): stops at the first and the last row, never wraps.
  void move_credential_selection(bool next);
  void edit_selected_credential();
  // The context menu for a pressed row's credential, or for the list's empty space.
  shared::Menu* build_context_menu(std::optional<hosts::Id> target);

  // The sidebar's header while it shows this page: the title and the new-credential button.
  static QWidget* build_title();
  shared::IconButton* build_new_button();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct CredentialPanelWatch;  // the tests' look at its selection (testing/)
  void retranslate();
  void set_gaps();
  void on_store_changed();
  void refresh();
  // Marks the selected row when it is listed; a keyboard move also brings it into view.
  void show_selection(bool scroll = false);
  void dispatch(int action, std::optional<hosts::Id> id = std::nullopt);

  std::shared_ptr<host::HostStore> store_;
  host::HostStore::Subscription subscription_ = 0;
  std::optional<hosts::Id> selected_;
  QString query_;
  std::set<hosts::Id> known_ids_;
  std::vector<CredentialRow> rows_;  // what the list shows now
  shared::TextInput* search_ = nullptr;
  shared::ListView* list_ = nullptr;
  shared::RowsModel* model_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  shared::EmptyState* empty_ = nullptr;
  bool syncing_ = false;
};

}  // namespace korvane::credential
