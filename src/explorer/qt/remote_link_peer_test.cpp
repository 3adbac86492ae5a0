// The remote pane over its own worker and a loopback sshd: the home folder shows once
// connected, a folder opened by command lists through the worker, and the passes are
// posted calls that stop when nothing comes. File operations of both sides, each
// followed by a new listing of the pane.

#include "explorer/qt/remote_link.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "base/read_rest.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/pane_commands.h"
#include "i18n/i18n.h"
#include "explorer/qt/pane_operations.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/qt/testing/remote_link_watch.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;

// Reads the first column's display text row by row, so comparing the result checks the order and
// the leading ".." row as well as the names.
std::vector<std::string> shown(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

// The command's path takes the same route as in use: run_pane_command hands it to the callback,
// which passes it to navigate(), and the worker's listing comes back through the event loop.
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
  // Held by pointer so that the test can end the link while the pane is still there to receive
  // whatever the shutdown does.
  auto link = std::make_unique<RemoteLink>(
      pane, sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                      sftp::OwnConnection{world.typed}));
  link->on_message = [&](const sftp::ExplorerMessage& m) { kinds.push_back(m.index()); };
  // qWaitFor keeps the Qt event loop running while it checks the condition. The link needs that,
  // since its passes are calls posted to this thread: a plain sleep would leave the worker's
  // messages untaken.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.path().empty() && !testing::loading(pane); }, 15000)) << server.log();
  EXPECT_EQ(pane.home(), pane.path());
  // The text after << is evaluated only when the check fails, so an empty optional is not
  // dereferenced on success.
  EXPECT_FALSE(pane.error()) << *pane.error();

  app::ExplorerCommand go;
  go.kind = app::ExplorerCommandKind::GoTo;
  go.side = app::PaneSide::Remote;
  // The wait below compares the pane's path with this text exactly, so symlinks in the server's
  // folder are resolved first.
  go.path = (fs::canonical(server.dir()) / "inner").string();
  run_pane_command(pane, go,
                   [&](FilePane&, std::string path, NavigationKind kind) { link->navigate(std::move(path), kind); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == *go.path && !testing::loading(pane); }, 15000));
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "deep.txt"}));

  // Idle: latency probes aside, no pass runs unless a message came.
  const auto passes = testing::passes(*link);
  // No event runs between reading the two counters, so both describe the same moment.
  const auto seen = kinds.size();
  QTest::qWait(300);
  // One pass may take several messages but must not run for none: with two probe messages in the
  // 300 ms up to two passes are allowed, with no message none at all.
  EXPECT_LE(testing::passes(*link) - passes, kinds.size() - seen);

  link.reset();  // joins the worker's thread; the pane stays
}

// A folder too big for one message comes in parts, each made into rows as it comes: every
// entry shows once, sorted as a listing in one piece is, links known in any part; the parts
// of a listing no longer awaited stay out of the next one's rows.
TEST(RemoteLink, AFolderListedInPartsShowsEachEntryOnce) {
  i18n::set_locale("en");
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  // Fills a folder and returns its resolved path with the rows the pane should show: "..", then 20
  // folders and 20 links, then 5000 files, 5041 in all.
  const auto make_folder = [&](const std::string& name, char prefix) {
    const fs::path folder = server.dir() / name;
    fs::create_directories(folder);
    std::vector<std::string> folders, files;
    for (int i = 0; i < 20; ++i) {
      // Counting from 100 keeps every name at three digits (100 to 119), so plain string order is
      // also number order. The files do the same with five digits, 10000 to 14999.
      folders.push_back(std::string(1, prefix) + "-dir-" + std::to_string(100 + i));
      fs::create_directories(folder / folders.back());
    }
    // Links to a folder sort with the folders, wherever in the listing they come.
    for (int i = 0; i < 20; ++i) {
      folders.push_back(std::string(1, prefix) + "-link-" + std::to_string(100 + i));
      // The first argument is the target: each link, the name just added, points at the first
      // folder, such as "a-link-100" at "a-dir-100".
      fs::create_directory_symlink(folder / folders.front(), folder / folders.back());
    }
    for (int i = 0; i < 5000; ++i) {
      files.push_back(std::string(1, prefix) + "-file-" + std::to_string(10000 + i) + ".txt");
      std::ofstream(folder / files.back());
    }
    // Folders and files are sorted apart and then joined, because the pane shows folders first. As
    // "-dir-" sorts before "-link-", the links follow the real folders.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::vector<std::string> rows{".."};
    rows.insert(rows.end(), folders.begin(), folders.end());
    rows.insert(rows.end(), files.begin(), files.end());
    return std::pair{fs::canonical(folder).string(), rows};
  };
  // The prefixes differ so that a row left over from the other folder's listing would show up in
  // the comparison.
  const auto [first, first_rows] = make_folder("first", 'a');
  const auto [second, second_rows] = make_folder("second", 'b');
  sftp::SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                                     world.data.path() / "download-resume"};
  FilePane pane(app::PaneSide::Remote, 3, "");
  RemoteLink link(pane, sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                                  sftp::OwnConnection{world.typed}));
  std::size_t parts = 0;
  link.on_message = [&](const sftp::ExplorerMessage& m) {
    parts += std::holds_alternative<sftp::message::ListingPart>(m);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.path().empty() && !testing::loading(pane); }, 15000)) << server.log();

  // The first listing is asked for and replaced before any of it comes.
  link.navigate(first, NavigationKind::Navigate);
  // No event loop runs between the two calls, so nothing of the first listing can reach the pane
  // before the second request has replaced it.
  link.navigate(second, NavigationKind::Navigate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == second && !testing::loading(pane); }, 30000)) << server.log();
  EXPECT_GT(parts, 2u) << "both listings came in parts";
  EXPECT_EQ(shown(pane), second_rows);

  // Opening the folder whose listing was dropped shows that nothing of the earlier request was
  // kept: its rows must come once, not added to old ones.
  link.navigate(first, NavigationKind::Navigate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == first && !testing::loading(pane); }, 30000)) << server.log();
  EXPECT_EQ(shown(pane), first_rows);
}

