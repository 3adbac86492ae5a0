// The details view's Logs tab: the options of a pod's log, its retrieval (again every 2 s
// while live) read off the UI thread, and the search over its lines.
#include "kubernetes/details.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/executor.h"
#include "i18n/i18n.h"
#include "kubernetes/details_parts.h"
#include "kubernetes/format.h"
#include "kubernetes/log_rows.h"
#include "kubernetes/status.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/check.h"
#include "kubernetes/copy_menu.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "shared/reading_row.h"
#include "shared/select.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::kubernetes {
namespace {

using Kind = app::KubernetesCommandKind;

// Counted from the arrival of a result, not from the start of a read, so the reads of one chain do
// not overlap: if a read takes 5 s, the next one starts 7 s after it did.
constexpr std::chrono::milliseconds kLive{2000};

}  // namespace

// Creates the widgets and their handlers, mostly with empty captions and lists; render_logs_tab
// fills in texts, options and states from the fields. It has to run before render_logs_tab and
// update_log_search, which use these pointers, the model among them, without a check.
void KubernetesDetails::build_logs_page() {
  const auto& s = shared::kit_style();
  logs_page_ = new QWidget(body_);
  auto* column = new QVBoxLayout(logs_page_);
  column->setContentsMargins(0, s.px(0.5), 0, 0);
  column->setSpacing(s.px(0.5));
  // The container, then the read's options, then the search and the live preview.
  auto* container_row = new QHBoxLayout;
  container_row->setSpacing(s.px(0.5));
  auto* options = new QHBoxLayout;
  options->setSpacing(s.px(0.5));
  log_container_select_ = new shared::Select("k8s-container", {}, std::nullopt, QString(), logs_page_);
  log_container_select_->on_change([this](int index) {
    // render_logs_tab sets syncing_ while it writes the fields into the controls. Without this
    // test such a write could come back as a choice of the user's and be dispatched again.
    if (syncing_) return;
    dispatch({Kind::SelectContainer, {log_container_select_->itemText(index).toStdString()}, std::nullopt});
  });
  std::vector<QString> tails;
  for (const auto tail : kTails) tails.push_back(QString::number(tail));
  // The index given here lasts until render_logs_tab passes the options again with the position of
  // log_tail_.
  log_tail_select_ = new shared::Select("k8s-log-tail", tails, 2, QString(), logs_page_);
  log_tail_select_->on_change([this](int index) {
    if (syncing_) return;
    // The index leads back to the value because the list is filled in the order of kTails. Keep
    // the two parallel; the same holds for kSinces below.
    dispatch({Kind::SetLogTail, {}, std::int64_t(kTails[std::size_t(index)])});
  });
  log_since_select_ = new shared::Select("k8s-log-since", {}, 2, QString(), logs_page_);
  log_since_select_->on_change([this](int index) {
    if (syncing_) return;
    dispatch({Kind::SetLogSince, {std::string(kSinces[std::size_t(index)])}, std::nullopt});
  });
  log_previous_check_ = new shared::Checkbox("k8s-log-previous", QString(), logs_page_);
  log_previous_check_->on_toggle([this](bool on) {
    // The command carries a flag as a number: 1 for on, 0 for off.
    if (!syncing_) dispatch({Kind::SetPreviousLogs, {}, on ? 1 : 0});
  });
  log_live_check_ = new shared::Checkbox("k8s-log-live", QString(), logs_page_);
  log_live_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetLiveLogs, {}, on ? 1 : 0});
  });
  log_read_ = new shared::Button("k8s-read-logs", QString(), shared::ButtonVariant::Secondary, logs_page_);
  log_read_->set_size(shared::ButtonSize::Small);
  log_read_->set_icon("icons/refresh-cw.svg");
  log_read_->on_click([this] { dispatch({Kind::ReadLogs, {}, std::nullopt}); });
  // The label is a reference to the pointer, so the member itself is set. A rem above 0 fixes the
  // control's width; 0 gives it the stretch, so that it takes the rest of the row.
  const auto labeled = [&](QHBoxLayout* row, QLabel*& label, QWidget* control, double rem) {
    label = note_label(QString(), "small", logs_page_);
    label->setWordWrap(false);
    shared::set_tone(label, "");
    label->setBuddy(control);
    row->addWidget(label);
    if (rem > 0) control->setFixedWidth(s.px(rem));
    row->addWidget(control, rem > 0 ? 0 : 1);
  };
  labeled(container_row, log_container_label_, log_container_select_, 0);
  column->addLayout(container_row);
  labeled(options, log_tail_label_, log_tail_select_, 7);
  labeled(options, log_since_label_, log_since_select_, 7);
  options->addWidget(log_previous_check_);
  options->addStretch(1);
  options->addWidget(log_read_);
  column->addLayout(options);
  log_follow_check_ = new shared::Checkbox("k8s-follow", QString(), logs_page_);
  log_follow_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetLogFollow, {}, on ? 1 : 0});
  });
  auto* search_row = new QHBoxLayout;
  search_row->setSpacing(s.px(0.5));
  log_search_ = new shared::TextInput("k8s-log-search", QString(), logs_page_);
  // The needle stays in the input and is applied at once, without a dispatch. No syncing_ test is
  // needed, because render_logs_tab does not write the input's text. The render after the search
  // updates the count, the copy text and the pattern's error.
  log_search_->on_change([this](const QString&) {
    update_log_search(true);
    render_logs_tab();
  });
  log_regex_check_ = new shared::Checkbox("k8s-log-regex", QString(), logs_page_);
  log_regex_check_->on_toggle([this](bool on) {
    if (!syncing_) dispatch({Kind::SetLogRegex, {}, on ? 1 : 0});
  });
  log_count_ = note_label(QString(), "small", logs_page_);
  log_count_->setWordWrap(false);
  ui::set_element_id(log_count_, "k8s-log-count");
  log_copy_ = copy_text_menu("k8s-copy-logs", {}, this);
  search_row->addWidget(log_search_, 1);
  search_row->addWidget(log_regex_check_);
  search_row->addWidget(log_live_check_);
  search_row->addWidget(log_follow_check_);
  column->addLayout(search_row);
  // The legend and the copy on a line of their own, so that the search keeps the width its
  // placeholder needs at the window's first size.
  auto* legend_row = new QHBoxLayout;
  legend_row->setSpacing(s.px(0.5));
  // The legend of the level colours the lines are drawn in; it takes no input.
  for (const auto& [id, text, variant] : {std::tuple{"k8s-log-legend-info", "INFO", shared::BadgeVariant::Success},
                                          std::tuple{"k8s-log-legend-warn", "WARN", shared::BadgeVariant::Warning},
                                          std::tuple{"k8s-log-legend-error", "ERROR", shared::BadgeVariant::Danger}})
    legend_row->addWidget(new shared::Badge(id, QString::fromLatin1(text), variant, logs_page_));
  legend_row->addStretch(1);
  legend_row->addWidget(log_copy_);
  column->addLayout(legend_row);
  column->addWidget(log_count_);
  log_note_ = note_label(QString(), "xsmall", logs_page_);
  column->addWidget(log_note_);
  // Beside the limit note, never in its place.
  log_clipped_line_ = note_label(QString(), "xsmall", logs_page_);
  shared::set_tone(log_clipped_line_, "warning");
  ui::set_element_id(log_clipped_line_, "k8s-log-clipped");
  column->addWidget(log_clipped_line_);
  log_reading_row_ = new shared::ReadingRow("k8s-logs-reading", 0.75, logs_page_);
  column->addWidget(log_reading_row_);
  // Both error lines are built alike through the addresses of their members. Plain text makes a
  // message that contains markup appear as it was written.
  for (auto** line : {&log_error_line_, &log_regex_error_}) {
    *line = new QLabel(logs_page_);
    (*line)->setTextFormat(Qt::PlainText);
    (*line)->setWordWrap(true);
    shared::set_tone(*line, "danger");
    shared::set_text_size(*line, "small");
    column->addWidget(*line);
  }
  ui::set_element_id(log_error_line_, "k8s-logs-error");
  ui::set_element_id(log_regex_error_, "k8s-regex-error");
  log_empty_ = note_label(QString(), "small", logs_page_);
  ui::set_element_id(log_empty_, "k8s-logs-empty");
  column->addWidget(log_empty_);
  log_list_ = new shared::ListView("k8s-log-lines", logs_page_);
  // Lets the view measure one row and use its height for the rest, which matters for long logs. It
  // holds because the rows share one font and do not wrap.
  log_list_->setUniformItemSizes(true);
  log_list_->setWordWrap(false);
  log_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont mono(s.mono_family);
  mono.setPixelSize(s.px(0.8));
  log_list_->setFont(mono);
  log_model_ = new LogLinesModel(log_list_);
  log_list_->setModel(log_model_);
  log_list_->setItemDelegate(new LogLineDelegate(log_list_));
  log_list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(log_list_, &QWidget::customContextMenuRequested, log_list_, [this](const QPoint& at) {
    const QModelIndex index = log_list_->indexAt(at);
    auto* menu = new shared::Menu("context-menu-k8s-log-lines", log_list_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (index.isValid() && static_cast<std::size_t>(index.row()) < log_matches_.lines.size()) {
      // The raw line, whole: not the cut display text.
      const std::string raw(log_all_lines_[log_matches_.lines[std::size_t(index.row())]]);
      copy_text_context_menu(*menu, raw, this);
    }
    // A click below the last row leaves the menu without actions. It is not opened then, so it
    // would not be closed and deleted by WA_DeleteOnClose either; it has to be deleted here.
    if (menu->actions().isEmpty()) return menu->deleteLater();
    menu->popup(log_list_->viewport()->mapToGlobal(at));
  });
  column->addWidget(log_list_, 1);
}

