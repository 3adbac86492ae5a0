#pragma once

// The rows of the Highlighting page's rules table as it lays them out, and each row's
// controls by their element ids: a test edits a rule where the user would.

#include <QLabel>
#include <QLayout>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <string_view>
#include <vector>

#include "settings_panel/highlight_rules_view.h"
#include "shared/color_picker.h"
#include "shared/input.h"

namespace korvane::settings_panel {

struct HighlightRowsWatch {
  // The row widgets in the table's order, made first if the table was never shown.
  static std::vector<QWidget*> rows(const HighlightRulesView& view) {
    view.ensure_rows();
    std::vector<QWidget*> out;
    for (int i = 0; i < view.table_->count(); ++i) {
      QWidget* row = view.table_->itemAt(i)->widget();
      if (row != nullptr && row->objectName().startsWith(QStringLiteral("highlight-rule-"))) out.push_back(row);
    }
    return out;
  }
};

namespace testing {

inline std::vector<QWidget*> rule_rows(const HighlightRulesView& view) {
  return HighlightRowsWatch::rows(view);
}

inline QWidget* rule_row(const HighlightRulesView& view, std::size_t index) {
  return rule_rows(view).at(index);
}

// The control `part` ("pattern", "note", "color", "picker", "error") of the row at `index`.
template <class Control>
Control* rule_control(const HighlightRulesView& view, std::size_t index, std::string_view part) {
  QWidget* row = rule_row(view, index);
  const QString id = row->objectName();
  const QString prefix = QStringLiteral("highlight-rule-");
  const QString wanted = prefix + QString::fromUtf8(part.data(), qsizetype(part.size())) + u'-' + id.mid(prefix.size());
  return row->findChild<Control*>(wanted);
}

inline shared::TextInput* pattern_input(const HighlightRulesView& view, std::size_t index) {
  return rule_control<shared::TextInput>(view, index, "pattern");
}
inline shared::TextInput* note_input(const HighlightRulesView& view, std::size_t index) {
  return rule_control<shared::TextInput>(view, index, "note");
}
inline shared::TextInput* color_input(const HighlightRulesView& view, std::size_t index) {
  return rule_control<shared::TextInput>(view, index, "color");
}
inline shared::ColorPicker* picker(const HighlightRulesView& view, std::size_t index) {
  return rule_control<shared::ColorPicker>(view, index, "picker");
}
inline QLabel* error_label(const HighlightRulesView& view, std::size_t index) {
  return rule_control<QLabel>(view, index, "error");
}

}  // namespace testing
}  // namespace korvane::settings_panel
