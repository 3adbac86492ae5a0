#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/actions/action.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "terminal/qt/terminal_look.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/local_file_url.h"
#include "shared/menu.h"
#include "shared/rendering.h"
#include "terminal/input.h"
#include "terminal/links.h"
#include "terminal/qt/backing_store_settle.h"
#include "terminal/qt/connection_question.h"
#include "terminal/qt/find_bar.h"
#include "terminal/qt/scroll_handle.h"
#include "terminal/remote_menu.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"
#include "vt/modes.h"

namespace korvane::terminal {
namespace {

using app::ActionId;

ui::ActionValue action(ActionId id) {
  return ui::ActionValue(app::make_action(id));
}

std::string to_utf8(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), std::size_t(b.size()));
}

std::optional<std::string> key_name(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Space: return "space";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    default: break;
  }
  if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12) return "f" + std::to_string(e->key() - Qt::Key_F1 + 1);
  if (e->key() >= 0x20 && e->key() < 0x7f) {
    char c = char(e->key());
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return std::string(1, c);
  }
  return std::nullopt;
}

MouseButton button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::RightButton: return MouseButton::Right;
    default: return MouseButton::None;  // back and forward are nobody's
  }
}

bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

}  // namespace

int terminal_tab_status(const Lifecycle& lifecycle) {
  switch (lifecycle.state) {
    case LifecycleState::Starting: return 1;
    case LifecycleState::Running: return 2;
    default: return 0;
  }
}

