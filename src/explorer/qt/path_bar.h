#pragma once

// The pane's folder as a row of clickable parts, the root first, each labelled with its
// name and a "/". Where the row does not fit, the parts from the second
// on give way to a "…" part standing for the deepest of them. The part under the mouse
// lights up with those before it (the folder a click opens); the last part, the folder
// shown, is always lit and opens the folder dialog, as a double click on the empty
// strip does.

#include <QWidget>
#include <functional>
#include <optional>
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
  // The last part, or a double click beside the parts.
  std::function<void()> on_open_directory;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct PathBarWatch;  // the tests' reading of the parts shown (testing/)
  void fit();
  void elide_last(int room);
  void light();
  QToolButton* add_part(const QString& label);

  bool remote_;
  std::vector<Ancestor> ancestors_;
  std::optional<std::string> hovered_;
  QWidget* parts_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QToolButton* more_ = nullptr;
  std::string more_target_;
  std::vector<QToolButton*> buttons_;
};

}  // namespace korvane::explorer::qt
