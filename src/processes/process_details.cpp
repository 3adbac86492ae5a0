/*
 * Builds and opens the details dialog of one process. open_process_details sends the command line
 * read first, then makes the dialog around a ProcessDetailsBody that draws the given record at
 * once. The reply arrives later, is turned into a CommandLineState by command_line_outcome, and
 * reaches the body through set_command_line. The record itself is never read again here, so its
 * figures stand still while the window is open. What can change, the command line and the mark of
 * the last copy, lives in DetailsView and is redrawn by the two render methods.
 */
#include "processes/process_details.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "processes/process_rows.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "shared/metrics.h"
#include "shared/plain_text.h"
#include "shared/reading_row.h"
#include "tool_panel/reply_for.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::processes {
namespace {

using namespace std::chrono_literals;

// Stands in for a user or CPU share that the entry does not have.
const QString kDash = QStringLiteral("\u2014");

// Keeps one decimal, so 12.34 gives "12.3%".
QString percent_text(float value) {
  return QString::number(double(value), 'f', 1) + "%";
}

// "sshd (812)", or "PID 812" when the parent is not listed.
QString parent_text(const ProcessDetails& d, const QString& none) {
  // A parent PID of 0 counts as no parent and is tested first, so a name that came with it is not
  // looked at.
  const std::uint32_t pid = d.entry.parent_pid;
  if (pid == 0) return none;
  if (!d.parent_name) return "PID " + QString::number(pid);
  return shared::remote_text(*d.parent_name) + " (" + QString::number(pid) + ")";
}

// Drops the fraction, so 59.9 gives 59. Zero, negative and NaN durations fail the test and give 0.
// The upper bound sits just under 2^64, about 1.845e19, because converting a double that does not
// fit the integer type is undefined behaviour.
std::uint64_t whole_seconds(std::chrono::duration<double> d) {
  const double s = d.count();
  return s > 0 && s < 1.8e19 ? static_cast<std::uint64_t>(s) : 0;
}

// Plain text is forced because QLabel would otherwise guess the format, and a process name such as
// "<b>x</b>" would be drawn as markup.
QLabel* label_of(const QString& text, std::string_view size = "", std::string_view tone = "") {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (!size.empty()) shared::set_text_size(label, size);
  if (!tone.empty()) shared::set_tone(label, tone);
  return label;
}

// Label 8.5 rem wide, then the value cut with an ellipsis, over a separator line.
QWidget* field_row(std::string_view key, const QString& value) {
  const auto& s = shared::kit_style();
  auto* row = new QWidget;
  // The part after the last dot names the row: "processes.field.cpu_time" gives
  // "process-field:cpu_time". For a key without a dot rfind returns npos, adding 1 wraps to 0, and
  // the whole key is used.
  const std::string_view last = key.substr(key.rfind('.') + 1);
  ui::set_element_id(row, "process-field:" + std::string(last));
  shared::set_block(row, "separator");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, s.px(0.5), 0, s.px(0.5));
  layout->setSpacing(s.px(0.75));
  auto* label = label_of(i18n::localize(key), "small", "muted");
  label->setFixedWidth(s.px(8.5));
  auto* shown = label_of(value, "small");
  // Short figures stand whole; a long value (a parent's name) is cut.
  shown->setMinimumWidth(std::min(shown->sizeHint().width(), shared::kit_style().px(10)));
  // The layout disregards the label's width hint, so a long value cannot widen the window. The
  // minimum set above, the text's own width or 10 rem, whichever is smaller, is then what protects
  // short values.
  shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The tooltip holds the whole value for when the label has no room for it.
  shown->setToolTip(value);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ui::set_element_id(shown, "value");
  row->setAccessibleName(i18n::localize(key) + ": " + value);
  layout->addWidget(label);
  layout->addWidget(shown, 1);
  return row;
}

// State behind the window. The command line starts as Reading and is replaced when an outcome
// comes in. One optional serves both copy buttons, so copying the command takes the check mark
// away from the PID button.
struct DetailsView {
  ProcessDetails details;
  CommandLineState command_line = command_line_state::Reading{};
  std::optional<int> copied;  // 0 the PID, 1 the command
  QTimer* copied_reset = nullptr;
};