TerminalView::TerminalView(std::shared_ptr<TransportFactory> factory, TerminalViewOptions options,
                           settings::AppContext* context, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), context_(context) {
  ui::set_element_id(this, options_.element_id);
  ui::set_key_context(this, "Terminal");
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  setCursor(Qt::IBeamCursor);
  setMouseTracking(true);

  engine_ =
      std::make_unique<TerminalEngine>(std::move(factory), context_ ? engine_options(*context_) : EngineOptions{});
  engine_->set_reconnect_offer(options_.offer_reconnect);
  engine_->on_redraw = [this] { refresh(); };
  engine_->on_ui_event = [this](const TerminalUiEvent& e) {
    if (auto* choose = std::get_if<engine_event::ZmodemChoose>(&e)) zmodem_upload_waits_ = !choose->download;
    emit_event(e);
    if (auto* choose = std::get_if<engine_event::ZmodemChoose>(&e); choose && choose_zmodem)
      choose_zmodem(choose->download);
    if (auto* prompt = std::get_if<engine_event::Prompt>(&e); prompt && ask_prompt) ask_prompt(*prompt);
    if (on_changed) on_changed();
  };
  pump_ = std::make_unique<EnginePump>(*engine_, context_, this);

  scrollbar_ = new shared::Scrollbar("terminal-scrollbar", this);

  find_debounce_.setSingleShot(true);
  find_debounce_.setInterval(80);
  connect(&find_debounce_, &QTimer::timeout, this, [this] { run_find_query(); });
  blink_timer_.setInterval(500);
  connect(&blink_timer_, &QTimer::timeout, this, [this] { blink(); });
  auto_scroll_.setInterval(50);
  connect(&auto_scroll_, &QTimer::timeout, this, [this] {
    if (!auto_scroll_step_ || !selecting_) return end_mouse_drag();
    const auto& [at, lines] = *auto_scroll_step_;
    int row = lines > 0 ? 0 : int(std::max<std::uint32_t>(content_.rows, 1) - 1);
    engine_->drag_selection(lines, at.point.column, row, at.side);
  });
  paced_timer_.setSingleShot(true);
  connect(&paced_timer_, &QTimer::timeout, this, [this] {
    if (paced_.empty()) return;
    if (engine_->lifecycle().state != LifecycleState::Running) {
      paced_.clear();
      return;
    }
    engine_->write_input(paced_.front().bytes);
    paced_.pop_front();
    if (!paced_.empty()) paced_timer_.start(int(paced_.front().delay_ms));
  });

  open_link = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  confirm_link = [this](const std::string& url, std::function<void()> open) {
    auto* dialog = new shared::Dialog("terminal-link-confirm", i18n::localize("terminal.link.confirm_title"), this);
    dialog->set_description(i18n::localize("terminal.link.confirm", {{"url", url}}));
    dialog->set_footer(shared::build_dialog_footer("terminal-link-open", i18n::localize("terminal.link.open")));
    dialog->on_confirm([open] {
      open();
      return true;
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  };
  ask_prompt = [this](const engine_event::Prompt& question) {
    QPointer<TerminalView> self(this);
    const std::uint64_t id = question.id, generation = engine_->generation();
    prompt_dialog_ = open_connection_question(
        question.prompt,
        [self, id, generation](QuestionAnswer answer) {
          // An answer for a session that was restarted meanwhile has nobody waiting for it.
          if (self && self->engine_->generation() == generation) self->answer_transport_prompt(id, std::move(answer));
        },
        window());
  };
  choose_zmodem = [this](bool download) {
    auto* chooser = new QFileDialog(this);
    chooser->setObjectName("terminal-zmodem-chooser");
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(download ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (download) chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setLabelText(QFileDialog::Accept, i18n::localize(download ? "workspace.zmodem.choose_folder"
                                                                       : "workspace.zmodem.choose_files"));
    QPointer<TerminalView> self(this);
    auto answered = std::make_shared<bool>(false);
    connect(chooser, &QFileDialog::filesSelected, this, [self, download, answered](const QStringList& picked) {
      if (!self || picked.isEmpty()) return;
      *answered = true;
      if (download) return self->forward_zmodem_answer({zmodem::control::Download{to_utf8(picked.front())}});
      std::vector<std::filesystem::path> files;
      for (const QString& f : picked) files.emplace_back(to_utf8(f));
      self->forward_zmodem_answer({zmodem::control::Upload{std::move(files)}});
    });
    connect(chooser, &QDialog::finished, this, [self, answered](int) {
      if (self && !*answered) self->forward_zmodem_answer({zmodem::control::Dismissed{}});
    });
    zmodem_chooser_ = chooser;
    chooser->open();
  };

  register_actions();
  if (context_) {
    subscriptions_.push_back(context_->active_terminal_font.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->active_terminal_theme.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->active_terminal_background.observe([this](const auto&) { apply_appearance(); }));
    subscriptions_.push_back(context_->terminal_interaction.observe([this](const auto&) {
      cursor_shown_ = true;
      update();
    }));
    subscriptions_.push_back(context_->active_language.observe([this](const auto&) {
      if (find_bar_) find_bar_->retranslate();
    }));
  }
  apply_appearance();
}

TerminalView::~TerminalView() {
  // A question left open belongs to the session that goes with the view.
  delete prompt_dialog_.data();
  if (context_) {
    context_->active_terminal_font.unobserve(subscriptions_[0]);
    context_->active_terminal_theme.unobserve(subscriptions_[1]);
    context_->active_terminal_background.unobserve(subscriptions_[2]);
    context_->terminal_interaction.unobserve(subscriptions_[3]);
    context_->active_language.unobserve(subscriptions_[4]);
  }
  engine_->on_redraw = nullptr;
  engine_->on_ui_event = nullptr;
  pump_.reset();
  engine_->begin_closing();
}

void TerminalView::register_actions() {
  auto on = [this](ActionId id, std::function<void()> fn, std::function<bool()> takes = {}) {
    ui::ActionGuard guard;
    if (takes) guard = [takes = std::move(takes)](const ui::ActionValue&) { return takes(); };
    ui::on_action(
        this, app::full_name(id), [fn = std::move(fn)](const ui::ActionValue&) { fn(); }, std::move(guard));
  };
  // A find step with the find bar closed, and a page key while a full-screen program
  // holds the alternate screen, belong to the program.
  auto finding = [this] { return find_bar_ != nullptr; };
  auto scrolls = [this] { return engine_->shows_main_screen(); };
  on(ActionId::SendTab, [this] { send_terminal_input(InputBytes{"\t"}); });
  on(ActionId::SendBackTab, [this] { send_terminal_input(InputBytes{"\x1b[Z"}); });
  on(ActionId::CopyIfSelected, [this] {
    if (!copy_selection()) send_terminal_input(Keystroke{"insert", std::nullopt, Modifiers{.control = true}});
  });
  on(ActionId::CopyTerminal, [this] { copy_selection(); });
  on(ActionId::PasteTerminal, [this] { paste_clipboard(); });
  on(ActionId::SelectAllTerminal, [this] { select_all(); });
  on(ActionId::FindInTerminal, [this] { open_find_bar(); });
  on(
      ActionId::FindNextInTerminal, [this] { step_find_match(true); }, finding);
  on(
      ActionId::FindPreviousInTerminal, [this] { step_find_match(false); }, finding);
  on(ActionId::DismissTerminalFind, [this] { close_find_bar(); });
  on(ActionId::ClearTerminal, [this] { engine_->clear_terminal(); });
  on(
      ActionId::ScrollTerminalPageUp, [this] { scroll_terminal_page(true); }, scrolls);
  on(
      ActionId::ScrollTerminalPageDown, [this] { scroll_terminal_page(false); }, scrolls);
}

void TerminalView::apply_appearance() {
  TerminalLook look = terminal_look(context_);
  GridColors& colors = look.colors;
  if (context_) {
    colors.warning = shared::kit_color(context_->kit, "warning", colors.warning);
    colors.warning_foreground = shared::kit_color(context_->kit, "warning.foreground", colors.warning_foreground);
    if (const auto& bg = context_->active_terminal_background.get()) colors.background_image = bg->image.has_value();
  }
  painter_.set_metrics(measure_terminal_font(look.font, look.mono, devicePixelRatioF()), devicePixelRatioF());
  painter_.set_colors(colors);
  painted_keys_.clear();
  update_geometry();
  update();
}

QPointF TerminalView::grid_origin() const {
  const double pad = 8;
  return QPointF(pad, pad);
}

void TerminalView::update_geometry() {
  const auto& m = painter_.metrics();
  const QPointF origin = grid_origin();
  const int bar = scrollbar_->sizeHint().width();
  scrollbar_->setGeometry(width() - bar, 0, bar, height());
  const double w = std::max(0.0, width() - origin.x() * 2 - bar);
  const double h = std::max(0.0, height() - origin.y() * 2);
  TerminalSize size;
  size.columns = std::max<std::uint64_t>(2, std::uint64_t(std::floor(w / m.cell_width)));
  size.rows = std::max<std::uint64_t>(1, std::uint64_t(std::floor(h / m.line_height)));
  size.cell_width = std::uint16_t(std::clamp<long>(std::lround(m.cell_width), 1, 65535));
  size.cell_height = std::uint16_t(std::clamp<long>(std::lround(m.line_height), 1, 65535));
  if (find_bar_) find_bar_->move(width() - bar - find_bar_->width() - 16, int(origin.y()));
  if (size == size_) return;
  size_ = size;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  engine_->resize_terminal(size);
}

void TerminalView::resizeEvent(QResizeEvent*) {
  update_geometry();
}

// A tab in the background keeps no picture of its rows (some megabytes for a large window):
// they are drawn again when it shows.
void TerminalView::hideEvent(QHideEvent*) {
  painter_.drop_cache();
  std::fill(painted_keys_.begin(), painted_keys_.end(), 0);
}

void TerminalView::refresh() {
  content_ = engine_->visible_content(std::move(content_));
  update_blink_timer(content_.cursor_blinking);
  const QPointF origin = grid_origin();
  const auto& m = painter_.metrics();
  if (painted_keys_.size() != content_.rows) {
    painted_keys_.assign(content_.rows, 0);
    update();
  } else {
    // Only the rows that show something new, and the cursor's old and new rows.
    QRegion changed;
    for (std::uint32_t r = 0; r < content_.rows; ++r) {
      std::uint64_t key = painter_.row_key(content_, r, hovered_link_);
      bool cursor_moved =
          (painted_cursor_row_ == r || content_.cursor_row == r) && painted_cursor_row_ != content_.cursor_row;
      if (key != painted_keys_[r] || cursor_moved || content_.cursor_row == r)
        changed +=
            QRect(0, int(std::floor(origin.y() + r * m.line_height)), width(), int(std::ceil(m.line_height)) + 1);
    }
    // The echo of a key is painted now, not on the loop's next round: what else waits there
    // (timers, the window system's events) would hold it up. Output of its own is left to the loop,
    // which takes a burst in one frame.
    if (pump_->hurried()) {
      repaint(changed);
      // Once this frame is out: the next key's echo then paints without a wait on the server.
      QMetaObject::invokeMethod(
          this, [this, changed] { settle_backing_store(*this, changed); }, Qt::QueuedConnection);
    } else {
      update(changed);
    }
  }
  update_scrollbar();
  if (find_bar_) update_find_status();
  // The tab's header shows the lifecycle, the title and the latency.
  if (engine_->lifecycle() != last_lifecycle_ || engine_->title() != last_title_ ||
      engine_->latency() != last_latency_) {
    if (engine_->lifecycle().state != last_lifecycle_.state) session_end_answered_ = false;
    last_lifecycle_ = engine_->lifecycle();
    last_title_ = engine_->title();
    last_latency_ = engine_->latency();
    if (on_changed) on_changed();
  }
}

void TerminalView::update_scrollbar() {
  const auto& m = painter_.metrics();
  *viewport_ = QRectF(grid_origin(), QSizeF(content_.columns * m.cell_width, content_.rows * m.line_height));
  TerminalEngine* engine = engine_.get();
  scrollbar_->set_handle(std::make_shared<TerminalScrollHandle>([engine](int line) { engine->scroll_to_line(line); },
                                                                viewport_, content_.history_size,
                                                                content_.display_offset, m.line_height));
}

void TerminalView::paintEvent(QPaintEvent* event) {
  if (content_.columns == 0) content_ = engine_->visible_content();
  QPainter p(this);
  const auto& colors = painter_.colors();
  const QColor background((colors.theme.background >> 16) & 0xff, (colors.theme.background >> 8) & 0xff,
                          colors.theme.background & 0xff);
  p.fillRect(event->rect(), background);
  if (colors.background_image && context_) {
    if (const auto& bg = context_->active_terminal_background.get(); bg && bg->image) {
      QImage picture(QString::fromStdString(*bg->image));
      if (!picture.isNull()) {
        QSize scaled = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, picture);
        QColor veil = background;
        veil.setAlphaF(std::clamp(1.0f - bg->opacity, 0.0f, 1.0f));
        p.fillRect(rect(), veil);
      }
    }
  }
  const QPointF origin = grid_origin();
  const auto& m = painter_.metrics();
  if (painted_keys_.size() != content_.rows) painted_keys_.assign(content_.rows, 0);
  for (std::uint32_t r = 0; r < content_.rows; ++r) {
    QRectF row_rect(origin.x(), origin.y() + r * m.line_height, content_.columns * m.cell_width, m.line_height);
    if (!event->rect().intersects(row_rect.toAlignedRect())) continue;
    const QImage& image = painter_.cached_row(content_, r, hovered_link_);
    p.drawImage(row_rect.topLeft(), image);
    painted_keys_[r] = painter_.row_key(content_, r, hovered_link_);
  }
  if (composition_.isEmpty())
    painter_.paint_cursor(p, origin, content_, {cursor_shown_, focused_});
  else
    painter_.paint_composition(p, origin, content_, composition_, composition_range_);
  painted_cursor_row_ = content_.cursor_row;
}

// Runs only while the cursor blinks in the focused view: a window left alone wakes for nothing.
void TerminalView::update_blink_timer(bool blinking) {
  const bool on = focused_ && blinking && !shared::software_rendering();
  if (on == blink_timer_.isActive()) return;
  if (on) return blink_timer_.start();
  blink_timer_.stop();
  if (focused_ && !cursor_shown_) {
    cursor_shown_ = true;
    update_cursor_row();
  }
}

void TerminalView::blink() {
  const bool blinks = engine_->cursor_style().blinking;
  const bool software = shared::software_rendering();
  if (focused_ && blinks && !software) {
    cursor_shown_ = !cursor_shown_;
  } else if (focused_ && !cursor_shown_) {
    cursor_shown_ = true;
  } else {
    return;
  }
  update_cursor_row();
}

// --- input ---

bool TerminalView::send_terminal_input(const TerminalInput& input) {
  if (!write_terminal_input(input)) return false;
  emit_event(view_event::Input{input, engine_->generation()});
  return true;
}

bool TerminalView::write_terminal_input(const TerminalInput& input) {
  if (engine_->lifecycle().state != LifecycleState::Running) return false;
  if (auto* bytes = std::get_if<InputBytes>(&input)) {
    write_bytes(bytes->bytes);
  } else if (auto* text = std::get_if<InputText>(&input)) {
    if (options_.line_delay_ms || options_.char_delay_ms)
      start_paced_input(normalize_pasted_text(text->text, options_.line_delay_ms, options_.char_delay_ms));
    else
      paste_text(text->text);
  } else {
    const auto& key = std::get<Keystroke>(input);
    if (key.modifiers.platform) return false;
    std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
    auto encoded = encode_keystroke(key, modes, options_.backspace_sends_ctrl_h);
    if (!encoded) return false;
    write_bytes(*encoded);
  }
  after_input();
  return true;
}

bool TerminalView::write_bytes(std::string_view bytes) {
  paced_.clear();
  paced_timer_.stop();
  if (!bytes.empty()) {
    engine_->write_input(bytes);
    pump_->hurry();
  }
  return true;
}

void TerminalView::paste_text(const std::string& text) {
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  const bool bracketed = (modes & vt::mode::kBracketedPaste) != 0;
  if (bracketed) return engine_->paste_text(text);
  // A full-screen program that did not ask for bracketed paste never gets ESC from a paste.
  std::string body = text;
  if (modes & vt::mode::kAltScreen) std::erase(body, '\x1b');
  engine_->write_input(encode_paste(body, false));
}

void TerminalView::after_input() {
  // The key itself changes only a cursor its blink had hidden, or a hovered link's underline:
  // the echo brings its own frame, and one painted ahead of it would hold it up.
  const bool hovered = hovered_link_.has_value();
  hovered_link_.reset();
  end_mouse_drag();
  selecting_ = false;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  const bool was_hidden = !cursor_shown_;
  cursor_shown_ = true;
  if (blink_timer_.isActive()) blink_timer_.start();  // a new phase
  if (hovered)
    update();
  else if (was_hidden)
    update_cursor_row();
}

void TerminalView::update_cursor_row() {
  if (!content_.cursor_row) return;
  const auto& m = painter_.metrics();
  update(QRect(0, int(grid_origin().y() + *content_.cursor_row * m.line_height), width(), int(m.line_height) + 1));
}

void TerminalView::start_paced_input(std::vector<PastedChunk> chunks) {
  paced_.assign(chunks.begin(), chunks.end());
  paced_timer_.stop();
  if (!paced_.empty()) paced_timer_.start(int(paced_.front().delay_ms));
}

std::expected<void, QString> TerminalView::send_text_to_terminal(std::string_view text, bool run, bool clear_line) {
  const bool pacing = options_.line_delay_ms || options_.char_delay_ms;
  if (pacing && (run || text.find('\n') == std::string_view::npos)) {
    if (auto ok = engine_->check_command_target(); !ok) return std::unexpected(QString::fromStdString(ok.error()));
    std::vector<PastedChunk> chunks;
    if (clear_line) chunks.push_back({0, "\x05\x15"});
    std::string body(text);
    if (run) body += "\n";
    for (auto& c : normalize_pasted_text(body, options_.line_delay_ms, options_.char_delay_ms)) chunks.push_back(c);
    start_paced_input(std::move(chunks));
  } else if (auto ok = engine_->send_command_text(text, run, clear_line); !ok) {
    return std::unexpected(QString::fromStdString(ok.error()));
  }
  end_mouse_drag();
  selecting_ = false;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  cursor_shown_ = true;
  update();
  return {};
}

bool TerminalView::copy_selection() {
  auto text = engine_->selected_text();
  if (!text || text->empty()) return false;
  QApplication::clipboard()->setText(QString::fromStdString(*text));
  return true;
}

void TerminalView::paste_clipboard() {
  if (engine_->lifecycle().state != LifecycleState::Running) return;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return;
  if (data->hasText() && !data->text().isEmpty()) {
    send_terminal_input(InputText{to_utf8(data->text())});
  } else if (data->hasImage()) {
    send_terminal_input(Keystroke{"v", std::nullopt, Modifiers{.control = true}});
  }
}

void TerminalView::handle_dropped_paths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (zmodem_upload_waits_) {
    if (options_.dropped_files_to_owner) return emit_event(view_event::FilesDropped{paths});
    upload_dropped_files(paths);
    return;
  }
  setFocus();
  std::string text;
  for (const auto& path : paths) text += quote_dropped_path(path);
  send_terminal_input(InputText{text});
}

bool TerminalView::scroll_terminal_page(bool up) {
  if (!engine_->shows_main_screen()) return false;
  hovered_link_.reset();
  engine_->scroll_page(up);
  return true;
}

void TerminalView::select_all() {
  end_mouse_drag();
  selecting_ = false;
  engine_->select_all();
  selection_made();
}

void TerminalView::send_break() {
  if (engine_->lifecycle().state == LifecycleState::Running) engine_->command_handle()->send(command::Break{});
}

void TerminalView::answer_transport_prompt(std::uint64_t id, QuestionAnswer answer) {
  (void)engine_->command_handle()->send(command::PromptAnswer{id, std::move(answer)});
}

// --- ZMODEM ---

std::expected<void, QString> TerminalView::start_zmodem_upload(std::vector<std::filesystem::path> files) {
  if (auto started = engine_->start_zmodem_upload(std::move(files)); !started)
    return std::unexpected(QString::fromStdString(started.error()));
  after_input();
  return {};
}

void TerminalView::forward_zmodem_answer(zmodem::control::Chosen chosen) {
  zmodem_upload_waits_ = false;
  // Answered another way (a drop): the chooser goes without a second answer.
  if (QWidget* chooser = zmodem_chooser_) {
    zmodem_chooser_.clear();
    chooser->disconnect(this);
    chooser->close();
  }
  engine_->answer_zmodem_choice(std::move(chosen));
  update();
}

std::expected<void, QString> TerminalView::upload_zmodem_files(std::vector<std::filesystem::path> files) {
  if (!zmodem_upload_waits_) return start_zmodem_upload(std::move(files));
  forward_zmodem_answer({zmodem::control::Upload{std::move(files)}});
  return {};
}

bool TerminalView::upload_dropped_files(const std::vector<std::string>& paths) {
  if (!zmodem_upload_waits_) return false;
  // Only files go by ZMODEM; a folder among them is left out.
  std::vector<std::filesystem::path> files;
  for (const auto& path : paths) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) files.emplace_back(path);
  }
  if (files.empty()) return false;
  forward_zmodem_answer({zmodem::control::Upload{std::move(files)}});
  return true;
}

