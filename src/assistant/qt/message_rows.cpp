#include "assistant/qt/message_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "assistant/qt/call_card.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/copy_button.h"
#include "shared/kit_style.h"
#include "shared/long_text_view.h"
#include "shared/markdown_view.h"
#include "shared/pulsing_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::assistant::qt {
namespace {

QString row_text(const std::string& text) {
  return QString::fromStdString(text);
}

QWidget* frame(QWidget* parent, int pad, QBoxLayout*& layout) {
  auto* w = new QWidget(parent);
  layout = new QVBoxLayout(w);
  const int px = shared::kit_style().px(pad / 8.0);
  layout->setContentsMargins(0, px, 0, px);
  layout->setSpacing(0);
  return w;
}

// The user's text in a bubble flush right, as wide as the text but at most 85 % of the row.
class Bubble : public QWidget {
 public:
  Bubble(const row::User& user, QWidget* parent) : QWidget(parent) {
    const auto& s = shared::kit_style();
    label_ = new QLabel(row_text(user.text), this);
    ui::set_element_id(label_, user.element_id);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label_->setContentsMargins(s.px(0.75), s.px(0.375), s.px(0.75), s.px(0.375));
    restyle();
    shared::set_text_size(label_, "small");
    pad_ = s.px(0.5);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return label_->heightForWidth(bubble_width(width)) + 2 * pad_; }
  QSize sizeHint() const override { return {label_->sizeHint().width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int w = bubble_width(width());
    label_->setGeometry(width() - w, pad_, w, label_->heightForWidth(w));
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // A new app theme restyles every widget, once the kit in force is the new one: a
    // bubble already shown takes its colours then, not when it is made again.
    if (event->type() == QEvent::StyleChange) restyle();
  }

 private:
  void restyle() {
    const auto& s = shared::kit_style();
    const QString sheet = QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                              .arg(s.color("muted.background", s.color("secondary.background")).name())
                              .arg(int(s.radius));
    if (label_->styleSheet() != sheet) label_->setStyleSheet(sheet);
  }
  int bubble_width(int row) const {
    // The text's own width on one line, kept within 85 % of the row.
    const int widest = label_->fontMetrics().horizontalAdvance(label_->text()) + label_->contentsMargins().left() +
                       label_->contentsMargins().right() + 2;
    return std::max(1, std::min(widest, row * 85 / 100));
  }
  QLabel* label_;
  int pad_ = 0;
};

// Offered beside text selected in an answer: copies the selection as it was when made.
QWidget* selection_copy_button(const QString& selected, QWidget* parent) {
  // One selection at a time across the answer's pieces and messages, as in one text: a new
  // one clears the last, so one copy button shows and Copy takes what was selected last.
  static QPointer<QTextEdit> last;
  if (last && last != parent) {
    QTextCursor cursor = last->textCursor();
    cursor.clearSelection();
    last->setTextCursor(cursor);
  }
  last = qobject_cast<QTextEdit*>(parent);
  auto* button = new shared::CopyButton("assistant-copy", selected, i18n::localize("assistant.panel.copy"), parent);
  button->setContextMenuPolicy(Qt::NoContextMenu);
  return button;
}

shared::MarkdownView* markdown(std::string_view id, QWidget* parent) {
  auto* view = new shared::MarkdownView(QString(), parent, shared::MarkdownView::Fit::Text);
  ui::set_element_id(view, id);
  shared::set_text_size(view, "small");
  view->setFocusPolicy(Qt::ClickFocus);
  view->set_selection_button(selection_copy_button);
  QPointer<shared::MarkdownView> self(view);
  // A link goes to the workspace, which asks first; the view opens nothing itself.
  view->set_link_handler([self](const QUrl& url) {
    if (self)
      ui::dispatch_action(self, app::action_value(app::ActionId::OpenAssistantLink,
                                                  app::Text{url.toString(QUrl::FullyEncoded).toStdString()}));
  });
  return view;
}

constexpr int kAnswerPad = 4;

// A piece that shares a line with the piece above or below meets it without the room
// between messages, as the two halves of one line or paragraph.
void set_cut_edges(QWidget* row, shared::MarkdownView* view, bool top, bool bottom) {
  view->set_cut_edges(top, bottom);
  const int px = shared::kit_style().px(kAnswerPad / 8.0);
  if (QLayout* layout = row->layout()) layout->setContentsMargins(0, top ? 0 : px, 0, bottom ? 0 : px);
}

// Inserted block by block, as an answer streams in, whether or not it grows: the
// document's own reading of a whole text lays it out several times over.
QWidget* answer_row(std::string_view id, const std::string& text, bool starts_inside_line, bool ends_inside_line,
                    QWidget* parent) {
  QBoxLayout* layout = nullptr;
  auto* w = frame(parent, kAnswerPad, layout);
  auto* view = markdown(id, w);
  // Polish before the text goes in, because a font or frame that the style gave later would
  // lay the text out again.
  w->ensurePolished();
  // The row is as wide as the list it is made for.
  view->set_text_width(parent ? parent->width() : 0);
  set_cut_edges(w, view, starts_inside_line, ends_inside_line);
  view->set_growing_text(text);
  layout->addWidget(view);
  return w;
}

QWidget* line_row(std::string_view id, const QString& text, std::string_view tone, QWidget* parent) {
  QBoxLayout* layout = nullptr;
  auto* w = frame(parent, 2, layout);
  auto* label = new QLabel(text, w);
  if (!id.empty()) ui::set_element_id(label, id);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  shared::set_text_size(label, "xsmall");
  shared::set_tone(label, tone);
  layout->addWidget(label);
  return w;
}

// The turn is under way and nothing streamed in yet: a pulsing line.
QWidget* thinking_row(QWidget* parent) {
  QBoxLayout* layout = nullptr;
  auto* w = frame(parent, 2, layout);
  auto* label = new shared::PulsingText("assistant-thinking", i18n::localize("assistant.panel.thinking"), w);
  shared::set_text_size(label, "xsmall");
  shared::set_tone(label, "muted");
  layout->addWidget(label);
  return w;
}

QWidget* continue_row(QWidget* parent) {
  QBoxLayout* layout = nullptr;
  auto* w = frame(parent, 2, layout);
  auto* button = new shared::Button("assistant-continue", i18n::localize("assistant.panel.continue"),
                                    shared::ButtonVariant::Outline, w);
  button->set_size(shared::ButtonSize::Small);
  QPointer<shared::Button> self(button);
  button->on_click([self] {
    if (self) ui::dispatch_action(self, app::action_value(app::ActionId::ContinueAssistant));
  });
  layout->addWidget(button, 0, Qt::AlignLeft);
  return w;
}

}  // namespace

namespace {

QWidget* make_row_widget(const ChatRow& row, QWidget* parent) {
  return std::visit(
      [&](const auto& r) -> QWidget* {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, row::User>) return new Bubble(r, parent);
        if constexpr (std::is_same_v<R, row::Assistant> || std::is_same_v<R, row::Streaming>)
          return answer_row(r.element_id, r.text, r.starts_inside_line, r.ends_inside_line, parent);
        if constexpr (std::is_same_v<R, row::Call>) return make_call_card(r.call, parent);
        if constexpr (std::is_same_v<R, row::Notice>) return line_row({}, row_text(r.text), "muted", parent);
        if constexpr (std::is_same_v<R, row::Status>)
          return line_row("assistant-status", row_text(r.text), r.is_error ? "danger" : "muted", parent);
        if constexpr (std::is_same_v<R, row::Thinking>) return thinking_row(parent);
        if constexpr (std::is_same_v<R, row::Continue>) return continue_row(parent);
        return new QWidget(parent);
      },
      row);
}

}  // namespace

