#pragma once

// An SFTP explorer over a loopback sshd in a window that carries the explorer's actions
// back to it, as the workspace does: the explorer and editor benches open it.

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/actions/action_binding.h"
#include "explorer/qt/explorer_panel.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/sshd.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::bench {

class ExplorerWindow : public QWidget {
 public:
  explicit ExplorerWindow(explorer::qt::ExplorerSetup setup) {
    resize(1200, 800);
    layout_ = new QVBoxLayout(this);
    panel = new explorer::qt::ExplorerPanel(std::move(setup), this);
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
  explorer::qt::ExplorerPanel* panel;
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
  explorer::qt::ExplorerSetup setup(const std::filesystem::path& local_folder) {
    explorer::qt::ExplorerSetup s;
    s.kind = explorer::qt::ExplorerKind::SftpTab;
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

inline bool connected(const explorer::qt::ExplorerPanel& panel) {
  return QTest::qWaitFor([&] { return panel.connection_state() == explorer::ConnectionState::Connected; }, 20000);
}

}  // namespace korvane::bench