// --- keys and the input method ---

bool TerminalView::event(QEvent* e) {
  // Tab and Backtab belong to the program, not to the focus chain.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(e);
}

void TerminalView::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const LifecycleState state = engine_->lifecycle().state;
  if ((state == LifecycleState::Exited || state == LifecycleState::Failed) && !e->isAutoRepeat() &&
      (mods & ~Qt::KeypadModifier) == Qt::NoModifier && !session_end_answered_ &&
      (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
    const auto& act = e->key() == Qt::Key_Space ? options_.close_action : options_.reconnect_action;
    if (act) {
      session_end_answered_ = true;
      ui::dispatch_action(this, *act);
      return;
    }
  }
  auto name = key_name(e);
  if (!name) return QWidget::keyPressEvent(e);
  Keystroke key;
  key.key = *name;
  if (printable(e->text())) key.typed = to_utf8(e->text());
  key.modifiers.control = mods & Qt::ControlModifier;
  key.modifiers.alt = mods & Qt::AltModifier;
  key.modifiers.shift = mods & Qt::ShiftModifier || e->key() == Qt::Key_Backtab;
  key.modifiers.platform = mods & Qt::MetaModifier;
  if (send_terminal_input(key)) return;
  // Printable text without Control or Alt: the committed text of the keyboard.
  if (!key.modifiers.control && !key.modifiers.alt && !key.modifiers.platform && key.typed) {
    send_terminal_input(InputBytes{*key.typed});
    return;
  }
  QWidget::keyPressEvent(e);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) {
    composition_.clear();
    send_terminal_input(InputBytes{to_utf8(e->commitString())});
  }
  composition_ = e->preeditString();
  composition_range_ = {0, 0};
  for (const auto& attr : e->attributes())
    if (attr.type == QInputMethodEvent::TextFormat && attr.length > 0)
      composition_range_ = {attr.start, attr.start + attr.length};
  update();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
    const auto& m = painter_.metrics();
    const QPointF o = grid_origin();
    const double row = content_.cursor_row ? *content_.cursor_row : 0;
    return QRectF(o.x() + content_.cursor_column * m.cell_width, o.y() + row * m.line_height, m.cell_width,
                  m.line_height)
        .toAlignedRect();
  }
  if (query == Qt::ImEnabled) return true;
  if (query == Qt::ImFont) return painter_.metrics().font;
  return QWidget::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent* e) {
  focused_ = true;
  cursor_shown_ = true;
  engine_->report_focus_change(true);
  update_blink_timer(engine_->cursor_style().blinking);
  update();
  QWidget::focusInEvent(e);
}

