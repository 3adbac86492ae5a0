#pragma once

// Text inputs: a one-line field (optionally masked, with a reveal toggle) and a plain
// multi-line area. Both hold plain text only.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace korvane::shared {

class TextInput : public QLineEdit {
 public:
  TextInput(std::string_view element_id, const QString& placeholder = {}, QWidget* parent = nullptr);

  // Masked: the text shows as dots, with an eye button ("<id>-reveal") that shows it.
  void set_masked(bool masked);
  // Drawn with the danger border; cleared by the next edit.
  void set_invalid(bool invalid);
  bool invalid() const;
  void set_mono(bool mono);
  void on_change(std::function<void(const QString&)> handler);
  // Enter in the field.
  void on_submit(std::function<void()> handler);
  // Its least width is what shows its placeholder whole beside its icons (a search field
  // beside buttons); call updateGeometry() after a new placeholder.
  void set_least_by_placeholder();
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  void select_from_end(Qt::FocusReason reason);

  QAction* reveal_ = nullptr;
  bool least_by_placeholder_ = false;
};

class TextArea : public QPlainTextEdit {
 public:
  TextArea(std::string_view element_id, const QString& placeholder = {}, QWidget* parent = nullptr);
  void set_mono(bool mono);
  // Enter types a line; Ctrl+Enter goes on to the form (a dialog confirms with it).
  // Tab moves the focus on instead of typing a tab character.
  void set_tab_moves_focus(bool moves);
  void on_change(std::function<void(const QString&)> handler);
  // Drawn with the danger border while a form's error is about it, as a TextInput is; the
  // text changed by the user takes the mark away.
  void set_invalid(bool invalid);
  bool invalid() const;

 protected:
  bool event(QEvent* event) override;
};

// A port typed by the user: trimmed, one optional leading "+", decimal digits, 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace korvane::shared
