#pragma once

// The kit gallery: every shared widget on one page, in the light or the dark app theme,
// so that a change to the kit can be seen at once (build/kit_gallery).

#include <QWidget>
#include <memory>

namespace korvane::shared {
class SegmentedControl;
struct ThemeKit;
}  // namespace korvane::shared

namespace korvane::kit_gallery {

class KitGallery : public QWidget {
 public:
  explicit KitGallery(QWidget* parent = nullptr);
  ~KitGallery() override;

  // Applies the kit's light or dark theme to the whole application.
  void set_dark(bool dark);
  bool dark() const;

 private:
  std::unique_ptr<shared::ThemeKit> kit_;
  shared::SegmentedControl* theme_ = nullptr;
};

}  // namespace korvane::kit_gallery
