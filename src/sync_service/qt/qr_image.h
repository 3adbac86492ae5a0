#pragma once

// A setup code as a QR symbol, kept as the rows' runs of dark modules, and its painting:
// whole device pixels per module, a white square with a quiet zone of four modules, black
// modules, whatever the theme.

#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane::sync_service {

struct QrRun {
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint64_t length = 0;
  bool operator==(const QrRun&) const = default;
};

struct QrImage {
  std::vector<QrRun> runs;
  std::uint64_t size = 0;  // modules per side
};

// One 8-bit segment (a setup code is lower case, which the alphanumeric mode lacks): at
// level M, then H or else Q at M's version, which the encoder does not try by itself; L
// when M does not fit; none when nothing fits.
std::optional<QrImage> encode_setup_code_qr(std::string_view text);

// Where one module's side lands, in logical pixels, for a canvas side and a scale factor.
double qr_module_size(double side, double scale, std::uint64_t modules);

class QrCanvas final : public QWidget {
 public:
  QrCanvas(std::shared_ptr<const QrImage> image, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const QrImage> image_;
};

}  // namespace korvane::sync_service
