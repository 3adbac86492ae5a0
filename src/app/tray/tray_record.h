#pragma once

// The tray's record, one per application (install_tray), with the icon it shows.

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::app::tray {

enum class TrayEvent { Show, Quit };

// The icon with its menu and the one-slot mailbox of what the user chose.
struct TrayIconState {
  std::unique_ptr<QMenu> menu;
  std::unique_ptr<QSystemTrayIcon> icon;
  std::optional<TrayEvent> pending;
  std::function<void()> wake;  // asks for the mailbox to be read on the next pass of the loop
};

// One per application. It goes with the main window, while the application still stands:
// an icon or menu released after the application's platform is gone would crash.
class Tray final : public QObject {
 public:
  explicit Tray(QWidget* main) : QObject(main), window(main) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { icon.reset(); });
    main->installEventFilter(this);
  }
  ~Tray() override;

  void poll_events();
  // Makes the icon with its menu in the applied language. When it cannot, it returns the
  // failure's text, which is kept for the next close.
  std::optional<QString> make_icon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  QPointer<QWidget> window;
  std::optional<QString> last_error;
  std::optional<bool> applied_close_to_tray;
  QString applied_locale;
  std::unique_ptr<TrayIconState> icon;
};

// The application's record while its window lives; null before install_tray and after.
QPointer<Tray>& tray_slot();

}  // namespace korvane::app::tray
