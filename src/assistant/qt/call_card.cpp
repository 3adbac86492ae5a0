#include "assistant/qt/call_card.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QMouseEvent>
#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <string>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/flow_layout.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/long_text_view.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::assistant::qt {
namespace {

QString card_text(const std::string& text) {
  return QString::fromStdString(text);
}

// The header's one line shows no more of a title than any window is wide: measuring and
// cutting a command of megabytes would hold up every drawing of the card.
QString summary_text(const std::string& title) {
  constexpr std::size_t kLongest = 1024;
  if (title.size() <= kLongest) return card_text(title);
  std::size_t end = kLongest;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
  return QString::fromUtf8(title.data(), qsizetype(end)) + QChar(0x2026);
}

std::string_view status_tone(CallProgress status) {
  switch (status) {
    case CallProgress::Ok: return "success";
    case CallProgress::Error: return "danger";
    case CallProgress::Asking: return "warning";
    case CallProgress::Denied:
    case CallProgress::Cancelled:
    case CallProgress::Running: break;
  }
  return "muted";
}

void send(QWidget* from, ui::ActionValue action) {
  ui::dispatch_action(from, action);
}

// The header folds the details; Enter and Space do what a click does.
class CardHeader : public QFrame {
 public:
  CardHeader(const CallRow& call, QWidget* parent)
      : QFrame(parent), id_(call.id), danger_edge_(call.dangerous && call.asking) {
    ui::set_element_id(this, "assistant-call-" + call.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const QString summary = summary_text(call.title);
    setAccessibleName(summary);
    const auto& s = shared::kit_style();
    restyle();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(s.px(0.375), s.px(0.25), s.px(0.375), s.px(0.25));
    row->setSpacing(s.px(0.375));
    auto* icon = new shared::IconView(call.is_command ? "icons/square-terminal.svg" : "icons/scroll-text.svg",
                                      "muted.foreground", this);
    icon->set_size_rem(0.875);
    row->addWidget(icon);
    auto* title = new shared::ElidedLabel("assistant-call-title-" + call.id, summary, this);
    shared::set_mono(title);
    shared::set_text_size(title, "xsmall");
    row->addWidget(title, 1);
    auto* word = new QLabel(i18n::localize(call_progress_key(call.status)), this);
    ui::set_element_id(word, "assistant-call-status-" + call.id);
    shared::set_text_size(word, "xsmall");
    shared::set_tone(word, status_tone(call.status));
    row->addWidget(word);
  }

 protected:
  void changeEvent(QEvent* event) override {
    QFrame::changeEvent(event);
    // A new app theme restyles every widget once the kit in force is the new one.
    if (event->type() == QEvent::StyleChange) restyle();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) toggle();
    QFrame::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
      return toggle();
    QFrame::keyPressEvent(event);
  }

 private:
  void restyle() {
    const auto& s = shared::kit_style();
    const QColor edge = danger_edge_ ? s.color("danger.background") : s.color("border");
    const QString sheet = QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: %3px; }")
                              .arg(objectName(), edge.name())
                              .arg(int(s.radius));
    if (styleSheet() != sheet) setStyleSheet(sheet);
  }
  void toggle() { send(this, app::action_value(app::ActionId::ToggleAssistantCallDetails, app::Text{id_})); }
  std::string id_;
  bool danger_edge_ = false;
};

// The details: as tall as their text at the box's width, up to 240 pixels, past which they
// scroll. The text is measured as the box lays it out, with the taller fallback font of a
// Japanese or Chinese line and long lines wrapped, so no line is cut; only what comes into
// sight is laid out, so a command of megabytes unfolds at once.
class DetailBox : public shared::LongTextView {
 public:
  DetailBox(const QString& text, QWidget* parent) : LongTextView(parent) {
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    restyle();
    set_text(text);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    ensurePolished();
    const QMargins around = contentsMargins() + viewportMargins();
    const int text_width = width - around.left() - around.right();
    return std::min(kTallest, text_height(text_width, kTallest) + around.top() + around.bottom());
  }
  QSize sizeHint() const override {
    const QSize hint = LongTextView::sizeHint();
    return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
  }
  QSize minimumSizeHint() const override { return {LongTextView::minimumSizeHint().width(), sizeHint().height()}; }

