#pragma once

// The terminal background pictures of the appearance page, one per colour scheme: the
// picture's name with Choose and Clear, the transparency slider and a preview. A chosen
// file is copied into the backgrounds folder under a new unique name; a copy that no
// scheme uses any more is deleted once it is replaced or cleared. UI thread only.

#include <QWidget>
#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings/store.h"

class QLabel;

namespace korvane::shared {
class Slider;
}

namespace korvane::settings {
struct AppContext;
}

namespace korvane::settings_panel {

class BackgroundOpacityDebounce;

// The name the image row shows: the file name without the 32 hex digits and "-" that
// an import puts before it.
QString background_label(const std::string& path);

// Whether `file` is a copy this editor made and may delete: a regular file (not a link)
// whose normal path lies directly in the backgrounds folder and whose name starts with
// 32 hex digits and "-". A hand-edited "../korvane.db" is not one.
bool is_imported_background(const std::filesystem::path& file, const std::filesystem::path& folder);

// Copies `source` into `folder` as "<32 hex digits>-<its name>" and returns the copy's
// path; without a folder, the source itself. Any thread.
std::expected<std::filesystem::path, std::string> import_background_image(
    const std::filesystem::path& source, const std::optional<std::filesystem::path>& folder);

class BackgroundPreview;

class BackgroundImagesEditor : public QWidget {
 public:
  BackgroundImagesEditor(std::shared_ptr<settings::SettingsStore> store, const settings::AppContext& context,
                         QWidget* parent = nullptr);
  ~BackgroundImagesEditor() override;

  // The rows' contents: the image row is drawn afresh; the slider row and the preview
  // are the editor's own, moved into the page.
  QWidget* render_image_row(bool dark);
  QWidget* opacity_row(bool dark) const;
  QWidget* preview(bool dark) const;

  void choose_image(bool dark);
  // Copies the file off the UI thread, then applies it (a failure is shown, not stored).
  void import_image(bool dark, const std::filesystem::path& source);
  void clear_image(bool dark) { apply_image(dark, std::nullopt); }
  // Stores the picture, turns the scheme on or off, and deletes the old copy when no
  // scheme uses it.
  void apply_image(bool dark, std::optional<std::string> path);
  void reset_opacity(bool dark);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Scheme;
  static void apply_kit_sizes(Scheme& scheme);
  static void retranslate(Scheme& scheme);
  Scheme& scheme(bool dark) const;
  void follow_store();
  void slider_moved(bool dark, int value);

  std::weak_ptr<settings::SettingsStore> store_;
  const settings::AppContext& context_;
  std::array<std::unique_ptr<Scheme>, 2> schemes_;
  settings::SettingsStore::Subscription watch_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace korvane::settings_panel