QWidget* make_chat_row(const ChatRow& row, QWidget* parent) {
  QWidget* widget = make_row_widget(row, parent);
  // The list's own menu serves every row; the texts' menus would hide it.
  for (auto* child : widget->findChildren<QWidget*>()) child->setContextMenuPolicy(Qt::NoContextMenu);
  return widget;
}

bool update_chat_row(QWidget* widget, const ChatRow& before, const ChatRow& now) {
  const auto* was = std::get_if<row::Streaming>(&before);
  if (!was) return false;
  auto* view = widget->findChild<shared::MarkdownView*>(QString::fromStdString(was->element_id));
  if (!view) return false;
  if (const auto* grown = std::get_if<row::Streaming>(&now)) {
    ui::set_element_id(view, grown->element_id);
    set_cut_edges(widget, view, grown->starts_inside_line, grown->ends_inside_line);
    view->set_growing_text(grown->text);
    return true;
  }
  // The answer is complete: the piece that streamed in becomes the message's piece. When
  // the message ends it in other words, the piece grows or starts over in place.
  const auto* done = std::get_if<row::Assistant>(&now);
  if (!done) return false;
  ui::set_element_id(view, done->element_id);
  set_cut_edges(widget, view, done->starts_inside_line, done->ends_inside_line);
  if (done->text != was->text) view->set_growing_text(done->text);
  return true;
}

bool looks_the_same(const ChatRow& before, const ChatRow& now) {
  const auto* was = std::get_if<row::Streaming>(&before);
  const auto* done = std::get_if<row::Assistant>(&now);
  return was && done && was->text == done->text && was->starts_inside_line == done->starts_inside_line &&
         was->ends_inside_line == done->ends_inside_line;
}

std::optional<std::pair<bool, std::string>> row_copy_target(const std::vector<ChatRow>& rows, std::size_t index) {
  if (index >= rows.size()) return std::nullopt;
  const ChatRow& row = rows[index];
  if (const auto* user = std::get_if<row::User>(&row)) return std::pair{false, user->text};
  // A piece of an answer copies the whole answer, which its first piece holds.
  for (std::size_t i = index + 1; i-- > 0;) {
    const auto* answer = std::get_if<row::Assistant>(&rows[i]);
    if (!answer) break;
    if (answer->whole) return std::pair{false, *answer->whole};
  }
  if (const auto* call = std::get_if<row::Call>(&row))
    if (call->call.command) return std::pair{true, *call->call.command};
  return std::nullopt;
}

QString selected_text_in(QWidget* row) {
  if (!row) return {};
  for (auto* view : row->findChildren<shared::MarkdownView*>())
    if (view->textCursor().hasSelection()) return view->textCursor().selectedText().replace(QChar(0x2029), '\n');
  for (auto* label : row->findChildren<QLabel*>())
    if (label->hasSelectedText()) return label->selectedText();
  for (auto* view : row->findChildren<shared::LongTextView*>())
    if (view->has_selection()) return view->selected_text();
  return {};
}

}  // namespace korvane::assistant::qt
