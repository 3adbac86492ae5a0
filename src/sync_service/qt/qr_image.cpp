/*
 * Turns a text into runs of dark modules and paints them. The encoder's symbol lives only during
 * encoding; what remains is a QrImage, which the canvas shares and never changes. Painting works
 * out the module size anew each time from the widget's side and the current scale factor, so a
 * move to a screen with another scale needs no new encoding.
 */
#include "sync_service/qt/qr_image.h"

#include <qrencode.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::sync_service {
namespace {

// Owns the encoder's result and frees it on every way out of encode_setup_code_qr(). Whoever
// replaces the pointer must free the old symbol first.
struct Symbol {
  QRcode* code = nullptr;
  ~Symbol() {
    if (code) QRcode_free(code);
  }
};

// Version 0 lets the library pick the smallest version that fits; another number is a minimum,
// which it may exceed. Returns null on failure, and the caller owns the result otherwise.
QRcode* encode_at(const std::string& text, int version, QRecLevel level) {
  return QRcode_encodeString8bit(text.c_str(), version, level);
}

// Joins neighbouring dark modules of a row into one run: dark, dark, light, dark in row 2 gives
// {2, 0, 2} and {2, 3, 1}. Runs don't cross rows, and light modules leave no entry.
QrImage runs_of(const QRcode& code) {
  QrImage image;
  image.size = static_cast<std::uint64_t>(code.width);
  const auto width = static_cast<std::uint64_t>(code.width);
  for (std::uint64_t row = 0; row < width; ++row) {
    std::uint64_t column = 0;
    while (column < width) {
      // The lowest bit of a module is whether it is dark.
      if (!(code.data[row * width + column] & 1)) {
        ++column;
        continue;
      }
      const std::uint64_t first = column;
      while (column < width && (code.data[row * width + column] & 1)) ++column;
      image.runs.push_back({row, first, column - first});
    }
  }
  return image;
}

}  // namespace

std::optional<QrImage> encode_setup_code_qr(std::string_view text) {
  // The library takes a zero-terminated string, which a string_view doesn't promise to be.
  const std::string zero_ended(text);
  Symbol symbol{encode_at(zero_ended, 0, QR_ECLEVEL_M)};
  if (symbol.code) {
    // The same version holds more correction when there is room for it.
    const int version = symbol.code->version;
    // The strongest level comes first and the first fit wins. The version must be compared, since
    // a text too long for the asked version at this level comes back as a larger symbol, with
    // smaller modules on the same canvas.
    for (QRecLevel higher : {QR_ECLEVEL_H, QR_ECLEVEL_Q}) {
      QRcode* raised = encode_at(zero_ended, version, higher);
      if (raised && raised->version == version) {
        QRcode_free(symbol.code);
        symbol.code = raised;
        break;
      }
      if (raised) QRcode_free(raised);
    }
  } else {
    symbol.code = encode_at(zero_ended, 0, QR_ECLEVEL_L);
  }
  if (!symbol.code) return std::nullopt;
  return runs_of(*symbol.code);
}

// The 8 is the quiet zone, four modules on each side. For a side of 320, scale 1.5 and 41 modules:
// 480 device pixels over 49 gives 9.79, rounded down to 9, which is 6 logical pixels. The result
// never drops below one device pixel, even if the symbol then outgrows the side.
double qr_module_size(double side, double scale, std::uint64_t modules) {
  const double pixels = std::floor(side * scale / static_cast<double>(modules + 8));
  return std::max(pixels, 1.0) / scale;
}

QrCanvas::QrCanvas(std::shared_ptr<const QrImage> image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  ui::set_element_id(this, "sync-setup-qr");
  const int side = shared::kit_style().px(20);
  setFixedSize(side, side);
}

QSize QrCanvas::sizeHint() const {
  const int side = shared::kit_style().px(20);
  return {side, side};
}

void QrCanvas::paintEvent(QPaintEvent*) {
  if (!image_ || image_->size == 0) return;
  QPainter painter(this);
  const double scale = devicePixelRatioF();
  const double side = std::min(width(), height());
  const double module = qr_module_size(side, scale, image_->size);
  const double square = static_cast<double>(image_->size + 8) * module;
  // On a device pixel, as every module's edge then is too.
  const auto snapped = [scale](double at) { return std::round(at * scale) / scale; };
  const QPointF corner(snapped((width() - square) / 2), snapped((height() - square) / 2));
  painter.fillRect(QRectF(corner, QSizeF(square, square)), Qt::white);
  // The 4 skips the quiet zone. With a module of 6, a run at row 0, column 0 of length 7 starts 24
  // right of and below the corner and is 42 wide and 6 high.
  for (const auto& run : image_->runs) {
    const QRectF rect(corner.x() + static_cast<double>(run.column + 4) * module,
                      corner.y() + static_cast<double>(run.row + 4) * module, static_cast<double>(run.length) * module,
                      module);
    painter.fillRect(rect, Qt::black);
  }
}

}  // namespace korvane::sync_service
