#pragma once

// A row of items side by side, as a horizontal box lays them out, while it has the least
// width of each; narrower, the items one under another, a stretched one across the row and
// any other at its own width. A text input and its Browse button, or two lists, stay
// whole in a narrow settings tab this way instead of running past its edge.

#include <QLayout>
#include <vector>

namespace korvane::shared {

class StackingRow : public QLayout {
 public:
  explicit StackingRow(QWidget* parent = nullptr, int spacing = 0);
  ~StackingRow() override;

  // How an unstretched item stands beside the others: down to its least width, or only
  // whole, at its preferred width (a row of buttons that would fold onto lines beside them).
  enum class Beside { Shrinks, Whole };
  void add_widget(QWidget* widget, int stretch = 0, Beside beside = Beside::Shrinks);
  // Whether the items stand one under another at this width.
  bool stacks(int width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Item {
    QLayoutItem* item;
    int stretch;
    Beside beside = Beside::Shrinks;
  };
  std::vector<Item> shown() const;
  static int least_beside(const Item& item);
  std::vector<int> widths_beside(const std::vector<Item>& items, int width) const;
  int width_stacked(const Item& item, int width) const;
  static int height_at(const QLayoutItem* item, int width);
  int arrange(const QRect& rect, bool apply) const;

  std::vector<Item> items_;
};

}  // namespace korvane::shared
