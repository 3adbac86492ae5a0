#pragma once

// Progress: a thin bar (a known share, or a moving stripe while the share is unknown), a
// spinner, and the ring gauge of the metrics. Animations run only while shown.

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace korvane::shared {

class ProgressBar : public QWidget {
 public:
  explicit ProgressBar(std::string_view element_id, QWidget* parent = nullptr);
  // 0 to 100, clamped; none shows the bar as busy without a known share.
  void set_value(std::optional<double> percent);
  // The fill's kit colour ("primary.background" by default).
  void set_color_key(std::string_view key);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  friend struct ProgressBarWatch;  // the tests' look at its value (testing/)
  std::optional<double> value_ = 0.0;
  std::string color_key_ = "primary.background";
  QTimer* timer_;
  int phase_ = 0;
};

class Spinner : public QWidget {
 public:
  explicit Spinner(std::string_view element_id, double size_rem = 1, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  double size_rem_;
  QTimer* timer_;
  int angle_ = 0;
};

// A circular gauge filled to a share, with a centre text drawn by the caller's rules.
class RingGauge : public QWidget {
 public:
  RingGauge(std::string_view element_id, double size_rem = 4, QWidget* parent = nullptr);
  // `fill` from 0 to 100 (clamped); none draws an empty ring.
  void set_state(std::optional<double> fill, const QString& number, const QString& unit, std::string_view color_key);
  QString number() const { return number_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double size_rem_;
  std::optional<double> fill_;
  QString number_;
  QString unit_;
  std::string color_key_ = "muted.foreground";
};

}  // namespace korvane::shared
