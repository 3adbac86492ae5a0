#pragma once

// A sidebar panel's title: its icon and a heading that ends in "…" where the panel is
// narrower than the heading, rather than being cut by the panel's edge.

#include <QString>
#include <QWidget>
#include <string_view>

namespace korvane::shared {

class ElidedLabel;

class PanelTitle : public QWidget {
 public:
  // The heading's own id is `element_id` followed by "-text".
  PanelTitle(std::string_view element_id, std::string_view icon, const QString& text, QWidget* parent = nullptr);
  void set_text(const QString& text);

 private:
  ElidedLabel* label_;
};

}  // namespace korvane::shared
