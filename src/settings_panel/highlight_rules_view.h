#pragma once

// The rules table of the Highlighting page over the panel's HighlightRulesEditor: one row
// per rule (grip, on, pattern with its error line, note, colour picker and text, notify,
// delete; in two or three lines where the table is narrow) and "Add rule" below. Every edit is saved at once; the rows follow the store
// only when its rules differ from theirs, so typing keeps focus and caret. A row is moved
// by dragging its grip onto another row. One per settings panel; UI thread only.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "settings/highlight_rules.h"
#include "settings/store.h"

class QLabel;
class QResizeEvent;
class QVBoxLayout;

namespace korvane::settings {
struct AppContext;
}
namespace korvane::shared {
class ColorPicker;
class TextInput;
}  // namespace korvane::shared

namespace korvane::settings_panel {

class HighlightRuleRow;

// The private MIME name of a rule being dragged; its bytes are "<row id> <index>".
inline constexpr char kDraggedRuleMime[] = "highlight-rule";

class HighlightRulesView : public QWidget {
 public:
  HighlightRulesView(std::shared_ptr<settings::SettingsStore> store, const settings::AppContext* context,
                     QWidget* parent = nullptr);
  ~HighlightRulesView() override;

  const settings::HighlightRulesEditor& editor() const;
  HighlightRuleRow* row_of(std::uint64_t id) const;

  void add_rule();
  void delete_rule(std::uint64_t id);
  // Drops `dragged` onto `target`'s row.
  void drop_rule(std::uint64_t dragged, std::uint64_t target);
  settings::HighlightRulesEditor& model();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void setVisible(bool visible) override;

 private:
  friend struct HighlightRowsWatch;  // the tests' reach into the rows (testing/)
  // The rows are made when the table is first shown or asked for: a settings tab opens
  // on another page, and eleven rows of inputs would cost its first frame.
  void ensure_rows() const;
  void rebuild_rows();
  void place_rows();
  void refresh_placeholders();
  void sync_from_store();

  std::weak_ptr<settings::SettingsStore> store_;
  const settings::AppContext* context_;
  // Made with the rows, from the settings at that time, because checking every pattern
  // costs a frame too.
  mutable std::optional<settings::HighlightRulesEditor> editor_;
  QVBoxLayout* table_ = nullptr;
  QWidget* header_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<HighlightRuleRow*> rows_;
  bool rows_made_ = false;
  settings::SettingsStore::Subscription store_watch_ = 0;
  std::uint64_t language_watch_ = 0;
};

}  // namespace korvane::settings_panel
