/*
 * Drives check_server_key without a network, against a known-hosts file in a temporary folder.
 * Each run parses the offered key from text, spawns the check on its own io_context and answers
 * the question with trust. A hook that fires while the question is open edits the file, which lets
 * the tests see how saving treats an entry written in between.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fstream>

#include "base/read_rest.h"
#include "ssh/prompt.h"
#include "ssh/connection/session.h"
#include "testsupport/temp_dir.h"

namespace korvane::ssh {
namespace {

const std::string kEd = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHQcqLg4nvv7KhdoQeErECzwNNJ71Px4OblEiRAZS8ri";
const std::string kEc =
    "ecdsa-sha2-nistp256 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBAKSbmDpFhYo4BFII/o4pF2qOsFU35flwnHRbLYqDd2InA6Pu6ByV5fsqWmwFepXgaAGoBN4ixUt14ck80i2VRs=";

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

// Runs the check for `offered` while the owner, before trusting, lets `meanwhile`
// change the file as another connection would.
struct Check {
  testsupport::TempDir dir;
  // Initialised from dir, so it has to stay declared after it.
  std::filesystem::path file = dir.path() / "known_hosts";
  std::function<void()> meanwhile = [] {};
  int questions = 0;

  Result<bool> run(const std::string& offered_line) {
    asio::io_context io;
    base::CancelSender cancel(false);
    std::shared_ptr<Prompter> prompter;
    // Declared before it is assigned because the callback captures the variable by reference and
    // uses it to answer its own question.
    prompter = new_client_handler(
        [&](const ConnectionPrompt&, std::uint64_t id) {
          ++questions;
          // Must run before the answer, so that the save that follows trust finds the changed
          // file.
          meanwhile();
          complete_pending_reply(*prompter, id, PromptAnswer::trust());
          return true;
        },
        cancel.subscribe());
    ConnectionTask task(io.get_executor(), prompter);
    SessionHandler handler{
        "alpha", file, std::nullopt, known_hosts_lock(file), prompter, std::make_shared<FingerprintSlot>(), 2222};
    testsupport::TempDir keydir;
    auto one = keydir.write("kh", "k " + offered_line + "\n");
    // Looking up the made-up host "k" in a one-line file turns the key text into a PublicKey;
    // at(0) throws if the line gave no key.
    PublicKey key = lookup_known_hosts("k", 22, one)->at(0);
    std::optional<Result<bool>> out;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { out = co_await check_server_key(task, handler, key); }, asio::detached);
    io.run();
    // Holds for failed checks too: the fingerprint is recorded whether or not the key ends up
    // trusted.
    EXPECT_EQ(handler.fingerprint_slot->text, fingerprint_text(key));
    return std::move(*out);
  }
};

TEST(HostKeyCheck, AKeySavedByAnotherConnectionMeanwhileIsTrustedWithoutASecondLine) {
  Check c;
  c.meanwhile = [&] { std::ofstream(c.file, std::ios::app) << "[alpha]:2222 " << kEd << "\n"; };
  auto r = c.run(kEd);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  // Exactly the line the hook wrote: the save noticed the same key and added nothing.
  EXPECT_EQ(read(c.file), "[alpha]:2222 " + kEd + "\n");
}

TEST(HostKeyCheck, ADifferentKeySavedMeanwhileFailsTheSave) {
  Check c;
  c.meanwhile = [&] { std::ofstream(c.file, std::ios::app) << "[alpha]:2222 " << kEc << "\n"; };
  auto r = c.run(kEd);
  ASSERT_FALSE(r);
  const auto* const known_hosts_error = r.error().get<KnownHostsError>();
  ASSERT_NE(known_hosts_error, nullptr);
  EXPECT_EQ(known_hosts_error->kind, KnownHostsError::Kind::ChangedWhileSaving);
  // The other connection's entry survives and the offered key is not added beside it.
  EXPECT_EQ(read(c.file), "[alpha]:2222 " + kEc + "\n");
}

TEST(HostKeyCheck, ASavedKeyIsTrustedWithoutAQuestionAndAnUnwritableFileFailsTheSave) {
  Check saved;
  // The offered key is the second entry for the host, so a first entry that differs must not be
  // reported as a changed key.
  std::ofstream(saved.file) << "[alpha]:2222 " << kEc << "\n[alpha]:2222 " << kEd << "\n";
  EXPECT_TRUE(*saved.run(kEd));
  EXPECT_EQ(saved.questions, 0);

  Check blocked;
  std::filesystem::create_directory(blocked.file);  // a folder where the file should be
  auto r = blocked.run(kEd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("couldn't read the known hosts file", 0), 0u) << r.error().text();
}

}  // namespace
}  // namespace korvane::ssh
