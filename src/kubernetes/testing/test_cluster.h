/*
 * Builds a whole remote host in a temporary directory: a few programs, a kubeconfig and an SSH
 * server whose sessions see only those. A test makes a Cluster, opens a terminal with connect,
 * hands sender_of's function to the code under test and waits with settled. It ends each view with
 * close while the Cluster still lives.
 */
#pragma once

// A loopback sshd whose host runs Debian's kubectl against the fake API server, for the
// Kubernetes tool's widget tests.

#include "terminal/qt/terminal_view.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "i18n/i18n.h"
#include "kubernetes/details.h"
#include "kubernetes/testing/details_state.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "testsupport/kube_api.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "tool_panel/terminal_port.h"
#include "terminal/testing/session_threads.h"

namespace korvane::kubernetes {

struct Cluster {
  Cluster() : dir("korvane-kube-ui") {
    namespace fs = std::filesystem;
    i18n::set_locale("en");
    // PATH will name this directory alone, so the host's shell finds by name just the programs
    // linked here. A command that needs another one must have it added.
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink(*testsupport::find_program("dash"), bin / "sh");
    fs::create_symlink(api.kubectl(), bin / "kubectl");
    for (const char* p : {"gzip", "base64"}) fs::create_symlink(*testsupport::find_program(p), bin / p);
    // A quote and non-ASCII characters in the context names make any command that carries them
    // depend on correct shell quoting.
    api.write_kubeconfig(dir.path() / "config", {"it's", "本番"}, "it's");
    testsupport::SshdOptions options;
    // SetEnv separates its assignments by blanks and the paths are not quoted, so the temporary
    // path must contain none.
    options.extra_config.push_back("SetEnv PATH=" + bin.string() + " KUBECONFIG=" + (dir.path() / "config").string() +
                                   " HOME=" + dir.path().string());
    server = std::make_unique<testsupport::SshdServer>(std::move(options));
    world.trust(*server);
  }
  std::unique_ptr<terminal::TerminalView> connect() {
    auto view = std::make_unique<terminal::TerminalView>(
        std::make_shared<ssh_terminal::SshTransportFactory>(world.request,
                                                            ssh::testing::plan_for(*server, ssh::AuthKind::Key)),
        terminal::TerminalViewOptions{}, nullptr);
    // The wait runs the event loop for up to 30 seconds. A timeout records a failure but still
    // returns the view, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000));
    return view;
  }
  static void close(terminal::TerminalView& view) {
    // Closing has to begin before the wait, which gives the session's threads up to 10 seconds to
    // finish.
    view.engine().begin_closing();
    terminal::testing::wait_session_threads(view.engine(), std::chrono::seconds(10));
  }

  // Members are destroyed in reverse order, so the server goes before the API server and the
  // directory its sessions use.
  testsupport::TempDir dir;
  testsupport::KubeApiServer api;
  std::unique_ptr<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
};

// Over the terminal's port, as the panel sends: nothing once the view is gone.
inline SendExec sender_of(terminal::TerminalView& view) {
  // The function holds the port, not a reference to the view.
  return [port = tool_panel::terminal_port(view)](std::string command) { return port->run(std::move(command)); };
}

// True means that no load is under way, not that one succeeded: it returns at once if none has
// started, and the error has to be checked apart.
inline bool settled(KubernetesDetails& details) {
  return QTest::qWaitFor([&] { return !testing::state_of(details).loading(); }, 30000);
}

}  // namespace korvane::kubernetes
