#pragma once

// What a list shows when it has nothing: an icon, a title, a line of help and buttons.

#include <QWidget>
#include <string_view>

class QHBoxLayout;

namespace korvane::shared {

class Button;

class EmptyState : public QWidget {
 public:
  EmptyState(std::string_view element_id, std::string_view icon, const QString& title,
             const QString& description = {}, QWidget* parent = nullptr);
  // Buttons go in one centred row under the texts.
  void add_action(Button* button);

 private:
  QHBoxLayout* actions_;
};

}  // namespace korvane::shared
