#include "settings_panel/background_images.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

#include "base/executor.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "settings/changes.h"
#include "settings/terminal_themes.h"
#include "settings_panel/debounce.h"
#include "settings_panel/rows.h"
#include "settings_panel/theme_picker.h"
#include "shared/button.h"
#include "shared/image_cache.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "shared/slider.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "shared/file_chooser.h"

namespace korvane::settings_panel {
namespace fs = std::filesystem;
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool has_import_prefix(std::string_view name) {
  if (name.size() <= 33 || name[32] != '-') return false;
  return std::all_of(name.begin(), name.begin() + 32, is_hex);
}

QColor rgb(std::uint32_t value) {
  return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

const settings::TerminalTheme& scheme_theme(const settings::AppSettings& s, bool dark) {
  return settings::resolve_terminal_theme(dark ? s.terminal_theme.dark : s.terminal_theme.light, dark);
}

// Only a copy of ours goes, whatever the settings file was edited to say.
void remove_background_file(fs::path file, fs::path folder) {
  base::Executor::shared().post([file = std::move(file), folder = std::move(folder)] {
    if (!is_imported_background(file, folder)) return;
    std::error_code ignored;
    fs::remove(file, ignored);
  });
}

}  // namespace

QString background_label(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  if (has_import_prefix(name)) return QString::fromStdString(name.substr(33));
  return QString::fromStdString(name);
}

bool is_imported_background(const fs::path& file, const fs::path& folder) {
  const fs::path normal = file.lexically_normal();
  if (normal.parent_path() != folder.lexically_normal()) return false;
  if (!has_import_prefix(normal.filename().string())) return false;
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error))) return false;
  return fs::symlink_status(normal, error).type() == fs::file_type::regular;
}

std::expected<fs::path, std::string> import_background_image(const fs::path& source,
                                                             const std::optional<fs::path>& folder) {
  if (!folder) return source;
  const fs::path name = source.filename();
  if (name.empty()) return std::unexpected(std::string("invalid input parameter"));
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return std::unexpected(error.message());
  const std::string prefix = QUuid::createUuid().toString(QUuid::Id128).toStdString();
  const fs::path copy = *folder / (prefix + "-" + name.string());
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(error.message());
  return copy;
}

// The box of one scheme: the theme's background, the picture covering it under a veil
// of that background, and the theme's sample lines on top.
class BackgroundPreview : public QWidget {
 public:
  BackgroundPreview(std::weak_ptr<settings::SettingsStore> store, const settings::AppContext& context, bool dark,
                    QWidget* parent)
      : QWidget(parent), store_(std::move(store)), context_(context), dark_(dark) {
    ui::set_element_id(this, scheme_element_id("background-preview", dark));
    auto* layout = new QVBoxLayout(this);
    unreadable_ = shared::plain_label(i18n::localize("settings.background.unreadable"), this);
    shared::set_text_size(unreadable_, "xsmall");
    layout->addStretch();
    layout->addWidget(unreadable_);
    cache_watch_ = shared::ImageCache::shared().observe([this](const std::string& path) {
      if (path == image_) refresh();
    });
    refresh();
  }
  ~BackgroundPreview() override { shared::ImageCache::shared().unobserve(cache_watch_); }

  void set_value(int value) {
    value_ = value;
    update();
  }
  int value() const { return value_; }
  bool unreadable_shown() const { return !unreadable_->isHidden(); }
  bool picture_shown() const { return !picture_.isNull(); }