// Results carry the number their read started with, so raising it outdates the reads still under
// way: one begun as 4 is ignored once the number is 5. The timer object that spaces the live reads
// is restarted along with it.
void KubernetesDetails::next_log_request() {
  ++log_request_;
  logs_.restart();
}

// Drops what belongs to the log shown so far, while the options and the live flag stay. The number
// is raised first, so a late result cannot fill the cleared fields again. On the Logs tab
// start_log_retrieval raises it once more, which does no harm, as only the newest number counts.
// On another tab no read starts, and this method does not render.
void KubernetesDetails::reset_logs() {
  next_log_request();
  log_reading_ = false;
  log_buffer_.reset();
  log_all_lines_.clear();
  log_shown_lines_.clear();
  log_clipped_ = false;
  log_error_.reset();
  // Comes after the line lists are cleared, so that log_matches_ keeps no index into lines that
  // are gone.
  update_log_search(true);
  if (active_tab_ == DetailsTab::Logs) start_log_retrieval();
}

// Starts a chain of steps: the query is sent from the UI thread, its output is decoded on the
// executor, and the text is posted back to apply_logs_result, whose return value decides whether
// another read is timed. Without a command it returns before touching the request number, so a
// read under way goes on.
void KubernetesDetails::start_log_retrieval() {
  const auto command = logs_command(context_, resource_, {log_container_, log_since_, log_tail_, log_previous_}, false);
  if (!command) return;
  next_log_request();
  const std::uint64_t request = log_request_;
  log_reading_ = true;
  log_error_.reset();
  // Built once for the whole chain: the live repeats send this same script. A changed container,
  // tail or since therefore needs a new call of this method.
  const std::string script = wrap_kubectl_script(*command);
  QPointer<KubernetesDetails> held(this);
  // One retrieval, then every 2 s after its result while the preview stays live.
  auto read = std::make_shared<std::function<void()>>();
  *read = [held, script, request, weak = std::weak_ptr<std::function<void()>>(read)] {
    KubernetesDetails* const self = held.data();
    // Tested before each query, so a chain ends without another call to the cluster once the view
    // is gone or a newer request exists.
    if (!self || self->log_request_ != request) return;
    run_kubectl_query(self->send_, ui::post_to_ui, script, [held, request, weak](QueryRun run) {
      // Decoding a large log would hold up the interface, so it runs on the executor. The view's
      // pointer is merely passed along there and is looked into again on the UI thread.
      base::Executor::shared().post([held, request, weak, run = std::move(run)] {
        // Starts as an error with no text; each of the four branches below replaces it.
        std::expected<std::string, std::string> text = std::unexpected(std::string());
        if (!run)
          text = std::unexpected(run.error());
        else if (run->cut)
          text = std::unexpected(incomplete_text());
        else if (auto decoded = decode_query_output(run->text))
          text = std::move(*decoded);
        else
          text = std::unexpected(query_result_text(decoded.error()));
        ui::post_to_ui([held, request, weak, text = std::move(text)]() mutable {
          KubernetesDetails* const view = held.data();
          // Ends the chain for a result that is outdated or failed, and also for a good one when
          // the preview is not to go on.
          if (!view || !view->apply_logs_result(std::move(text), request)) return;
          view->logs_.after(kLive, [weak] {
            // The lock fails once another chain has taken the slot. When it succeeds, it also
            // keeps the function alive for the length of the call.
            if (auto again = weak.lock()) (*again)();
          });
        });
      });
    });
  };
  // One task per slot: the view holds the chain, replacing it drops the one before.
  log_task_ = read;
  (*read)();
  // Shows the loader and takes away the old error now, without waiting for the result.
  render();
}

