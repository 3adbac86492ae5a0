#pragma once

// A small icon button that puts its value on the clipboard when clicked.

#include <QString>
#include <string_view>

#include "shared/button.h"

namespace korvane::shared {

class CopyButton : public IconButton {
 public:
  CopyButton(std::string_view element_id, QString value, const QString& tooltip, QWidget* parent = nullptr);
  const QString& value() const { return value_; }

 private:
  QString value_;
};

}  // namespace korvane::shared