  // Reads the settings, the kit's sizes and the cache again.
  void refresh() {
    const auto snapshot = snapshot_of(store_);
    const settings::TerminalTheme& theme = scheme_theme(*snapshot, dark_);
    theme_ = &theme;
    const shared::KitStyle& s = shared::kit_style();
    layout()->setContentsMargins(s.px(0.75), s.px(0.5), s.px(0.75), s.px(0.5));
    font_ = QFont(terminal_preview_font(context_));
    font_.setPixelSize(s.px(0.875));
    fit_font();
    updateGeometry();
    const auto& side = dark_ ? snapshot->terminal_background.dark : snapshot->terminal_background.light;
    image_ = side.image.value_or(std::string());
    picture_ = QImage();
    bool failed = false;
    if (!image_.empty()) {
      const shared::CachedImage& cached = shared::ImageCache::shared().get(image_);
      failed = cached.state == shared::CachedImage::State::Failed;
      if (cached.state == shared::CachedImage::State::Loaded) picture_ = cached.image;
    }
    QPalette palette = unreadable_->palette();
    QColor faded = rgb(theme.foreground);
    faded.setAlphaF(0.66);
    palette.setColor(QPalette::WindowText, faded);
    unreadable_->setPalette(palette);
    unreadable_->setVisible(failed);
    update();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The kit's sizes follow the interface font size, as in a preview made at the new size.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) refresh();
    if (event->type() == QEvent::LanguageChange) unreadable_->setText(i18n::localize("settings.background.unreadable"));
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    fit_font();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const shared::KitStyle& s = shared::kit_style();
    const double radius = s.px(0.375);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setClipPath(box);
    const QColor background = rgb(theme_->background);
    p.fillRect(rect(), background);
    if (!picture_.isNull()) {
      // Covers the box, keeping the picture's proportions; what overflows is cut off.
      const QSize covered = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
      p.drawImage(target, picture_);
      QColor veil = background;
      veil.setAlphaF(std::clamp(1.0 - value_ / 100.0, 0.0, 1.0));
      p.fillRect(rect(), veil);
    }
    draw_lines(p);
    p.setClipping(false);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(box);
  }

  QSize minimumSizeHint() const override {
    const shared::KitStyle& s = shared::kit_style();
    return {s.px(8), QFontMetrics(font_).lineSpacing() * 3 + s.px(2.25)};
  }
  QSize sizeHint() const override { return minimumSizeHint(); }

 private:
  // The lines in a smaller font where the box is too narrow for them whole.
  void fit_font() { fitted_ = fit_preview_font(font_, width() - shared::kit_style().px(0.75) * 2); }

  // The theme's sample lines, painted: a page shows two previews, and labels with
  // rich text of their own cost a frame's time.
  void draw_lines(QPainter& p) {
    const shared::KitStyle& s = shared::kit_style();
    paint_preview_text(p, QPoint(s.px(0.75), s.px(0.5)), *theme_, fitted_);
  }

  std::weak_ptr<settings::SettingsStore> store_;
  const settings::AppContext& context_;
  bool dark_;
  int value_ = 30;
  const settings::TerminalTheme* theme_ = nullptr;
  QFont font_;
  QFont fitted_;  // the lines' font at the box's width
  QLabel* unreadable_ = nullptr;
  std::string image_;
  QImage picture_;
  std::uint64_t cache_watch_ = 0;
};

// The rows stand in the page's layout, which may drop them with a page it replaces.
struct BackgroundImagesEditor::Scheme {
  QPointer<QWidget> opacity_row;
  QPointer<shared::Slider> slider;
  QPointer<QLabel> percent;
  QPointer<QWidget> preview_box;
  QPointer<QLabel> caption;
  QPointer<BackgroundPreview> preview;
  std::unique_ptr<BackgroundOpacityDebounce> debounce;
};

