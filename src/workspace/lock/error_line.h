#pragma once

// The line under the app lock's password fields that says why a password was refused. It
// keeps its room while hidden, as tall as the tallest of the texts it is given at its
// width, so that the buttons below it never move when a reason appears.

#include <QLabel>
#include <string_view>
#include <vector>

namespace korvane::workspace {

class ErrorLine : public QLabel {
 public:
  // `keys`: the reasons whose room is kept; a longer one grows the line.
  ErrorLine(std::vector<std::string_view> keys, QWidget* parent);
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  std::vector<std::string_view> keys_;
};

}  // namespace korvane::workspace
