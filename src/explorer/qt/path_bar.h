#pragma once

// The pane's folder as a row of clickable parts, the root first. Where the row does not
// fit, the parts nearest the root give way to a "…" part that opens a menu of them.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "explorer/pane_paths.h"

class QHBoxLayout;
class QToolButton;

namespace korvane::explorer::qt {

class PathBar : public QWidget {
 public:
  PathBar(bool remote, QWidget* parent = nullptr);
  void set_path(const std::string& path);
  // Called with the full path of the part the user chose.
  std::function<void(const std::string&)> on_choose;

  // The parts shown now, root first; the hidden ones are in the "…" menu.
  int shown_parts() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  bool remote_;
  std::vector<Ancestor> ancestors_;
  QWidget* parts_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QToolButton* more_ = nullptr;
  std::vector<QToolButton*> buttons_;
  std::vector<QWidget*> separators_;
};

}  // namespace korvane::explorer::qt