// Content of the dialog. The widgets are made once in build(); afterwards the render methods only
// change their text, icons and visibility.
class ProcessDetailsBody : public QWidget {
 public:
  ProcessDetailsBody(ProcessDetails details, QWidget* dispatcher) : window_(dispatcher) {
    // Must come before build(), which reads its texts from view_.details.
    view_.details = std::move(details);
    ui::set_element_id(this, "process-details");
    view_.copied_reset = new QTimer(this);
    // Runs once per copy. Copying again restarts it, so a second copy after 1.5 s keeps its mark
    // until 3.5 s.
    view_.copied_reset->setSingleShot(true);
    view_.copied_reset->setInterval(2s);
    connect(view_.copied_reset, &QTimer::timeout, this, [this] {
      view_.copied.reset();
      render_copy_buttons();
    });
    build();
  }

  // The copy buttons are redrawn too, since the command button is enabled only while a line is
  // loaded.
  void set_command_line(CommandLineState state) {
    view_.command_line = std::move(state);
    render_command_line();
    render_copy_buttons();
  }

 private:
  void build() {
    const auto& s = shared::kit_style();
    const ProcessEntry& e = view_.details.entry;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(s.px(0.25));

    auto* title = new QHBoxLayout;
    title->setSpacing(s.px(0.5));
    auto* name = label_of(shared::remote_text(e.name), "heading");
    // The name gives way to the state badge beside it when space is short, and the tooltip keeps
    // it readable in full.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(name->text());
    ui::set_element_id(name, "process-name");
    title->addWidget(name, 1);
    title->addWidget(new shared::Badge("process-state-tag", process_state_label(e.state)));
    column->addLayout(title);
    auto* who = label_of(
        "PID " + QString::number(e.pid) + QStringLiteral(" \u00B7 ") + (e.user ? shared::remote_text(*e.user) : kDash),
        "small", "muted");
    ui::set_element_id(who, "process-who");
    column->addWidget(who);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(s.px(0.5));
    copy_pid_ = new shared::Button("process-copy-pid", QString(), shared::ButtonVariant::Outline);
    copy_pid_->set_size(shared::ButtonSize::Small);
    copy_pid_->on_click([this] { mark_copied(QString::number(view_.details.entry.pid), 0); });
    buttons->addWidget(copy_pid_);
    buttons->addStretch(1);
    // The order of the list is the order on screen: the plain end button first, the forced one
    // after it.
    for (bool force : {false, true}) {
      auto* b = new shared::Button(force ? "process-force-end" : "process-end",
                                   i18n::localize(force ? "processes.details.kill" : "processes.details.end"),
                                   force ? shared::ButtonVariant::Danger : shared::ButtonVariant::Outline);
      b->set_size(shared::ButtonSize::Small);
      b->set_icon(force ? "icons/octagon-x.svg" : "icons/circle-stop.svg");
      const std::uint32_t pid = e.pid;
      // Only sends the action and leaves the dialog open. The dispatcher may be destroyed before
      // the dialog, which turns window_ null and makes the click do nothing.
      b->on_click([this, pid, force] {
        if (window_)
          ui::dispatch_action(window_,
                              app::action_value(app::ActionId::EndProcess, app::EndProcessPayload{pid, force}));
      });
      buttons->addWidget(b);
    }
    column->addLayout(buttons);
    column->addSpacing(s.px(1));

    column->addWidget(label_of(i18n::localize("processes.details.info"), "", ""));
    // Fetches the heading back as the column's last item. The cast holds only because label_of
    // made that widget, so nothing may be added between the two lines.
    static_cast<QLabel*>(column->itemAt(column->count() - 1)->widget())->setStyleSheet("font-weight: 600");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(s.px(2));
    grid->setVerticalSpacing(0);
    // Fields fill the grid two to a row, left to right: index 5 lands in row 2, column 1. The
    // sixteen fields take eight rows.
    const auto fields = overview();
    for (std::size_t i = 0; i < fields.size(); ++i)
      grid->addWidget(field_row(fields[i].first, fields[i].second), int(i / 2), int(i % 2));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addSpacing(s.px(1));

    auto* command_head = new QHBoxLayout;
    auto* heading = label_of(i18n::localize("processes.details.command"));
    heading->setStyleSheet("font-weight: 600");
    command_head->addWidget(heading, 1);
    copy_command_ = new shared::Button("process-copy-command", QString(), shared::ButtonVariant::Outline);
    copy_command_->set_size(shared::ButtonSize::Small);
    // Copies the text as it was read, not the remote_text form that the label shows. In the other
    // two states there is nothing to copy and the click is ignored.
    copy_command_->on_click([this] {
      if (const auto* loaded = std::get_if<command_line_state::Loaded>(&view_.command_line))
        mark_copied(QString::fromStdString(loaded->text), 1);
    });
    command_head->addWidget(copy_command_);
    column->addLayout(command_head);

    reading_ = new shared::ReadingRow("process-command-reading", 0.75);
    column->addWidget(reading_);
    command_ = new QLabel;
    ui::set_element_id(command_, "process-command");
    command_->setTextFormat(Qt::PlainText);
    command_->setWordWrap(true);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shared::set_mono(command_);
    shared::set_text_size(command_, "xsmall");
    command_->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
    command_scroll_ = new QScrollArea;
    command_scroll_->setWidget(command_);
    // The label takes the width of the viewport and wraps there, so it grows downwards only;
    // beyond 10 rem the area scrolls.
    command_scroll_->setWidgetResizable(true);
    command_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    command_scroll_->setMaximumHeight(s.px(10));
    shared::set_block(command_scroll_, "text-block");
    column->addWidget(command_scroll_);
    unknown_ = label_of(QString(), "small", "muted");
    ui::set_element_id(unknown_, "process-command-unknown");
    unknown_->setWordWrap(true);
    unknown_->setContentsMargins(s.px(0.75), s.px(0.75), s.px(0.75), s.px(0.75));
    column->addWidget(unknown_);
    column->addStretch(1);
    // Both calls use the widgets made above, so they come last. They also give the copy buttons
    // their first label and icon.
    render_command_line();
    render_copy_buttons();
  }