void TerminalView::focusOutEvent(QFocusEvent* e) {
  // A context menu taking the keyboard for a moment is no blur.
  if (e->reason() == Qt::PopupFocusReason) return QWidget::focusOutEvent(e);
  focused_ = false;
  cursor_shown_ = false;
  selecting_ = false;
  engine_->report_focus_change(false);
  update_blink_timer(false);
  update();
  QWidget::focusOutEvent(e);
}

void TerminalView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TerminalView::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const auto& path : shared::local_file_paths(e->mimeData()->urls())) paths.push_back(path.string());
  handle_dropped_paths(paths);
  e->acceptProposedAction();
}

// --- mouse ---

TerminalView::GridPoint TerminalView::grid_point_at(QPointF position) const {
  const auto& m = painter_.metrics();
  const QPointF o = grid_origin();
  const double cw = m.cell_width, lh = m.line_height;
  const std::int32_t C = std::int32_t(content_.columns), R = std::int32_t(content_.rows);
  GridPoint gp;
  const double dx = position.x() - o.x();
  const double ox = std::clamp(dx, 0.0, C * cw);
  if (dx <= 0)
    gp.side = vt::Side::Left;
  else if (dx >= C * cw)
    gp.side = vt::Side::Right;
  else
    gp.side = std::fmod(ox, cw) / cw >= 0.5 ? vt::Side::Right : vt::Side::Left;
  const double rawy = position.y() - o.y();
  const double dy = std::clamp(rawy, 0.0, R * lh);
  const std::int32_t column = std::min(std::int32_t(ox / cw), std::max(C - 1, 0));
  const std::int32_t row = std::min(std::int32_t(dy / lh), std::max(R - 1, 0));
  gp.point = {row - std::int32_t(content_.display_offset), column};
  gp.shown_row = std::uint32_t(row);
  gp.inside = dx >= 0 && rawy >= 0 && dx < C * cw && rawy < R * lh;
  return gp;
}

