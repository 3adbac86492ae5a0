#include "assistant/qt/call_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/flow_layout.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::assistant::qt {
namespace {

QString card_text(const std::string& text) {
  return QString::fromStdString(text);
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
  CardHeader(const CallRow& call, QWidget* parent) : QFrame(parent), id_(call.id) {
    ui::set_element_id(this, "assistant-call-" + call.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(card_text(call.title));
    const auto& s = shared::kit_style();
    const QColor edge = call.dangerous && call.asking ? s.color("danger.background") : s.color("border");
    setObjectName(QString::fromStdString("assistant-call-" + call.id));
    setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: %3px; }")
                      .arg(objectName(), edge.name())
                      .arg(int(s.radius)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(s.px(0.375), s.px(0.25), s.px(0.375), s.px(0.25));
    row->setSpacing(s.px(0.375));
    auto* icon = new shared::IconView(call.is_command ? "icons/square-terminal.svg" : "icons/scroll-text.svg",
                                      "muted.foreground", this);
    icon->set_size_rem(0.875);
    row->addWidget(icon);
    auto* title = new shared::ElidedLabel("assistant-call-title-" + call.id, card_text(call.title), this);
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
  void toggle() { send(this, app::action_value(app::ActionId::ToggleAssistantCallDetails, app::Text{id_})); }
  std::string id_;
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
    auto* detail = new QPlainTextEdit(card_text(*call.detail), card);
    ui::set_element_id(detail, "assistant-call-detail-" + call.id);
    detail->setReadOnly(true);
    detail->setFrameShape(QFrame::NoFrame);
    shared::set_mono(detail);
    shared::set_text_size(detail, "xsmall");
    detail->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border-radius: %2px; }")
                              .arg(s.color("muted.background").name())
                              .arg(int(s.radius)));
    // As tall as its text, up to 240 pixels; longer text scrolls inside.
    const int lines = detail->document()->lineCount();
    const int height = detail->fontMetrics().lineSpacing() * lines + 2 * int(detail->document()->documentMargin()) + 4;
    detail->setFixedHeight(std::min(240, height));
    column->addWidget(detail);
  }
  if (call.asking) add_approval(call, column, card);
  return card;
}

}  // namespace korvane::assistant::qt