// Returns whether to read again, not whether the read succeeded: a good result with the live
// preview off gives false.
bool KubernetesDetails::apply_logs_result(std::expected<std::string, std::string> result, std::uint64_t request) {
  // Has to come before any field is written. log_reading_ may by now belong to a newer read, and
  // an old result must not end its loader.
  if (request != log_request_) return false;
  const bool was_reading = log_reading_;
  log_reading_ = false;
  if (!result) {
    // A failure also turns the live preview off, so it is not repeated every 2 s. The buffer and
    // lines of the last good read stay on display beside the error.
    log_error_ = std::move(result.error());
    log_live_ = false;
    render();
    return false;
  }
  const LogWindow window = log_window(*result);
  const bool clipped_before = log_clipped_;
  log_clipped_ = window.clipped;
  // A live read often brings the text already shown. Then the lines, the matches and the scroll
  // position are left as they are.
  if (!log_buffer_ || *log_buffer_ != window.text) {
    // Each step works on the result of the one before: buffer, lines, shown lines, search. Keep
    // this order.
    log_buffer_ = std::make_shared<const std::string>(window.text);
    log_all_lines_ = log_lines_of(*log_buffer_);
    log_shown_lines_ = shown_log_lines(log_all_lines_);
    update_log_search(false);
    render();
  } else if (was_reading || clipped_before != log_clipped_) {
    // The text is the same, but the loader has to stop or the clipped line has to change. A live
    // repeat does not set log_reading_, so an unchanged log normally causes no render.
    render();
  }
  // Leaving the Logs tab ends the chain here, at the next result, even if log_live_ stays on.
  return log_live_ && active_tab_ == DetailsTab::Logs && !log_previous_;
}