std::optional<std::uint32_t> TerminalView::link_at(QPointF position) const {
  GridPoint gp = grid_point_at(position);
  if (!gp.inside) return std::nullopt;
  const RenderCell& cell = content_.at(gp.shown_row, std::uint32_t(gp.point.column));
  if (cell.link && *cell.link < content_.links.size()) return cell.link;
  return std::nullopt;
}

bool TerminalView::report_mouse(MouseButton button, MouseKind kind, const GridPoint& at, Qt::KeyboardModifiers mods) {
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  MouseReport report{button,
                     kind,
                     std::uint32_t(at.point.column),
                     at.shown_row,
                     bool(mods & Qt::ShiftModifier),
                     bool(mods & Qt::AltModifier),
                     bool(mods & Qt::ControlModifier)};
  MouseOutcome out = encode_mouse_report(report, modes, mouse_memory_);
  if (out.taken && !out.bytes.empty() && engine_->lifecycle().state == LifecycleState::Running)
    engine_->write_raw(out.bytes);
  return out.taken;
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  const MouseButton button = button_of(e->button());
  if (button == MouseButton::None || !at.inside) return;
  if (button == MouseButton::Left && (e->modifiers() & Qt::ControlModifier)) {
    if (auto link = link_at(e->position())) {
      hovered_link_.reset();
      handle_link_click(content_.links[*link]);
      return;
    }
  }
  setFocus(Qt::MouseFocusReason);
  if (report_mouse(button, MouseKind::Press, at, e->modifiers())) return;
  if (button == MouseButton::Left) {
    const bool near = (e->position() - last_click_position_).manhattanLength() < 4;
    if (last_click_.isValid() && near && last_click_.elapsed() < QApplication::doubleClickInterval())
      ++click_count_;
    else
      click_count_ = 1;
    last_click_.restart();
    last_click_position_ = e->position();
    vt::SelectionKind kind = click_count_ == 2                    ? vt::SelectionKind::Semantic
                             : click_count_ >= 3                  ? vt::SelectionKind::Lines
                             : (e->modifiers() & Qt::AltModifier) ? vt::SelectionKind::Block
                                                                  : vt::SelectionKind::Simple;
    selecting_ = true;
    engine_->start_selection(kind, at.point, at.side);
    return;
  }
  auto interaction = context_ ? context_->terminal_interaction.get().value_or(settings::TerminalInteraction{})
                              : settings::TerminalInteraction{};
  show_terminal_menu(button == MouseButton::Right ? interaction.right_click : interaction.middle_click,
                     e->globalPosition().toPoint());
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* e) {
  mousePressEvent(e);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  const MouseButton button = button_of(e->button());
  if (button != MouseButton::None && mouse_memory_.held == button) {
    report_mouse(button, MouseKind::Release, at, e->modifiers());
    mouse_memory_.held.reset();
  }
  if (button == MouseButton::Left && selecting_) finish_selection(true, at);
}

