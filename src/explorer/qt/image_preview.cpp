/*
 * Shows one picture in a scrollable frame under a bar with its size details and zoom controls. The
 * decoder's result arrives in show_decoded(), which stores the image or the error, and render()
 * then brings the widgets in line with the stored state. Buttons and keys reach the zoom methods
 * through actions, while the wheel and a double click call in directly; they end in set_zoom(),
 * which also corrects the scroll position. The zoom drawn comes from effective(), which needs the
 * viewport size that eventFilter() records on each resize.
 */
#include "explorer/qt/image_preview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "app/shortcuts/shortcut_support.h"
#include "explorer/formats.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"
#include "ui/keymap/key_context.h"

namespace korvane::explorer::qt {

using app::ActionId;

namespace {

// Names the key context set on the widget and also the one searched for tooltip keys; the two must
// agree, or a tooltip could show a key that does not work here.
constexpr char kContext[] = "ImagePreview";

// "Zoom in (Ctrl+=)": the text with the key bound to the action in the preview's context.
QString with_key(const QString& text, ActionId id) {
  return app::shortcuts::tooltip_with_binding(text, app::action_value(id), kContext);
}

}  // namespace

// The picture at the preview's zoom, centred while it is smaller than the frame; the
// widget is never smaller than the frame, so the frame scrolls only what overflows.
class PictureCanvas : public QWidget {
 public:
  explicit PictureCanvas(ImagePreview* preview) : QWidget(nullptr), preview_(preview) {
    ui::set_element_id(this, "preview-picture");
    // The picture may cover just part of the canvas, so Qt must still paint what lies behind the
    // rest.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  QRectF picture_rect() const {
    const float z = preview_->effective();
    const QSizeF drawn(preview_->image().width() * z, preview_->image().height() * z);
    // A 100 px wide picture at zoom 2 on a 400 px canvas is drawn 200 px wide, starting at x =
    // 100. Once it overflows the frame, the canvas is as large as the picture and the offset falls
    // to less than a pixel.
    return QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (preview_->image().isNull()) return;
    QPainter painter(this);
    // Smooths a shrunken picture only; from 100% up the pixels keep hard edges, so single ones can
    // be told apart.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, preview_->effective() < 1.0f);
    painter.drawImage(picture_rect(), preview_->image());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // A double click on the empty margin beside a small picture does nothing.
    if (event->button() == Qt::LeftButton && picture_rect().contains(event->position()))
      preview_->toggle_fit_on_double_click();
  }

 private:
  // Not owned. The canvas sits in the preview's own widget tree and reads the image and zoom from
  // it at each paint, keeping no copy.
  ImagePreview* preview_;
};

ImagePreview::ImagePreview(std::string name, std::uint64_t size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
  ui::set_element_id(this, "image-preview");
  ui::set_key_context(this, kContext);
  // Must come before retranslate() and render(), which use the child widgets made here.
  build();
  ui::on_action(this, app::full_name(ActionId::ZoomPreviewIn), [this](const ui::ActionValue&) { zoom_preview_in(); });
  ui::on_action(this, app::full_name(ActionId::ZoomPreviewOut), [this](const ui::ActionValue&) { zoom_preview_out(); });
  ui::on_action(this, app::full_name(ActionId::FitPreview), [this](const ui::ActionValue&) { fit_preview(); });
  ui::on_action(this, app::full_name(ActionId::ActualSizePreview),
                [this](const ui::ActionValue&) { actual_size_preview(); });
  retranslate();
  render();
}

void ImagePreview::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(shared::kit_style().px(0.5));
  auto* bar = new QHBoxLayout;
  bar->setSpacing(shared::kit_style().px(0.25));
  info_ = new shared::ElidedLabel("preview-info");
  shared::set_text_size(info_, "small");
  shared::set_tone(info_, "muted");
  info_->setMinimumWidth(0);
  // With the width ignored, a long text cannot force the preview wider; the label takes what the
  // buttons leave over and elides.
  info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  zoom_out_ = new shared::IconButton("preview-zoom-out", "icons/zoom-out.svg", {});
  zoom_label_ = new QLabel;
  ui::set_element_id(zoom_label_, "preview-zoom");
  shared::set_text_size(zoom_label_, "small");
  shared::set_mono(zoom_label_);
  zoom_label_->setAlignment(Qt::AlignCenter);
  // Keeps the buttons beside it from shifting as the text goes from empty to "50%" or "100%".
  zoom_label_->setMinimumWidth(shared::kit_style().px(5));
  zoom_in_ = new shared::IconButton("preview-zoom-in", "icons/zoom-in.svg", {});
  fit_ = new shared::Button("preview-fit", {}, shared::ButtonVariant::Ghost);
  actual_ = new shared::Button("preview-actual-size", {}, shared::ButtonVariant::Ghost);
  for (shared::Button* b : {fit_, actual_}) {
    b->set_size(shared::ButtonSize::Small);
    // The checked look follows the zoom state: render() sets it again after each change, so
    // pressing Fit while already fitted leaves it checked.
    b->setCheckable(true);
  }
  zoom_out_->on_click([this] { dispatch(ActionId::ZoomPreviewOut); });
  zoom_in_->on_click([this] { dispatch(ActionId::ZoomPreviewIn); });
  fit_->on_click([this] { dispatch(ActionId::FitPreview); });
  actual_->on_click([this] { dispatch(ActionId::ActualSizePreview); });
  bar->addWidget(info_, 1);
  bar->addWidget(zoom_out_);
  bar->addWidget(zoom_label_);
  bar->addWidget(zoom_in_);
  bar->addWidget(fit_);
  bar->addWidget(actual_);
  column->addLayout(bar);