// One link and one pane live through two workers. The notices counted in on_message mark the
// stages: connected, lost, connected again.
TEST(RemoteLink, ReconnectsAfterTheConnectionWasLostAndListsTheSameFolder) {
  i18n::set_locale("en");
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  fs::create_directories(server.dir() / "work");
  // canonical() fails on a path that does not exist, so the folder is made first.
  const fs::path root = fs::canonical(server.dir() / "work");
  std::ofstream(root / "here.txt") << "h";
  sftp::SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                                     world.data.path() / "download-resume"};
  // A request is owned by the worker start it is given to, so the first connection and the
  // reconnect each need a fresh one.
  const auto request = [&] {
    return sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                     sftp::OwnConnection{world.typed});
  };
  FilePane pane(app::PaneSide::Remote, 3, "");
  RemoteLink link(pane, request());
  // Counted rather than flagged, so that the second connection (connected == 2) can be told from
  // the first.
  int lost = 0, connected = 0;
  link.on_message = [&](const sftp::ExplorerMessage& m) {
    lost += std::holds_alternative<sftp::message::ConnectionNotice>(m);
    connected += std::holds_alternative<sftp::message::Connected>(m);
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return connected == 1 && !testing::loading(pane); }, 15000)) << server.log();
  link.navigate(root.string(), NavigationKind::Navigate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == root.string() && !testing::loading(pane); }, 15000));

  // The server's child for this connection goes: the worker reports the loss.
  for (pid_t child : ssh::testing::children_of(server.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lost > 0; }, 15000));
  // Losing the connection does not start another by itself: the number stays 1 until reconnect()
  // makes it 2.
  EXPECT_EQ(link.connection_number(), 1u);

  bool answered = false;
  std::optional<std::string> error;
  // No event loop runs from here to the check of the answer, so the answer has to come from within
  // operate() or reconnect(), not from a later pass.
  link.operate(ssh::sftp::operation::CreateFolder{(root / "never").string()}, [&](std::optional<std::string> e) {
    answered = true;
    error = std::move(e);
  });
  // Taken before reconnecting: the pane still shows the right path and rows from before the loss,
  // so only a higher generation proves that the folder was listed again.
  const auto generation = pane.load_generation();
  link.reconnect(request());
  EXPECT_TRUE(answered) << "the old worker's operations are answered, not kept";
  EXPECT_EQ(link.connection_number(), 2u);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return connected == 2 && pane.load_generation() > generation && !testing::loading(pane); }, 15000))
      << server.log();
  EXPECT_EQ(pane.path(), root.string());
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "here.txt"}));
}

// Waits for an operation's answer and for the listing that follows it.
struct Done {
  bool came = false;
  std::optional<std::string> error;
  // Makes the object ready for another operation. The callback keeps a pointer to this object,
  // which must therefore stay in place until the answer has come; the error is replaced only then.
  OperationDone take() {
    came = false;
    return [this](std::optional<std::string> e) {
      error = std::move(e);
      came = true;
    };
  }
  // The answer alone is not enough, since the listing that follows may still be running. Returns
  // false when both have not happened within 15 seconds.
  bool wait(const FilePane& pane) {
    return QTest::qWaitFor([&] { return came && !testing::loading(pane); }, 15000);
  }
};