  // The order here decides the place in the grid. An unknown user or CPU share shows a dash, while
  // a missing parent or terminal shows the "none" text. The keys are literals, so the returned
  // views stay valid.
  std::vector<std::pair<std::string_view, QString>> overview() const {
    const ProcessDetails& d = view_.details;
    const ProcessEntry& e = d.entry;
    const QString none = i18n::localize("processes.details.none");
    return {
        {"processes.field.pid", QString::number(e.pid)},
        {"processes.field.parent", parent_text(d, none)},
        {"processes.field.user", e.user ? shared::remote_text(*e.user) : kDash},
        {"processes.field.state", process_state_label(e.state) + " (" + QString::fromStdString(e.state_code) + ")"},
        {"processes.field.started", QString::fromStdString(format_start_time(e.started))},
        {"processes.field.running", shared::format_duration(whole_seconds(e.elapsed))},
        {"processes.field.terminal", e.terminal ? QString::fromStdString(*e.terminal) : none},
        {"processes.field.priority", QString::number(e.priority)},
        {"processes.field.nice", QString::number(e.nice)},
        {"processes.field.cpu", e.cpu_percent ? percent_text(*e.cpu_percent) : kDash},
        {"processes.field.cpu_time", shared::format_duration(whole_seconds(e.cpu_time))},
        {"processes.field.memory", shared::format_byte_size(e.memory) + " (" + percent_text(e.memory_percent) + ")"},
        {"processes.field.virtual_memory", shared::format_byte_size(e.virtual_memory)},
        {"processes.field.threads", QString::number(e.threads)},
        {"processes.field.children", QString::number(d.children)},
        {"processes.field.descendants", QString::number(d.descendants)},
    };
  }

