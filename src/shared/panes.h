#pragma once

// Resizable panes and scroll areas.

#include <QScrollArea>
#include <QSplitter>
#include <string_view>

namespace korvane::shared {

// A splitter with a thin line between the panes and a wider grip to drag; panes do not
// collapse unless allowed.
class Splitter : public QSplitter {
 public:
  Splitter(std::string_view element_id, Qt::Orientation orientation, QWidget* parent = nullptr);
  // Adds a pane with a minimum size in rem along the splitter.
  void add_pane(QWidget* pane, double min_rem = 6, int stretch = 1);

 protected:
  QSplitterHandle* createHandle() override;
};

// A frameless scroll area whose content follows its width.
class ScrollArea : public QScrollArea {
 public:
  explicit ScrollArea(std::string_view element_id, QWidget* parent = nullptr);
};

}  // namespace korvane::shared
