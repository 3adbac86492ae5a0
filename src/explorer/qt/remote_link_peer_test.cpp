// The remote pane over its own worker and a loopback sshd: the home folder shows once
// connected, a folder opened by command lists through the worker, and the passes are
// posted calls that stop when nothing comes.

#include "explorer/qt/remote_link.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/pane_commands.h"
#include "i18n/i18n.h"
#include "ssh/peer_fixture.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> shown(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

TEST(RemoteLink, ListsHomeOnConnectAndFoldersByCommand) {
  i18n::set_locale("en");
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  fs::create_directories(server.dir() / "inner");
  std::ofstream(server.dir() / "inner" / "deep.txt") << "x";
  sftp::SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                                     world.data.path() / "download-resume"};
  FilePane pane(app::PaneSide::Remote, 3, "");
  std::vector<std::size_t> kinds;
  auto link = std::make_unique<RemoteLink>(
      pane, sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                      sftp::OwnConnection{world.typed}));
  link->on_message = [&](const sftp::ExplorerMessage& m) { kinds.push_back(m.index()); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.path().empty() && !pane.loading(); }, 15000)) << server.log();
  EXPECT_EQ(pane.home(), pane.path());
  EXPECT_FALSE(pane.error()) << *pane.error();

  app::ExplorerCommand go;
  go.kind = app::ExplorerCommandKind::GoTo;
  go.side = app::PaneSide::Remote;
  go.path = (fs::canonical(server.dir()) / "inner").string();
  run_pane_command(pane, go,
                   [&](FilePane&, std::string path, NavigationKind kind) { link->navigate(std::move(path), kind); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == *go.path && !pane.loading(); }, 15000));
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "deep.txt"}));

  // Idle: latency probes aside, no pass runs unless a message came.
  const auto passes = link->passes();
  const auto seen = kinds.size();
  QTest::qWait(300);
  EXPECT_LE(link->passes() - passes, kinds.size() - seen);

  link.reset();  // joins the worker's thread; the pane stays
}

}  // namespace
}  // namespace korvane::explorer::qt