  frame_ = new QFrame;
  ui::set_element_id(frame_, "preview-image");
  shared::set_block(frame_, "text-block");
  frame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  frame_->setMinimumSize(120, 120);
  // The note lies over the frame while there is no picture: the frame keeps the focus
  // given to the preview when it opened, so the keys scroll it once the picture came.
  auto* stack = new QGridLayout(frame_);
  stack->setContentsMargins(1, 1, 1, 1);
  note_ = new QLabel;
  ui::set_element_id(note_, "preview-note");
  note_->setAlignment(Qt::AlignCenter);
  shared::set_text_size(note_, "small");
  shared::set_tone(note_, "muted");
  scroll_ = new QScrollArea;
  ui::set_element_id(scroll_, "preview-scroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  canvas_ = new PictureCanvas(this);
  scroll_->setWidget(canvas_);
  // render() sizes the canvas itself. A resizable widget would be pulled back to the viewport's
  // size, and an enlarged picture could not be scrolled.
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The filter sees the wheel before the scroll area does, so zooming with Ctrl does not scroll as
  // well.
  scroll_->viewport()->installEventFilter(this);
  // The note covers the scroll area in the same grid cell, so the mouse has to pass through it.
  note_->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(scroll_, 0, 0);
  stack->addWidget(note_, 0, 0);
  column->addWidget(frame_, 1);
  // Keys land on the frame: arrows scroll it and the preview's bindings apply.
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(scroll_);
}

void ImagePreview::dispatch(ActionId action) {
  ui::dispatch_action(this, app::action_value(action));
}

void ImagePreview::decode_preview_image(QByteArray bytes, QByteArray format) {
  decode_task_ = shared::decode_image_async(std::move(bytes), std::move(format), this,
                                            [this](shared::DecodedImage decoded) { show_decoded(std::move(decoded)); });
}

void ImagePreview::show_decoded(shared::DecodedImage decoded) {
  if (decoded.ok()) {
    state_ = ImageState::Loaded;
    image_ = std::move(decoded.image);
  } else {
    state_ = ImageState::Failed;
    error_ = decoded.error;
  }
  render();
}

// Empty until a decode succeeds and after one fails, which tells set_zoom() that there is no
// scroll position to carry over.
std::optional<Extent> ImagePreview::picture_size() const {
  if (state_ != ImageState::Loaded) return std::nullopt;
  return Extent{float(image_.width()), float(image_.height())};
}

float ImagePreview::effective() const {
  return effective_zoom(explicit_zoom_, zoom_, picture_size(), frame_size_);
}

QPoint ImagePreview::scrolled() const {
  return {scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
}

void ImagePreview::set_frame_height(int height) {
  frame_->setFixedHeight(std::max(height, 120));
}

// Without a picture or a measured frame the choice is just stored and applies once both are known.
// Otherwise the old zoom and scroll position are read before the fields change, since the new
// position is worked out from both zooms.
void ImagePreview::set_zoom(bool explicit_zoom, float value) {
  const auto picture = picture_size();
  if (!picture || !frame_size_) {
    explicit_zoom_ = explicit_zoom;
    zoom_ = value;
    return render();
  }
  const float z0 = effective();
  const QPoint s0 = scrolled();
  explicit_zoom_ = explicit_zoom;
  zoom_ = value;
  const float z1 = effective();
  const float x = scroll_after_zoom(frame_size_->width, picture->width, z0, z1, float(s0.x()));
  const float y = scroll_after_zoom(frame_size_->height, picture->height, z0, z1, float(s0.y()));
  // Must run before the scroll bars are set, because their range follows the canvas size. For a
  // 400 px picture in a 400 px frame going from zoom 1 to 2, the range is still 0 beforehand and
  // any new position would be cut to 0.
  render();
  scroll_->horizontalScrollBar()->setValue(int(std::lround(x)));
  scroll_->verticalScrollBar()->setValue(int(std::lround(y)));
}

void ImagePreview::zoom_preview_in() {
  // Steps from the zoom on screen, not from zoom_, so the first step out of fit mode continues
  // from the size the user sees.
  set_zoom(true, zoom_step_in(effective()));
}

void ImagePreview::zoom_preview_out() {
  set_zoom(true, zoom_step_out(effective()));
}

void ImagePreview::fit_preview() {
  // Only the mode changes; zoom_ keeps its last value, unused as a starting point because steps
  // begin at effective().
  set_zoom(false, zoom_);
}

void ImagePreview::actual_size_preview() {
  set_zoom(true, 1.0f);
}

// Returns false without Ctrl, leaving the event to scroll the frame. Touchpad pixel deltas are
// used as they are; otherwise a wheel notch of 120 counts as 20 and a half notch of 60 as 10.
bool ImagePreview::zoom_with_wheel(const QWheelEvent& event) {
  if (!(event.modifiers() & Qt::ControlModifier)) return false;
  const float dy =
      event.pixelDelta().isNull() ? event.angleDelta().y() / 120.0f * 20.0f : float(event.pixelDelta().y());
  set_zoom(true, wheel_zoom(effective(), dy));
  return true;
}

void ImagePreview::toggle_fit_on_double_click() {
  // Any chosen zoom, 100% included, goes back to fit; fit goes to 100%.
  if (explicit_zoom_)
    set_zoom(false, zoom_);
  else
    set_zoom(true, 1.0f);
}

void ImagePreview::set_size_format(FileSizeFormat format) {
  size_format_ = format;
  render();
}

// Derives the widgets' look from the stored state, so it can be called again after any change to
// that state.
void ImagePreview::render() {
  const bool loaded = state_ == ImageState::Loaded;
  const std::string size = format_size_detail(size_format_, size_);
  const std::string width = std::to_string(image_.width()), height = std::to_string(image_.height());
  info_->set_full_text(
      loaded ? i18n::localize("explorer.preview.image_info", {{"width", width}, {"height", height}, {"size", size}})
             : QString::fromStdString(size));
  zoom_label_->setText(loaded ? QString::number(zoom_percent(effective())) + QLatin1Char('%') : QString());
  zoom_label_->setAccessibleName(zoom_label_->text());
  fit_->setChecked(!explicit_zoom_);
  // The exact comparison holds because actual_size_preview() stores exactly 1.0f. A fit that
  // happens to come out at 100% does not check this button.
  actual_->setChecked(explicit_zoom_ && zoom_ == 1.0f);
  fit_->set_variant(fit_->isChecked() ? shared::ButtonVariant::Secondary : shared::ButtonVariant::Ghost);
  actual_->set_variant(actual_->isChecked() ? shared::ButtonVariant::Secondary : shared::ButtonVariant::Ghost);
  if (!loaded)
    note_->setText(
        i18n::localize(state_ == ImageState::Loading ? "explorer.preview.decoding" : "explorer.preview.undecodable"));
  note_->setAccessibleName(note_->text());
  const QSize viewport = scroll_->viewport()->size();
  note_->setVisible(!loaded);
  if (!loaded) {
    // Without a picture the canvas just fills the viewport, so no scroll bars appear behind the
    // note.
    canvas_->resize(viewport);
    return;
  }
  const float z = effective();
  // Rounded up so that no edge is cut off: 333 px at zoom 1.5 is 499.5, giving a 500 px canvas
  // that scrolls by 100 in a 400 px viewport.
  canvas_->resize(std::max(viewport.width(), int(std::ceil(image_.width() * z))),
                  std::max(viewport.height(), int(std::ceil(image_.height() * z))));
  // A zoom change inside the frame can leave the canvas size as it was, and then the resize alone
  // causes no repaint.
  canvas_->update();
}

void ImagePreview::retranslate() {
  zoom_out_->setToolTip(with_key(i18n::localize("explorer.preview.zoom_out"), ActionId::ZoomPreviewOut));
  zoom_out_->setAccessibleName(i18n::localize("explorer.preview.zoom_out"));
  zoom_in_->setToolTip(with_key(i18n::localize("explorer.preview.zoom_in"), ActionId::ZoomPreviewIn));
  zoom_in_->setAccessibleName(i18n::localize("explorer.preview.zoom_in"));
  fit_->set_label(i18n::localize("explorer.preview.fit"));
  fit_->setToolTip(with_key(i18n::localize("explorer.preview.fit"), ActionId::FitPreview));
  actual_->set_label(i18n::localize("explorer.preview.actual_size"));
  actual_->setToolTip(with_key(i18n::localize("explorer.preview.actual_size_tip"), ActionId::ActualSizePreview));
  frame_->setAccessibleName(QString::fromStdString(name_));
  scroll_->setAccessibleName(QString::fromStdString(name_));
}

bool ImagePreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport()) {
    if (event->type() == QEvent::Wheel && zoom_with_wheel(*static_cast<QWheelEvent*>(event))) return true;
    if (event->type() == QEvent::Resize) {
      const QSize now = static_cast<QResizeEvent*>(event)->size();
      const Extent measured{float(now.width()), float(now.height())};
      // Resizing the canvas in render() can show or hide scroll bars, which resizes the viewport
      // and leads back here; an unchanged size ends that round. The first measurement always
      // passes, as frame_size_ is still empty.
      if (frame_size_ != measured) {
        frame_size_ = measured;
        render();
      }
    }
  }
  // A resize is only observed and passed on, so the scroll area still handles it.
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::explorer::qt