void TerminalView::finish_selection(bool move_end, const GridPoint& at) {
  if (move_end) engine_->extend_selection(at.point, at.side);
  selecting_ = false;
  end_mouse_drag();
  selection_made();
}

// As on every Linux terminal, what is selected becomes the primary selection, which a
// middle click pastes in other programs; the clipboard takes it only with copy on select.
void TerminalView::selection_made() {
  auto* clipboard = QApplication::clipboard();
  if (clipboard->supportsSelection()) {
    if (auto text = engine_->selected_text(); text && !text->empty())
      clipboard->setText(QString::fromStdString(*text), QClipboard::Selection);
  }
  if (context_ && context_->terminal_interaction.get().value_or(settings::TerminalInteraction{}).copy_on_select)
    copy_selection();
}

void TerminalView::mouseMoveEvent(QMouseEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  auto link = link_at(e->position());
  if (link != hovered_link_) {
    hovered_link_ = link;
    setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // The address comes from the remote side: escaped, so it never reads as markup.
    setToolTip(link ? "<qt>" + QString::fromStdString(content_.links[*link]).toHtmlEscaped() + "<br>" +
                          i18n::localize("terminal.link.open_hint", {{"key", "Ctrl"}}).toHtmlEscaped() + "</qt>"
                    : QString());
    refresh();
  }
  if (mouse_memory_.held || at.inside) report_mouse(MouseButton::None, MouseKind::Motion, at, e->modifiers());
  if (!selecting_) return;
  if (!(e->buttons() & Qt::LeftButton)) return finish_selection(false, at);
  const double top = grid_origin().y();
  const double lh = std::max(1.0, painter_.metrics().line_height);
  const double bottom = top + lh * content_.rows;
  int lines = 0;
  if (e->position().y() < top) lines = std::min(int((top - e->position().y()) / lh) + 1, 10);
  if (e->position().y() > bottom) lines = -std::min(int((e->position().y() - bottom) / lh) + 1, 10);
  drag_selection_to(at, lines);
}