BackgroundImagesEditor::BackgroundImagesEditor(std::shared_ptr<settings::SettingsStore> store,
                                               const settings::AppContext& context, QWidget* parent)
    : QWidget(parent), store_(store), context_(context) {
  const auto snapshot = snapshot_of(store_);
  for (bool dark : {false, true}) {
    auto scheme = std::make_unique<Scheme>();
    scheme->debounce = std::make_unique<BackgroundOpacityDebounce>(store_, dark);
    const auto& side = dark ? snapshot->terminal_background.dark : snapshot->terminal_background.light;
    QWidget* row = new QWidget(this);
    scheme->opacity_row = row;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    scheme->slider = new shared::Slider(scheme_element_id("background-opacity", dark), 0, 100, 1, row);
    scheme->slider->set_number(int(std::lround(side.opacity * 100)));
    line->addWidget(scheme->slider, 1);
    scheme->percent = shared::plain_label(QString(), row);
    shared::set_text_size(scheme->percent, "small");
    scheme->percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(scheme->percent);
    scheme->slider->on_change([this, dark](int value) { slider_moved(dark, value); });
    scheme->slider->on_change_finished([this, dark](int) { this->scheme(dark).debounce->drag_ended(); });

    QWidget* box = new QWidget(this);
    scheme->preview_box = box;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* caption = shared::plain_label(QString(), box);
    scheme->caption = caption;
    shared::set_text_size(caption, "small");
    column->addWidget(caption);
    scheme->preview = new BackgroundPreview(store_, context_, dark, box);
    column->addWidget(scheme->preview);
    scheme->preview->set_value(scheme->slider->value());
    scheme->percent->setText(QString::number(scheme->slider->value()) + u'%');
    row->hide();
    box->hide();
    apply_kit_sizes(*scheme);
    retranslate(*scheme);
    // They stand in the page, not in the editor: the editor hears of the kit's changes from them.
    row->installEventFilter(this);
    box->installEventFilter(this);
    schemes_[dark ? 1 : 0] = std::move(scheme);
  }
  watch_ = store->observe([this] { follow_store(); });
}

// The rows' sizes follow the interface font size, as in rows made at the new size.
void BackgroundImagesEditor::apply_kit_sizes(Scheme& scheme) {
  const shared::KitStyle& s = shared::kit_style();
  if (QWidget* const row = scheme.opacity_row.data()) {
    // As wide as the preview's least width where the page is narrow (half a split centre).
    row->setMinimumWidth(s.px(8));
    row->setMaximumWidth(s.px(14));
    row->layout()->setSpacing(s.px(0.75));
  }
  if (QLabel* const percent = scheme.percent.data()) percent->setFixedWidth(s.px(2.5));
  if (QWidget* const box = scheme.preview_box.data()) box->layout()->setSpacing(s.px(0.5));
}

// The rows stay from one language to the next (the page is made anew around them).
void BackgroundImagesEditor::retranslate(Scheme& scheme) {
  if (QLabel* const caption = scheme.caption.data()) caption->setText(i18n::localize("settings.preview"));
  if (shared::Slider* const slider = scheme.slider.data())
    slider->setAccessibleName(i18n::localize("settings.background.opacity"));
}

bool BackgroundImagesEditor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  for (const auto& scheme : schemes_) {
    if (!scheme || (watched != scheme->opacity_row && watched != scheme->preview_box)) continue;
    if (type == QEvent::StyleChange || type == QEvent::FontChange) apply_kit_sizes(*scheme);
    if (type == QEvent::LanguageChange && watched == scheme->preview_box) retranslate(*scheme);
  }
  return QWidget::eventFilter(watched, event);
}

BackgroundImagesEditor::~BackgroundImagesEditor() {
  if (auto alive = store_.lock()) alive->unobserve(watch_);
}

BackgroundImagesEditor::Scheme& BackgroundImagesEditor::scheme(bool dark) const {
  return *schemes_[dark ? 1 : 0];
}

QWidget* BackgroundImagesEditor::opacity_row(bool dark) const {
  return scheme(dark).opacity_row;
}

QWidget* BackgroundImagesEditor::preview(bool dark) const {
  return scheme(dark).preview_box;
}

void BackgroundImagesEditor::slider_moved(bool dark, int value) {
  Scheme& s = scheme(dark);
  s.debounce->slider_changed(value);
  if (QLabel* const percent = s.percent.data()) percent->setText(QString::number(value) + u'%');
  if (BackgroundPreview* const preview = s.preview.data()) preview->set_value(value);
}

// A slider follows a change made elsewhere, unless its own change is still waiting.
void BackgroundImagesEditor::follow_store() {
  const auto snapshot = snapshot_of(store_);
  for (bool dark : {false, true}) {
    Scheme& s = scheme(dark);
    if (!s.slider || !s.percent || !s.preview) continue;
    const auto& side = dark ? snapshot->terminal_background.dark : snapshot->terminal_background.light;
    if (!s.debounce->pending()) {
      const int stored = int(std::lround(side.opacity * 100));
      if (stored != s.slider->value()) {
        s.slider->set_number(stored);
        s.percent->setText(QString::number(stored) + u'%');
        s.preview->set_value(stored);
      }
    }
    s.preview->refresh();
  }
}

