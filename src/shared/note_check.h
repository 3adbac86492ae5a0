#pragma once

// A checkbox with a note under its label, as one element: the note (extra-small, muted)
// belongs to the checkbox and a click on it toggles the box too.

#include <QWidget>
#include <string_view>

class QLabel;

namespace korvane::shared {

class Checkbox;

class NoteCheckbox : public QWidget {
 public:
  NoteCheckbox(std::string_view element_id, const QString& label, const QString& note, QWidget* parent = nullptr);
  Checkbox* check() const { return check_; }
  QLabel* note() const { return note_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Checkbox* check_;
  QLabel* note_;
};

}  // namespace korvane::shared