void TerminalView::drag_selection_to(const GridPoint& at, int lines) {
  engine_->extend_selection(at.point, at.side);
  if (lines == 0) return end_mouse_drag();
  auto_scroll_step_ = std::pair(at, lines);
  if (!auto_scroll_.isActive()) auto_scroll_.start();
}

void TerminalView::end_mouse_drag() {
  auto_scroll_step_.reset();
  auto_scroll_.stop();
}

void TerminalView::wheelEvent(QWheelEvent* e) {
  const GridPoint at = grid_point_at(e->position());
  std::uint32_t modes = engine_->with_terminal([](vt::Terminal& t) { return t.mode(); });
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  int mode = 0;
  if (!shift && (modes & vt::mode::kMouseModes))
    mode = 2;
  else if ((modes & vt::mode::kAltScreen) && (modes & vt::mode::kAlternateScroll))
    mode = 1;
  if (scroll_mode_ != mode) {
    wheel_remainder_ = 0;
    scroll_mode_ = mode;
  }
  int n = 0;
  if (!e->pixelDelta().isNull()) {
    float v = float(e->pixelDelta().y()) / float(std::max(painter_.metrics().line_height, 1.0)) + wheel_remainder_;
    float t = std::trunc(v);
    wheel_remainder_ = v - t;
    n = int(std::clamp(t, -12.0f, 12.0f));
  } else {
    // One notch of 120 is three lines.
    n = int(std::lround(e->angleDelta().y() / 40.0));
    wheel_remainder_ = 0;
  }
  e->accept();
  if (n == 0) return;
  hovered_link_.reset();
  const int count = std::min(std::abs(n), 12);
  if (mode == 2) {
    for (int i = 0; i < count; ++i)
      report_mouse(n > 0 ? MouseButton::WheelUp : MouseButton::WheelDown, MouseKind::Press, at, e->modifiers());
  } else if (mode == 1) {
    for (int i = 0; i < count; ++i)
      if (engine_->lifecycle().state == LifecycleState::Running) engine_->write_raw(n > 0 ? "\x1bOA" : "\x1bOB");
  } else if (selecting_) {
    engine_->drag_selection(n, at.point.column, int(at.shown_row), at.side);
  } else {
    engine_->scroll_lines(n);
  }
}

