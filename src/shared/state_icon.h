#pragma once

// A small theme icon drawn in one of the theme's colours, as a state mark (a transfer's, in
// a tab's title or a queue's header); while `turning` it turns once every 0.8 s, eased in
// and out, and only while it is shown.

#include <QElapsedTimer>
#include <QIcon>
#include <QWidget>
#include <string>
#include <string_view>

class QTimer;

namespace korvane::shared {

class StateIcon : public QWidget {
 public:
  StateIcon(std::string_view element_id, double size_rem, QWidget* parent = nullptr);
  void set_icon(std::string_view path, std::string_view color_key, bool turning);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow_turning();

  double size_rem_;
  std::string path_;
  std::string color_key_;
  bool turning_ = false;
  QIcon icon_;
  QTimer* timer_;
  QElapsedTimer clock_;
};

}  // namespace korvane::shared
