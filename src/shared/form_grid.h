#pragma once

// A form on a grid of columns: each field has its label above its control, a column span
// and an optional description line under the control. Fields flow left to right, then
// row by row; a hidden field takes no place once the grid is laid out again.

#include <QWidget>
#include <string_view>
#include <vector>

class QGridLayout;
class QLabel;

namespace korvane::shared {

class FormField : public QWidget {
 public:
  FormField(const QString& label, QWidget* control, int span, QWidget* parent = nullptr);

  // An empty label shows none.
  void set_label(const QString& label);
  // Plain text in the muted colour under the control; empty shows none. The line carries
  // the element id given and its text as its accessible name; description() is null until
  // a first text.
  void set_description(const QString& text, std::string_view element_id = {});
  void set_required(bool required);
  QLabel* label() const { return label_; }
  QLabel* description() const { return description_; }
  QWidget* control() const { return control_; }
  int span() const { return span_; }

 private:
  void show_label();

  QLabel* label_;
  QLabel* mark_;  // the required mark after the label
  QLabel* description_;
  QWidget* control_;
  QString label_text_;
  int span_;
  bool required_ = false;
};

// The mark after a required field's label, "*" in the theme's danger colour; for sections
// that label themselves.
QLabel* required_mark(QWidget* parent);

class FormGrid : public QWidget {
 public:
  explicit FormGrid(int columns, QWidget* parent = nullptr);

  FormField* add_field(const QString& label, QWidget* control, int span);
  // As add_field, but placed before `next` (at the end when `next` is null or not ours),
  // for fields made only when first shown.
  FormField* add_field_before(const FormField* next, const QString& label, QWidget* control, int span);
  // Places the shown fields again; call after showing or hiding fields.
  void relayout();
  // Puts the focus order of the fields' controls in the order of the fields, for fields
  // (or views inside them) made after others.
  void order_tabs();
  int columns() const { return columns_; }

 private:
  QGridLayout* grid_;
  std::vector<FormField*> fields_;
  int columns_;
};

// A muted plain-text note (0.875 rem) with an optional element id.
QLabel* note_label(const QString& text, std::string_view element_id = {}, std::string_view size = "small");

}  // namespace korvane::shared