void TerminalView::handle_link_click(const std::string& url) {
  if (link_opens_without_asking(url)) {
    if (open_link) open_link(url);
    return;
  }
  QPointer<TerminalView> self(this);
  if (confirm_link)
    confirm_link(url, [self, url] {
      if (self && self->open_link) self->open_link(url);
    });
}

// --- find bar and menu ---

void TerminalView::open_find_bar() {
  std::optional<std::string> seed = engine_->selected_text();
  if (seed && seed->find('\n') != std::string::npos) seed.reset();
  if (!find_bar_) {
    find_bar_ = new FindBar(this);
    find_bar_->on_text_changed = [this] { find_debounce_.start(); };
    find_bar_->on_step = [this](bool next) { step_find_match(next); };
    find_bar_->on_close = [this] { close_find_bar(); };
    find_bar_->show();
    update_geometry();
  }
  if (seed && !seed->empty()) {
    find_bar_->input()->setText(QString::fromStdString(*seed));
    run_find_query();
  }
  find_bar_->input()->setFocus();
  find_bar_->input()->selectAll();
  update_find_status();
}

void TerminalView::run_find_query() {
  find_debounce_.stop();
  if (!find_bar_) return;
  engine_->set_find_query(to_utf8(find_bar_->input()->text()));
  update_find_status();
}

void TerminalView::step_find_match(bool next) {
  if (!find_bar_) return;
  if (find_debounce_.isActive()) return run_find_query();
  engine_->find_step(next);
  update_find_status();
}

void TerminalView::close_find_bar() {
  find_debounce_.stop();
  if (find_bar_) {
    find_bar_->deleteLater();
    find_bar_->hide();
    find_bar_ = nullptr;
  }
  engine_->close_find();
  setFocus();
  refresh();
}

void TerminalView::update_find_status() {
  if (!find_bar_) return;
  const auto& state = engine_->find_state();
  if (!state || find_bar_->input()->text().isEmpty() || find_debounce_.isActive())
    return find_bar_->set_status(std::nullopt);
  find_bar_->set_status(std::pair(state->current_index, state->match_count));
}

void TerminalView::show_terminal_menu(settings::ClickAction click, QPoint position) {
  if (click == settings::ClickAction::Nothing) return;
  setFocus();
  if (click == settings::ClickAction::Paste) return paste_clipboard();
  auto selected = engine_->selected_text();
  const bool running = engine_->lifecycle().state == LifecycleState::Running;
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool can_paste = running && clip && ((clip->hasText() && !clip->text().isEmpty()) || clip->hasImage());
  if (menu_) menu_->deleteLater();
  auto* menu = new shared::Menu("terminal-menu", this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto item = [this, menu](std::string_view id, const char* key, ActionId act, bool enabled) {
    QPointer<TerminalView> self(this);
    menu->add_item(
        id, i18n::localize(key),
        [self, act] {
          if (self) ui::dispatch_action(self, action(act));
        },
        enabled);
  };
  item("terminal-menu-copy", "terminal.menu.copy", ActionId::CopyTerminal, selected && !selected->empty());
  if (options_.host_menu_section) options_.host_menu_section(*menu);
  item("terminal-menu-paste", "terminal.menu.paste", ActionId::PasteTerminal, can_paste);
  item("terminal-menu-select-all", "terminal.menu.select_all", ActionId::SelectAllTerminal, true);
  menu->add_separator_once();
  item("terminal-menu-find", "terminal.menu.find", ActionId::FindInTerminal, true);
  item("terminal-menu-clear", "terminal.menu.clear", ActionId::ClearTerminal, engine_->shows_main_screen());
  if (engine_->recording_path())
    item("terminal-menu-stop-recording", "terminal.menu.stop_recording", ActionId::StopRecordingTerminal, true);
  else
    item("terminal-menu-record", "terminal.menu.record", ActionId::RecordTerminal, true);
  if (options_.compose_shown) {
    QPointer<TerminalView> self(this);
    menu->add_check_item("terminal-menu-compose", i18n::localize("terminal.menu.compose"), options_.compose_shown(),
                         [self] {
                           if (self) ui::dispatch_action(self, action(ActionId::ToggleComposePane));
                         });
  }
  if (options_.session_menu_section) {
    menu->add_separator_once();
    options_.session_menu_section(*menu, engine_->lifecycle());
  }
  menu_ = menu;
  menu->popup(position);
}

// --- sessions ---

void TerminalView::reset_terminal_view() {
  composition_.clear();
  if (menu_) menu_->close();
  if (find_bar_) close_find_bar();
  hovered_link_.reset();
  selecting_ = false;
  end_mouse_drag();
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  mouse_memory_ = {};
  session_end_answered_ = false;
  paced_.clear();
  paced_timer_.stop();
  cursor_shown_ = true;
  update();
}

void TerminalView::restart_session(bool keep_screen) {
  reset_terminal_view();
  zmodem_upload_waits_ = false;
  if (prompt_dialog_) prompt_dialog_->close();
  engine_->reconnect(keep_screen);
  setFocus();
}

}  // namespace korvane::terminal