TEST(PaneOperations, RemoteRenameRefusesToReplaceAndDeleteKeepsWhatALinkPointsAt) {
  i18n::set_locale("en");
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  fs::create_directories(server.dir() / "work");
  const fs::path root = fs::canonical(server.dir() / "work");
  fs::create_directories(root / "tree" / "sub");
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "keep.txt") << "k";
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "b.txt") << "b";
  // The link lies two levels down in the folder to be deleted, so a recursive delete meets it on
  // its way and would empty "outside" if it followed it.
  fs::create_directory_symlink(root / "outside", root / "tree" / "sub" / "to-outside");
  sftp::SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                                     world.data.path() / "download-resume"};
  FilePane pane(app::PaneSide::Remote, 3, "");
  auto link = std::make_unique<RemoteLink>(
      pane, sftp::make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key),
                                      sftp::OwnConnection{world.typed}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.path().empty() && !testing::loading(pane); }, 15000)) << server.log();
  link->navigate(root.string(), NavigationKind::Navigate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane.path() == root.string() && !testing::loading(pane); }, 15000));

  Done done;
  link->operate(ssh::sftp::operation::Rename{(root / "a.txt").string(), (root / "b.txt").string()}, done.take());
  ASSERT_TRUE(done.wait(pane));
  // Asserted rather than expected, because the next check dereferences the error.
  ASSERT_TRUE(done.error) << "renaming onto an existing name is refused";
  EXPECT_NE(done.error->find("b.txt"), std::string::npos) << *done.error;
  std::ifstream b(root / "b.txt");
  // The target still holds its own "b"; a rename that replaced it would have left "a" here.
  EXPECT_EQ(base::read_rest(b), "b");

  const auto before = pane.load_generation();
  link->operate(ssh::sftp::operation::Delete{{(root / "tree").string()}}, done.take());
  ASSERT_TRUE(done.wait(pane));
  EXPECT_FALSE(done.error) << *done.error;
  EXPECT_GT(pane.load_generation(), before) << "the folder is listed again";
  // "tree" is gone, and "a.txt" is still listed, so the refused rename left its source alone too.
  EXPECT_EQ(shown(pane), (std::vector<std::string>{"..", "outside", "a.txt", "b.txt"}));
  EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt")) << "the link went, not what it points at";
}

TEST(PaneOperations, LocalOnTheBackgroundThreadThenListedAgain) {
  testsupport::TempDir dir("korvane-local-ops");
  // GIO reads XDG_DATA_HOME once per process; this is the only test here that trashes.
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "share").string());
  // "files" is added after resolving, as it does not exist yet. Keeping it beside "share" keeps
  // the trash out of the listed folder.
  const fs::path root = fs::canonical(dir.path()) / "files";
  fs::create_directories(root / "folder" / "inside");
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "b.txt") << "b";
  auto files = std::make_shared<const sftp::LinuxFileSystem>();
  FilePane pane(app::PaneSide::Local, 4, "");
  bool loaded = false;
  pane.on_event = [&](PaneEvent) { loaded = true; };
  pane.spawn_listing_load(root.string(), NavigationKind::Navigate, files);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));

  // The cases run in order on one folder, each starting from what the one before left: "new", made
  // by the second, is still expected in the last two. A case that fails must leave the rows as
  // they were.
  struct Case {
    const char* what;
    ssh::sftp::FileOperation operation;
    bool fails;
    std::vector<std::string> rows;
  } cases[] = {
      {"rename onto an existing name",
       ssh::sftp::operation::Rename{(root / "a.txt").string(), (root / "b.txt").string()},
       true,
       {"..", "folder", "a.txt", "b.txt"}},
      {"new folder",
       ssh::sftp::operation::CreateFolder{(root / "new").string()},
       false,
       {"..", "folder", "new", "a.txt", "b.txt"}},
      {"to the trash",
       ssh::sftp::operation::Delete{{(root / "folder").string(), (root / "a.txt").string()}},
       false,
       {"..", "new", "b.txt"}},
      {"permissions are not offered here",
       ssh::sftp::operation::SetPermissions{{(root / "b.txt").string()}, 0700},
       true,
       {"..", "new", "b.txt"}},
  };
  for (auto& c : cases) {
    // A fresh one for each case, so no error carries over. The wait below must succeed before it
    // goes out of scope, as the callback points to it.
    Done done;
    run_local_pane_operation(pane, files, c.operation, done.take());
    ASSERT_TRUE(done.wait(pane)) << c.what;
    EXPECT_EQ(done.error.has_value(), c.fails) << c.what;
    // Waited for rather than compared at once, so a listing that arrives a little after the answer
    // still counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(pane) == c.rows; }, 5000)) << c.what;
  }
  // The inner folder is still in its place, so the folder went to the trash whole. The trash lies
  // under the XDG_DATA_HOME set above.
  EXPECT_TRUE(fs::exists(dir.path() / "share" / "Trash" / "files" / "folder" / "inside"));
}

}  // namespace
}  // namespace korvane::explorer::qt