  // The variant holds one state at a time, so exactly one of the reading row, the text area and
  // the message is visible.
  void render_command_line() {
    const auto& state = view_.command_line;
    reading_->setVisible(std::holds_alternative<command_line_state::Reading>(state));
    const auto* loaded = std::get_if<command_line_state::Loaded>(&state);
    command_scroll_->setVisible(loaded);
    if (loaded) command_->setText(shared::remote_text(loaded->text));
    const auto* unavailable = std::get_if<command_line_state::Unavailable>(&state);
    unknown_->setVisible(unavailable);
    if (unavailable) unknown_->setText(unavailable->message);
  }

  // An empty `copied` equals neither 0 nor 1, so both buttons then show their normal label.
  void render_copy_buttons() {
    auto set = [this](shared::Button* b, int target, std::string_view key) {
      const bool copied = view_.copied == target;
      b->set_icon(copied ? "icons/check.svg" : "icons/copy.svg");
      b->set_label(i18n::localize(copied ? "processes.details.copied" : key));
    };
    set(copy_pid_, 0, "processes.details.copy_pid");
    set(copy_command_, 1, "processes.details.copy_command");
    copy_command_->setEnabled(std::holds_alternative<command_line_state::Loaded>(view_.command_line));
  }

  // Starting the timer while it runs begins its two seconds anew, so an earlier copy cannot clear
  // this mark too soon.
  void mark_copied(const QString& text, int target) {
    QApplication::clipboard()->setText(text);
    view_.copied = target;
    view_.copied_reset->start();
    render_copy_buttons();
  }

  DetailsView view_;
  // Not owned; goes null by itself when the widget is destroyed.
  QPointer<QWidget> window_;
  // These are created in build() and owned by Qt's widget tree, so they are not deleted here.
  shared::Button* copy_pid_ = nullptr;
  shared::Button* copy_command_ = nullptr;
  shared::ReadingRow* reading_ = nullptr;
  QLabel* command_ = nullptr;
  QScrollArea* command_scroll_ = nullptr;
  QLabel* unknown_ = nullptr;
};

}  // namespace

// An output that join_command_line cannot turn into a line gives the "no command" message, and an
// error carries its own text into the message. Whatever is left, NoAnswer included, reads as not
// connected.
CommandLineState command_line_outcome(const terminal::ExecOutcome& outcome) {
  if (const auto* out = std::get_if<terminal::exec_outcome::Output>(&outcome)) {
    if (auto line = join_command_line(out->text)) return command_line_state::Loaded{std::move(*line)};
    return command_line_state::Unavailable{i18n::localize("processes.details.no_command")};
  }
  if (const auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome))
    return command_line_state::Unavailable{i18n::localize("tools.read_failed", {{"error", error->text}})};
  return command_line_state::Unavailable{i18n::localize("tools.not_connected")};
}

shared::Dialog* open_process_details(ProcessDetails details, std::shared_ptr<tool_panel::TerminalPort> terminal,
                                     QWidget* dispatcher, QWidget* window) {
  // Taken now because `details` is moved into the body below.
  const std::uint32_t pid = details.entry.pid;
  std::optional<terminal::ReplyReceiver<terminal::ExecReply>> reply;
  if (terminal) reply = terminal->run(command_line_command(pid));

  auto* dialog = new shared::Dialog("process-details-dialog", QString(), window);
  auto* body = new ProcessDetailsBody(std::move(details), dispatcher);
  dialog->set_content(body);
  dialog->setMinimumWidth(shared::kit_style().px(40));
  // Closing destroys the dialog, so a caller that keeps the returned pointer must not use it after
  // that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The reply can come after the window was closed; the pointer is null by then and the outcome is
  // dropped.
  QPointer<ProcessDetailsBody> weak(body);
  if (!reply) {
    // Without a terminal or a reply no callback will follow, so the outcome is set here; otherwise
    // the window would stay at Reading.
    body->set_command_line(command_line_outcome(terminal::exec_outcome::NoAnswer{}));
  } else {
    tool_panel::read_output_for(body, std::move(reply), [weak](terminal::ExecOutcome outcome) {
      if (weak) weak->set_command_line(command_line_outcome(outcome));
    });
  }
  dialog->show();
  return dialog;
}

}  // namespace korvane::processes
