// A test helper: runs one upload or download batch through a worker and answers
// its questions from a fixed script, so that a test can kill it with SIGKILL at a
// chosen point and run it again on the same data folder.
//
//   transfer_runner DATA PORT USER KEY upload|download SOURCE FOLDER STAGE
//
// STAGE: "none", or an upload checkpoint ("Writing", "BackingUp", "renamed",
// "Publishing") at which it kills itself; a test that kills it mid-data holds it
// there with a relay. Exit 0: every item done.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "keychain/credential_store.h"
#include "ssh/sftp/upload.h"
#include "ssh/sftp/testing/checkpoint.h"
#include "ssh/sftp/testing/worker_fixture.h"

using namespace korvane;
using namespace korvane::ssh::sftp;

int main(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: transfer_runner DATA PORT USER KEY upload|download SOURCE FOLDER STAGE\n";
    return 2;
  }
  const std::filesystem::path data = argv[1];
  const std::string mode = argv[5], source = argv[6], folder = argv[7], stage = argv[8];
  auto context = ssh::default_connection_context(data, std::make_shared<keychain::MemoryCredentialStore>());
  context.ssh_folder = data / "dot-ssh";
  context.agent = ssh::AgentAddress{ssh::AgentAddress::Kind::NamedSocket, (data / "no-agent.sock").string()};
  auto request = ssh::new_connect_request(context, std::make_shared<ssh::TypedSecretCache>());
  ssh::ConnectPlan plan;
  plan.address = "127.0.0.1";
  plan.port = static_cast<std::uint16_t>(std::stoi(argv[2]));
  plan.user = argv[3];
  plan.auth_kind = ssh::AuthKind::Key;
  plan.secret = keychain::SecretId::password(plan.user, plan.address, plan.port);
  plan.key_path = argv[4];
  SftpConnectRequest connect{request, sftp_endpoint(plan), data / "upload-resume", data / "download-resume",
                             PlanSource{std::move(plan)}};

  testing::set_transfer_checkpoint([stage](std::string_view now) {
    if (now == stage) ::raise(SIGKILL);
  });
  testing::Worker w;
  w.answer = [](const TransferQuestion& q) -> std::optional<std::pair<std::uint8_t, std::uint8_t>> {
    std::cerr << "question " << int(q.kind) << " " << q.path << ": " << q.detail.full_text() << "\n";
    if (q.kind == question::kConflict) return std::pair{std::uint8_t{0}, choice::kOverwrite};
    if (q.kind == question::kResumeFound) return std::pair{std::uint8_t{0}, std::uint8_t{4}};
    return std::pair{std::uint8_t{0}, choice::kSkip};
  };
  w.start(connect);
  if (!w.wait_for<Connected>(1)) return 4;
  if (mode == "upload") {
    auto batch = new_upload_batch({source}, folder);
    w.send(request::Upload{*batch});
  } else {
    auto batch = new_download_batch({source}, folder);
    w.send(request::Download{*batch});
  }
  const bool ended = w.run_until([&] { return w.count<BatchEnded>() > 0; }, std::chrono::seconds(120));
  if (!ended) return 5;
  for (auto* f : w.all<BatchFailed>()) std::cerr << "failed: " << f->error.full_text() << "\n";
  auto* last = w.last_snapshot();
  int bad = last && last->state == TransferState::Finished ? 0 : 3;
  if (last)
    for (auto& r : last->results.to_vector())
      if (r.outcome != ItemOutcome::Done) {
        std::cerr << "item " << r.path << " " << int(r.outcome) << (r.error ? ": " + r.error->full_text() : "") << "\n";
        bad = 3;
      }
  w.stop();
  return bad;
}
