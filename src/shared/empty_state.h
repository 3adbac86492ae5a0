#pragma once

// What a list shows when it has nothing: an icon, a title, a line of help and buttons.

#include <QWidget>
#include <string_view>

class QBoxLayout;
class QSpacerItem;

namespace korvane::shared {

class Button;

class EmptyState : public QWidget {
 public:
  EmptyState(std::string_view element_id, std::string_view icon, const QString& title, const QString& description = {},
             QWidget* parent = nullptr);
  // Buttons go in one centred row under the texts, or one under another where the row
  // does not fit; a button wider than the column shortens its label.
  void add_action(Button* button);
  // Sets the texts again for a change of language; the description only when one was given
  // at the start.
  void set_texts(const QString& title, const QString& description = {});
  // A description no wider than the texts' column keeps to one line: on a wide page a short
  // line of help reads better whole than wrapped.
  void keep_description_whole();

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply_kit_sizes();
  void fit_description();
  void fit_actions();
  void set_padding();
  int widest_action() const;

  QBoxLayout* actions_;
  QSpacerItem* actions_gap_;
  bool keep_description_whole_ = false;
};

}  // namespace korvane::shared