// Applies the needle to the current lines and brings log_matches_ and the model in step. Pass true
// for reset_scroll when the search or the log itself changed, and false for fresh text of the same
// log, so that the reader keeps their place.
void KubernetesDetails::update_log_search(bool reset_scroll) {
  const std::string needle = log_search_ ? log_search_->text().toStdString() : std::string();
  auto found = search_log_lines(log_all_lines_, log_shown_lines_, needle, log_regex_);
  if (!found) {
    // A pattern that cannot be used empties the matches and the rows but not log_all_lines_, so
    // correcting it brings the rows back without another read.
    log_search_error_ = std::move(found.error());
    log_matches_ = {};
    log_model_->set_lines({});
    return;
  }
  log_search_error_.reset();
  // Equal text and an equal number of lines mean the same rows, so the model and the scroll
  // position are spared. The new matches are stored all the same, since their indices can differ:
  // when two lines drop off the top, matches at 10 and 20 move to 8 and 18, and the context menu
  // looks lines up by them.
  if (found->filtered_text == log_matches_.filtered_text && found->lines.size() == log_matches_.lines.size()) {
    log_matches_ = std::move(*found);
    return;
  }
  log_matches_ = std::move(*found);
  std::vector<LogLine> rows;
  rows.reserve(log_matches_.lines.size());
  for (const std::size_t i : log_matches_.lines) rows.push_back(log_line_of(log_all_lines_[i]));
  log_model_->set_lines(std::move(rows));
  // Following the live preview wins over reset_scroll. When neither applies, the position is not
  // touched.
  if (log_live_ && log_follow_)
    log_list_->scrollToBottom();
  else if (reset_scroll)
    log_list_->scrollToTop();
}

