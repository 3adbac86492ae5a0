#pragma once

// What an image preview shows: its state, its error, whether the zoom was chosen and the size of
// its frame. A test checks a picture's outcome beside what is drawn.

#include <optional>

#include "explorer/qt/image_preview.h"

namespace korvane::explorer::qt {

struct ImagePreviewWatch {
  static ImagePreview::ImageState image_state(const ImagePreview& preview) { return preview.state_; }
  static const QString& error(const ImagePreview& preview) { return preview.error_; }
  static bool explicit_zoom(const ImagePreview& preview) { return preview.explicit_zoom_; }
  static std::optional<Extent> frame_size(const ImagePreview& preview) { return preview.frame_size_; }
};

namespace testing {

inline ImagePreview::ImageState image_state(const ImagePreview& preview) {
  return ImagePreviewWatch::image_state(preview);
}

inline const QString& error(const ImagePreview& preview) {
  return ImagePreviewWatch::error(preview);
}

inline bool explicit_zoom(const ImagePreview& preview) {
  return ImagePreviewWatch::explicit_zoom(preview);
}

inline std::optional<Extent> frame_size(const ImagePreview& preview) {
  return ImagePreviewWatch::frame_size(preview);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