QWidget* BackgroundImagesEditor::render_image_row(bool dark) {
  const shared::KitStyle& s = shared::kit_style();
  const auto snapshot = snapshot_of(store_);
  const auto& image = (dark ? snapshot->terminal_background.dark : snapshot->terminal_background.light).image;
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(s.px(0.5));
  auto* label = shared::plain_label(QString(), row);
  ui::set_element_id(label, scheme_element_id("background-image", dark));
  shared::set_text_size(label, "small");
  const QString text = image ? background_label(*image) : i18n::localize("settings.background.none");
  if (!image) shared::set_tone(label, "muted");
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, s.px(14)));
  if (image) label->setToolTip(QString::fromStdString(*image));
  line->addWidget(label);
  QPointer<BackgroundImagesEditor> self(this);
  auto* choose = new shared::Button(scheme_element_id("background-choose", dark),
                                    i18n::localize("settings.background.choose"), shared::ButtonVariant::Outline, row);
  choose->set_size(shared::ButtonSize::Small);
  choose->on_click([self, dark] {
    if (self) self->choose_image(dark);
  });
  line->addWidget(choose);
  if (image) {
    auto* clear = new shared::Button(scheme_element_id("background-clear", dark),
                                     i18n::localize("settings.background.clear"), shared::ButtonVariant::Ghost, row);
    clear->set_size(shared::ButtonSize::Small);
    clear->set_icon("icons/x.svg");
    clear->on_click([self, dark] {
      if (self) self->clear_image(dark);
    });
    line->addWidget(clear);
  }
  return row;
}

void BackgroundImagesEditor::choose_image(bool dark) {
  auto* dialog = shared::new_file_chooser(window(), i18n::localize("settings.background.prompt"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<BackgroundImagesEditor> self(this);
  connect(dialog, &QFileDialog::fileSelected, dialog, [self, dark](const QString& file) {
    if (self && !file.isEmpty()) self->import_image(dark, fs::path(file.toStdString()));
  });
  dialog->open();
}

void BackgroundImagesEditor::import_image(bool dark, const fs::path& source) {
  auto alive_store = store_.lock();
  std::optional<fs::path> folder = alive_store ? alive_store->backgrounds_dir() : std::nullopt;
  std::weak_ptr<void> alive = alive_;
  QPointer<QWidget> window_of(window());
  base::Executor::shared().post([this, alive, window_of, dark, source, folder] {
    auto imported = import_background_image(source, folder);
    ui::post_to_ui([this, alive, window_of, dark, imported = std::move(imported)] {
      if (!alive.lock()) return;
      if (imported) return apply_image(dark, imported->string());
      if (window_of)
        shared::push_notification(window_of, shared::form_error_notification(i18n::localize(
                                                 "settings.background.import_failed", {{"error", imported.error()}})));
    });
  });
}

void BackgroundImagesEditor::apply_image(bool dark, std::optional<std::string> path) {
  auto alive = store_.lock();
  if (!alive) return;
  const auto before = settings::settings_snapshot(*alive);
  const auto folder = alive->backgrounds_dir();
  settings::update_settings(*alive, [&](settings::AppSettings& s) { settings::set_background_image(s, dark, path); });
  const auto& old = (dark ? before->terminal_background.dark : before->terminal_background.light).image;
  const auto& other = (dark ? before->terminal_background.light : before->terminal_background.dark).image;
  if (!old || !folder) return;
  const fs::path old_path = fs::path(*old).lexically_normal();
  auto same = [&](const std::optional<std::string>& p) { return p && fs::path(*p).lexically_normal() == old_path; };
  if (same(path) || same(other)) return;
  remove_background_file(old_path, *folder);
}

void BackgroundImagesEditor::reset_opacity(bool dark) {
  Scheme& s = scheme(dark);
  if (s.slider) s.slider->set_number(30);
  slider_moved(dark, 30);
  s.debounce->drag_ended();
}

}  // namespace korvane::settings_panel