 protected:
  void changeEvent(QEvent* event) override {
    LongTextView::changeEvent(event);
    // A new app theme: the box's colours, font and size are the kit's now in force.
    if (event->type() == QEvent::StyleChange) restyle();
  }

 private:
  static constexpr int kTallest = 240;

  // The kit's sheet gives labels and text boxes their text size and monospace font, but
  // not this view, so the view takes them here.
  void restyle() {
    const auto& s = shared::kit_style();
    const QString sheet = QStringLiteral(
                              "QAbstractScrollArea { background: %1; color: %2; border: none; border-radius: %3px; "
                              "font-size: %4px; font-family: \"%5\"; }")
                              .arg(s.color("muted.background").name(), s.color("foreground").name())
                              .arg(int(s.radius))
                              .arg(s.px(0.75))
                              .arg(s.mono_family);
    if (styleSheet() != sheet) setStyleSheet(sheet);
  }
};

shared::Button* answer_button(std::string_view id, const QString& label, shared::ButtonVariant variant,
                              ui::ActionValue action, QWidget* parent) {
  auto* button = new shared::Button(id, label, variant, parent);
  button->set_size(shared::ButtonSize::Small);
  QPointer<shared::Button> self(button);
  button->on_click([self, action] {
    if (self) send(self, action);
  });
  return button;
}

void add_approval(const CallRow& call, QVBoxLayout* card, QWidget* parent) {
  if (call.dangerous) {
    auto* warning = new QLabel(card_text(call.warning), parent);
    ui::set_element_id(warning, "assistant-call-warning-" + call.id);
    warning->setWordWrap(true);
    shared::set_text_size(warning, "xsmall");
    shared::set_tone(warning, "danger");
    card->addWidget(warning);
  }
  auto* buttons = new QWidget(parent);
  auto* flow = new shared::FlowLayout(buttons, shared::kit_style().px(0.375));
  flow->setContentsMargins(0, 0, 0, 0);
  using app::ActionId;
  flow->addWidget(answer_button("assistant-run-" + call.id, i18n::localize("assistant.call.run"),
                                call.dangerous ? shared::ButtonVariant::Danger : shared::ButtonVariant::Primary,
                                app::action_value(ActionId::RunAssistantCall, app::AssistantCallRun{call.id, false}),
                                buttons));
  if (!call.always_label.empty()) {
    auto* always =
        answer_button("assistant-run-always-" + call.id, card_text(call.always_label), shared::ButtonVariant::Outline,
                      app::action_value(ActionId::RunAssistantCall, app::AssistantCallRun{call.id, true}), buttons);
    if (call.tip) always->setToolTip(card_text(*call.tip));
    flow->addWidget(always);
  }
  if (call.is_command)
    flow->addWidget(answer_button("assistant-insert-" + call.id, i18n::localize("assistant.call.insert"),
                                  shared::ButtonVariant::Outline,
                                  app::action_value(ActionId::InsertAssistantCall, app::Text{call.id}), buttons));
  flow->addWidget(answer_button("assistant-deny-" + call.id, i18n::localize("assistant.call.deny"),
                                shared::ButtonVariant::Ghost,
                                app::action_value(ActionId::DenyAssistantCall, app::Text{call.id}), buttons));
  card->addWidget(buttons);
}

}  // namespace

QWidget* make_call_card(const CallRow& call, QWidget* parent) {
  auto* card = new QWidget(parent);
  ui::set_element_id(card, "assistant-card-" + call.id);
  auto* column = new QVBoxLayout(card);
  const auto& s = shared::kit_style();
  column->setContentsMargins(0, s.px(0.25), 0, s.px(0.25));
  column->setSpacing(s.px(0.25));
  column->addWidget(new CardHeader(call, card));
  if (call.expanded && call.detail) {
    auto* detail = new DetailBox(card_text(*call.detail), card);
    ui::set_element_id(detail, "assistant-call-detail-" + call.id);
    // The text the box holds has an element of its own.
    ui::set_element_id(detail->viewport(), "assistant-call-detail-" + call.id + "-text");
    column->addWidget(detail);
  }
  if (call.asking) add_approval(call, column, card);
  return card;
}

}  // namespace korvane::assistant::qt
