#include "ui/keymap/key_context.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include "ui/keymap/component_kit.h"

namespace korvane::ui {

void set_key_context(QWidget* view, std::string_view context) {
  view->setProperty(kKeyContextProperty, QString::fromUtf8(context.data(), static_cast<qsizetype>(context.size())));
}

namespace {

bool is_text_area(const QWidget* w) {
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
  return false;
}

bool is_text_input(const QWidget* w) {
  if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) return !spin->isReadOnly();
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  return is_text_area(w);
}

}  // namespace

std::vector<std::string> key_context_chain(const QWidget* focused) {
  std::vector<std::string> chain;
  for (auto* w = focused; w; w = w->parentWidget()) {
    // The kit's text widgets carry their contexts of their own, nearest the focus.
    if (is_text_area(w)) chain.emplace_back(kTextAreaContext);
    // A spin box or combo box edits through an inner line edit: one entry for both.
    if (is_text_input(w) && (chain.empty() || chain.back() != kTextInputContext)) chain.emplace_back(kTextInputContext);
    const auto value = w->property(kKeyContextProperty);
    if (value.isValid() && !value.toString().isEmpty()) chain.push_back(value.toString().toStdString());
    // An open menu's keys are its own: the view it opened over would take its arrows and Enter.
    if (w->windowType() == Qt::Popup) break;
  }
  return chain;
}

}  // namespace korvane::ui