// Writes the fields into the existing widgets and may run any number of times. syncing_ is on from
// the first line to the last, so an early return added in between would leave the handlers mute.
void KubernetesDetails::render_logs_tab() {
  syncing_ = true;
  std::vector<QString> containers;
  std::optional<int> chosen;
  if (resource_json_)
    for (const auto& name : container_names(*resource_json_)) {
      if (name == log_container_) chosen = static_cast<int>(containers.size());
      containers.push_back(QString::fromUtf8(name));
    }
  log_container_select_->set_options(containers, chosen);
  log_container_select_->setAccessibleName(i18n::localize("k8s.container"));
  log_container_select_->setEnabled(!containers.empty());
  log_container_label_->setText(i18n::localize("k8s.container"));
  std::vector<QString> tails;
  for (const auto tail : kTails) tails.push_back(QString::number(tail));
  // The position in kTails is the index in the list. A value that is not found would give the
  // index after the last option, so log_tail_ has to be one of kTails, and log_since_ one of
  // kSinces.
  log_tail_select_->set_options(tails, static_cast<int>(std::ranges::find(kTails, log_tail_) - kTails.begin()));
  log_tail_select_->setAccessibleName(i18n::localize("k8s.tail"));
  log_tail_label_->setText(i18n::localize("k8s.tail"));
  std::vector<QString> sinces;
  for (const auto since : kSinces) sinces.push_back(QString::fromUtf8(since));
  log_since_select_->set_options(sinces, static_cast<int>(std::ranges::find(kSinces, log_since_) - kSinces.begin()));
  log_since_select_->setAccessibleName(i18n::localize("k8s.since"));
  log_since_label_->setText(i18n::localize("k8s.since"));
  log_previous_check_->set_label(i18n::localize("k8s.previous"));
  log_previous_check_->setChecked(log_previous_);
  log_live_check_->set_label(i18n::localize("k8s.live"));
  log_live_check_->setChecked(log_live_);
  // When on, it can always be turned off; when off, it waits for a container and the loaded
  // pod.
  log_live_check_->setEnabled(log_live_ || (!log_previous_ && !loading_ && !log_container_.empty()));
  log_follow_check_->set_label(i18n::localize("k8s.follow"));
  log_follow_check_->setChecked(log_follow_);
  log_read_->set_label(i18n::localize("k8s.read_logs"));
  // While a read is in flight its loader turns and it takes no click; at rest it waits for
  // a container.
  log_read_->set_loading(log_reading_);
  if (!log_reading_) log_read_->setEnabled(!log_container_.empty() && !loading_);
  log_search_->setPlaceholderText(i18n::localize("k8s.log_search"));
  log_search_->setAccessibleName(i18n::localize("k8s.log_search"));
  log_regex_check_->set_label(i18n::localize("k8s.regex"));
  log_regex_check_->setChecked(log_regex_);
  // The matches are counted against the raw lines, not against log_shown_lines_.
  const std::string count = std::to_string(log_matches_.lines.size());
  const std::string total = std::to_string(log_all_lines_.size());
  log_count_->setText(i18n::localize("k8s.log_count", {{"count", count}, {"total", total}}));
  log_copy_->set_caption(i18n::localize("k8s.copy_logs"));
  // Copies the lines the search left over, not the whole log.
  log_copy_->set_text(log_matches_.filtered_text);
  log_copy_->setEnabled(!log_matches_.lines.empty());
  log_note_->setText(i18n::localize("k8s.log_limit"));
  log_clipped_line_->setVisible(log_clipped_);
  log_clipped_line_->setText(i18n::localize("k8s.log_clipped"));
  log_reading_row_->setVisible(log_reading_);
  log_error_line_->setVisible(log_error_.has_value());
  if (log_error_) log_error_line_->setText(QString::fromUtf8(*log_error_));
  log_regex_error_->setVisible(log_search_error_.has_value());
  if (log_search_error_) log_regex_error_->setText(QString::fromUtf8(*log_search_error_));
  // Nothing to say while a read runs or beside an error.
  const bool empty = log_buffer_ && !log_reading_ && !log_error_ && log_matches_.lines.empty() && !log_search_error_;
  // With the pod's JSON loaded but no container chosen, the hint appears whatever state the read
  // is in. The text goes by the first case that holds: no container, then a log without lines,
  // then a search without matches.
  log_empty_->setVisible(empty || (log_container_.empty() && resource_json_));
  log_empty_->setText(i18n::localize(log_container_.empty()   ? "k8s.choose_pod"
                                     : log_all_lines_.empty() ? "k8s.no_logs"
                                                              : "k8s.no_log_matches"));
  syncing_ = false;
}

}  // namespace korvane::kubernetes
