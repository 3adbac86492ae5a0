#pragma once

// For tests: an SFTP explorer over a loopback sshd in a window that carries the
// explorer's actions back to it, as the workspace does.

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <string>

#include "app/actions/action_binding.h"
#include "explorer/qt/explorer_panel.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/peer_fixture.h"
#include "testsupport/sshd.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt::testing {

class ExplorerWindow : public QWidget {
 public:
  explicit ExplorerWindow(ExplorerSetup setup) {
    resize(1200, 800);
    layout_ = new QVBoxLayout(this);
    panel = new ExplorerPanel(std::move(setup), this);
    layout_->addWidget(panel, 1);
    ui::on_action(this, app::full_name(app::ActionId::ExplorerAction), [this](const ui::ActionValue& v) {
      const auto* action = app::as_action(v);
      const auto* p = action ? std::get_if<app::ExplorerActionPayload>(&action->payload) : nullptr;
      if (!p || (p->value && *p->value != panel->connection_number())) return;
      panel->run_command(p->command);
    });
    show();
  }
  QVBoxLayout* layout_;
  ExplorerPanel* panel;
};

// A fresh sshd, a world that trusts it, and the setup of an SFTP tab over it.
struct SftpPeer {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::shared_ptr<sftp::SftpTransportFactory> factory;
  SftpPeer() {
    world.trust(server);
    factory = std::make_shared<sftp::SftpTransportFactory>(
        sftp::SftpTransportFactory{world.context, world.data.path() / "up", world.data.path() / "down"});
  }
  ExplorerSetup setup(const std::filesystem::path& local_folder) {
    ExplorerSetup s;
    s.kind = ExplorerKind::SftpTab;
    s.explorer_id = 7;
    s.host.name = "web1";
    s.local_folder = local_folder.string();
    s.local_files = std::make_shared<const sftp::LinuxFileSystem>();
    s.connect = [this] {
      return sftp::make_sftp_transport(*factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                       sftp::OwnConnection{world.typed});
    };
    return s;
  }
};

inline bool connected(const ExplorerPanel& panel) {
  return QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 20000);
}

// The dialog with that element id once it shows.
inline shared::Dialog* shown_dialog(std::string_view id, int ms = 10000) {
  shared::Dialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName().toStdString() == id)
            found = d;
        return found != nullptr;
      },
      ms);
  return found;
}

// The texts (title and message) of the window's toasts.
inline std::vector<std::string> toast_texts(QWidget* window) {
  std::vector<std::string> out;
  if (auto* area = shared::notification_area(window))
    for (auto* t : area->toasts())
      out.push_back((t->notification().title + " | " + t->notification().message).toStdString());
  return out;
}

}  // namespace korvane::explorer::qt::testing
