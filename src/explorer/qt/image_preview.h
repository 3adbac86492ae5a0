#pragma once

// The preview of one picture handed over as bytes: a toolbar (pixel size and file size,
// zoom out, the zoom in percent, zoom in, fit, actual size) over a frame in which the
// picture scrolls. Decoding runs on the background executor; dropping the view cancels
// it. The zoom is fit (shrink to the frame, never enlarge) or a factor, changed by the
// four preview actions (key context "ImagePreview"), Ctrl with the wheel and a double
// click, always keeping the picture point at the frame's centre in place.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "explorer/formats.h"
#include "explorer/image_zoom.h"
#include "shared/image_decoder.h"

class QLabel;
class QScrollArea;
class QWheelEvent;

namespace korvane::app {
enum class ActionId : std::uint16_t;
}

namespace korvane::shared {
class Button;
class ElidedLabel;
class IconButton;
}  // namespace korvane::shared

namespace korvane::explorer::qt {

class PictureCanvas;

class ImagePreview : public QWidget {
 public:
  enum class ImageState { Loading, Loaded, Failed };

  ImagePreview(std::string name, std::uint64_t size, QWidget* parent = nullptr);

  // The size as the listing writes it (kilobytes until set).
  void set_size_format(FileSizeFormat format);
  // Decodes `bytes` as `format` ("png", "svg"...; empty: from the content).
  void decode_preview_image(QByteArray bytes, QByteArray format);
  // The decode's outcome; also how a picture decoded elsewhere is shown.
  void show_decoded(shared::DecodedImage decoded);

  void set_zoom(bool explicit_zoom, float value);
  void zoom_preview_in();
  void zoom_preview_out();
  void fit_preview();
  void actual_size_preview();
  // False when Ctrl is not held: the wheel then scrolls the frame.
  bool zoom_with_wheel(const QWheelEvent& event);
  void toggle_fit_on_double_click();

  const QImage& image() const { return image_; }
  float effective() const;
  // The scrolled distance of the frame on each axis.
  QPoint scrolled() const;
  void set_frame_height(int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend struct ImagePreviewWatch;  // the tests' look at what it shows (testing/)
  void build();
  void render();
  void retranslate();
  void dispatch(app::ActionId action);
  std::optional<Extent> picture_size() const;

  std::string name_;
  std::uint64_t size_;
  FileSizeFormat size_format_ = FileSizeFormat::Kilobytes;
  ImageState state_ = ImageState::Loading;
  QImage image_;
  QString error_;
  bool explicit_zoom_ = false;
  float zoom_ = 1.0f;
  std::optional<Extent> frame_size_;
  shared::DecodeTask decode_task_;

  shared::ElidedLabel* info_ = nullptr;
  shared::IconButton* zoom_out_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  shared::IconButton* zoom_in_ = nullptr;
  shared::Button* fit_ = nullptr;
  shared::Button* actual_ = nullptr;
  QWidget* frame_ = nullptr;
  QLabel* note_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PictureCanvas* canvas_ = nullptr;
};

}  // namespace korvane::explorer::qt
