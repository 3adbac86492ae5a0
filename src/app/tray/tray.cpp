#include "app/tray/tray.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <expected>
#include <functional>
#include <memory>

#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "app/assets/embedded_icons.h"
#include "app/tray/tray_record.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"

namespace korvane::app::tray {

QPointer<Tray>& tray_slot() {
  static QPointer<Tray> tray;
  return tray;
}

Tray::~Tray() {
  if (tray_slot() == this) tray_slot() = nullptr;
}

namespace {

std::optional<WindowPlaceSaver>& saver_slot() {
  static std::optional<WindowPlaceSaver> saver;
  return saver;
}

QString text_in(std::string_view locale, std::string_view key) {
  const auto text = i18n::translate(locale, key).value_or(key);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon product_icon(QWidget* window) {
  if (window && !window->windowIcon().isNull()) return window->windowIcon();
  if (!QApplication::windowIcon().isNull()) return QApplication::windowIcon();
  const auto svg = assets::load_embedded_icon("icons/square-terminal.svg");
  if (!svg) return {};
  QSvgRenderer renderer(QByteArray::fromRawData(svg->data(), static_cast<qsizetype>(svg->size())));
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return QIcon(pixmap);
}

std::expected<std::unique_ptr<TrayIconState>, QString> create_tray_icon(QWidget* window, const QString& show_text,
                                                                        const QString& quit_text) {
  if (!window) return std::unexpected(QString(kTrayWindowClosed));
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return std::unexpected(QString(kNoSystemTray));
  auto state = std::make_unique<TrayIconState>();
  auto* raw = state.get();
  state->menu = std::make_unique<QMenu>();
  auto* show = state->menu->addAction(show_text);
  auto* quit = state->menu->addAction(quit_text);
  state->menu->setDefaultAction(show);
  // The choice is read on the next pass, not inside the menu's own signal.
  auto post = [raw](TrayEvent event) {
    raw->pending = event;
    if (raw->wake) raw->wake();
  };
  QObject::connect(show, &QAction::triggered, [post] { post(TrayEvent::Show); });
  QObject::connect(quit, &QAction::triggered, [post] { post(TrayEvent::Quit); });
  state->icon = std::make_unique<QSystemTrayIcon>(product_icon(window));
  state->icon->setToolTip(QStringLiteral("Korvane"));
  state->icon->setContextMenu(state->menu.get());
  QObject::connect(state->icon.get(), &QSystemTrayIcon::activated, [post](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) post(TrayEvent::Show);
  });
  state->icon->show();
  if (!state->icon->isVisible()) return std::unexpected(QString(kTrayNotShown));
  return state;
}

void show_without_activating(QWidget* window) {
  if (!window) return;
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
}

}  // namespace

// The application's icon comes after the window's first frame, later than an icon made at
// the start: the icon shows what the window shows.
bool Tray::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowIconChange && watched == window && icon && icon->icon)
    icon->icon->setIcon(product_icon(window));
  return QObject::eventFilter(watched, event);
}

void Tray::poll_events() {
  if (!icon || !icon->pending) return;
  const auto event = *std::exchange(icon->pending, std::nullopt);
  // Every choice brings the window forward first, so that a question of the workspace
  // before quitting shows in a visible window.
  dispatch(ActionId::ShowApp);
  if (event == TrayEvent::Quit) dispatch(ActionId::Quit);
}

std::optional<QString> Tray::make_icon() {
  const std::string locale = applied_locale.toStdString();
  auto created = create_tray_icon(window, text_in(locale, "app.tray.show"), text_in(locale, "app.tray.quit"));
  if (!created) {
    last_error = created.error();
    return created.error();
  }
  icon = std::move(*created);
  QPointer<Tray> self(this);
  icon->wake = [self] {
    QMetaObject::invokeMethod(
        self,
        [self] {
          if (auto* const live = self.data()) live->poll_events();
        },
        Qt::QueuedConnection);
  };
  last_error.reset();
  return std::nullopt;
}

void install_tray(QWidget* window) {
  if (tray_slot()) return;
  tray_slot() = new Tray(window);
}

void update_tray(bool close_to_tray, std::string_view locale) {
  auto* tray = tray_slot().data();
  if (!tray) return;
  const auto locale_text = QString::fromUtf8(locale.data(), static_cast<qsizetype>(locale.size()));
  if (tray->applied_close_to_tray == close_to_tray && tray->applied_locale == locale_text) return;
  tray->applied_close_to_tray = close_to_tray;
  tray->applied_locale = locale_text;
  tray->icon.reset();
  if (!close_to_tray) {
    show_without_activating(tray->window);
    tray->last_error.reset();
    return;
  }
  if (auto error = tray->make_icon()) {
    bring_window_forward(tray->window);
    notify_tray_failed(tray->window, *error);
  }
}

namespace {

class CloseHandler final : public QObject {
 public:
  explicit CloseHandler(QWidget* window) : QObject(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || on_main_window_should_close(window)) return false;
    event->ignore();
    return true;
  }
};

// Hides the window into the tray; what stood in the way otherwise. Without an icon it makes
// one first: a tray may have come since the last try.
std::optional<QString> hide_into_tray(Tray& tray, QWidget* window) {
  if (!tray.window) return QString(kTrayWindowClosed);
  if (!tray.icon)
    if (auto error = tray.make_icon()) return error;
  if (!tray.icon->icon->isVisible()) tray.icon->icon->show();
  if (!tray.icon->icon->isVisible()) return QString(kTrayNotShown);
  window->hide();
  return std::nullopt;
}

}  // namespace

void install_main_window_close_handler(QWidget* window, WindowPlaceSaver saver) {
  saver_slot() = std::move(saver);
  for (auto* child : window->children())
    if (dynamic_cast<CloseHandler*>(child)) {
      window->removeEventFilter(child);
      child->deleteLater();
    }
  window->installEventFilter(new CloseHandler(window));
}

bool on_main_window_should_close(QWidget* window) {
  // While quitting, every window may close: the quit has already asked the workspace, and
  // it saves the window's place once the run ends.
  if (quit_requested()) return true;
  if (saver_slot()) (*saver_slot())(window);
  auto* tray = tray_slot().data();
  if (tray && tray->applied_close_to_tray == true) {
    if (auto error = hide_into_tray(*tray, window)) notify_tray_failed(window, *error);
    return false;
  }
  if (const auto* guard = close_guard()) return !(*guard)(window);
  return true;
}

void notify_tray_failed(QWidget* window, const QString& error) {
  const auto text = i18n::localize("app.tray.failed", {{"error", error.toStdString()}});
  QPointer<QWidget> target = window;
  QTimer::singleShot(0, QCoreApplication::instance(), [target, text] {
    if (!target) return;
    shared::Notification notice;
    notice.kind = shared::NotificationKind::Error;
    notice.message = text;
    // When the failure is told again (another close, or the setting switched again), this
    // notice replaces the earlier one instead of stacking copies of one sentence.
    notice.id = "tray-failed";
    shared::push_notification(target.data(), std::move(notice));
  });
}

}  // namespace korvane::app::tray
