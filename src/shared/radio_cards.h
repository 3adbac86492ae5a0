#pragma once

// A row of radio cards: each card a bordered box with the radio mark, a label and content
// of its own under it; the chosen card's border in the primary colour. Like radio buttons
// the row is one stop in the tab order, the arrow keys move the choice, Space picks.

#include <QAbstractButton>
#include <functional>
#include <string_view>
#include <vector>

class QVBoxLayout;

namespace korvane::shared {

class RadioCard : public QAbstractButton {
 public:
  RadioCard(std::string_view element_id, const QString& label, QWidget* parent = nullptr);
  // Content under the label; it takes no clicks of its own, the card does.
  void set_content(QWidget* content);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QVBoxLayout* column_;
  QWidget* label_;
};

class RadioCardGroup : public QWidget {
 public:
  RadioCardGroup(std::string_view element_id, QWidget* parent = nullptr);
  RadioCard* add_card(std::string_view element_id, const QString& label);
  // Shows `index` as chosen without calling the change handler.
  void set_selected(int index);
  RadioCard* card(int index) const { return cards_.at(static_cast<std::size_t>(index)); }
  // Called with a card's position when the user picks it.
  void on_change(std::function<void(int)> handler) { on_change_ = std::move(handler); }

 private:
  std::vector<RadioCard*> cards_;
  std::function<void(int)> on_change_;
};

}  // namespace korvane::shared
