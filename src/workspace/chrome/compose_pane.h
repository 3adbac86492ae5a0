#pragma once

// The compose pane under the terminals: a multi-line input whose text goes, all at once,
// to the terminal in front or to every checked terminal; Ctrl+C, snippets, Sync keys and
// the history of sent commands (Up and Down) beside it.

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/action.h"
#include "host_store/store.h"
#include "workspace/chrome/compose_history.h"

class QLabel;

namespace korvane::shared {
class Button;
class ElidedLabel;
class IconButton;
class Menu;
class Switch;
class TextArea;
}  // namespace korvane::shared

namespace korvane::workspace {

// What the pane's header names and its buttons reach.
struct ComposePaneTarget {
  enum class Kind { Terminal, Checked };
  Kind kind = Kind::Terminal;
  QString name;           // Terminal: the front terminal's name
  std::size_t count = 0;  // Checked: how many
  bool operator==(const ComposePaneTarget&) const = default;
  QString label() const;
};

// One group of the snippets menu: a heading (none for the snippets without a category)
// and its snippets as (id, name).
struct SnippetMenuGroup {
  std::optional<QString> label;
  std::vector<std::pair<hosts::Id, QString>> snippets;
};
// The snippets without a category, then each category depth-first under the path of its
// names; groups without snippets are left out.
std::vector<SnippetMenuGroup> compose_snippet_groups(const hosts::HostData& data);

class ComposePane : public QWidget {
 public:
  explicit ComposePane(std::shared_ptr<host::HostStore> hosts, QWidget* parent = nullptr);
  ~ComposePane() override;

  void set_compose_target(const ComposePaneTarget& target, bool sync_keys);
  void load_history(const std::filesystem::path& data_dir);
  shared::TextArea* input() const { return input_; }
  // The input's text without its trailing line breaks, as it is sent.
  std::string text_to_send() const;
  // After a send that reached a terminal: keeps the text in the history and empties the input.
  void after_send(std::string_view sent);
  // Up (true) or Down through the history; false when the input moves its cursor instead.
  bool history_step(bool up);
  // Builds the snippets menu as it stands now (the button opens it).
  shared::Menu* build_snippets_menu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend struct ComposePaneWatch;  // the tests' look at its target (testing/)
  void build_header();
  // The target may shrink no narrower than "…", so a cut name still shows that it is cut.
  void keep_room_for_cut_mark();
  void retranslate();
  void refresh_snippets_button();
  void dispatch(app::ActionId id);

  std::shared_ptr<host::HostStore> hosts_;
  host::HostStore::Subscription watch_ = 0;
  ComposeHistory history_;
  ComposePaneTarget target_;
  bool sync_keys_ = false;
  QLabel* title_ = nullptr;
  QWidget* title_group_ = nullptr;
  shared::ElidedLabel* target_label_ = nullptr;
  shared::Button* snippets_ = nullptr;
  QWidget* keys_tip_ = nullptr;
  shared::Switch* keys_ = nullptr;
  shared::Button* interrupt_ = nullptr;
  shared::Button* send_ = nullptr;
  shared::IconButton* close_ = nullptr;
  shared::TextArea* input_ = nullptr;
  std::string locale_;  // the language the texts are in
};

}  // namespace korvane::workspace
