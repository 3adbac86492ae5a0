// The listing script, the operations and the queries through our SSH transport on a
// loopback sshd, against a real Docker engine of this test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "docker/details.h"
#include "docker/testing/docker_login.h"
#include "docker/linux.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/dockerd.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "tool_panel/testing/ssh_host.h"

namespace korvane::docker {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Handing out a reference to the pointer itself lets EngineEnd destroy the engine, or find null,
// without starting one.
std::unique_ptr<testsupport::DockerEngine>& shared_engine() {
  static std::unique_ptr<testsupport::DockerEngine> engine;
  return engine;
}

// The engine starts on the first call, so a run that selects none of these tests starts nothing. A
// call after EngineEnd's reset would start a new engine.
testsupport::DockerEngine& engine() {
  if (!shared_engine()) shared_engine() = std::make_unique<testsupport::DockerEngine>();
  return *shared_engine();
}

// The engine ends with the binary, with every container it ran and its folder.
class EngineEnd : public ::testing::Environment {
 public:
  // Runs once after the last test, while the library's and the program's statics are still alive.
  // Resetting a null pointer does nothing, so a run that needed no engine ends the same way.
  void TearDown() override { shared_engine().reset(); }
};
// The variable's initialiser makes the registration happen during static initialisation, ahead of
// the test run. GoogleTest takes ownership of the object and deletes it.
const auto* const kEngineEnd = ::testing::AddGlobalTestEnvironment(new EngineEnd);

using testing::Login;

// The login's files stand before the sshd that runs its commands, and go after it.
struct LoginFiles {
  // Calling engine() here starts the engine if no test has yet, so its address exists before the
  // login is put together.
  explicit LoginFiles(const Login& login) : login_(login, engine().host()) {}
  testing::DockerLogin login_;
};

// The login's commands run with the engine's socket and the given user and search path.
struct SshHost : LoginFiles, tool_panel::testing::SshHost {
  // Bases are built left to right and destroyed in reverse: login_ is complete when options() is
  // read here. With the two bases swapped, options() would be called on an object not yet
  // constructed.
  explicit SshHost(const Login& login = {}) : LoginFiles(login), tool_panel::testing::SshHost(login_.options()) {}
  DockerListing listing() { return parse_docker_output(output_of(listing_command())); }
  // A later refresh's, with the versions `first` read.
  DockerListing lists_after(const DockerListing& first) {
    // Null when the first listing was a failure. The check below records that without ending the
    // function, so the conditional further down still has to guard the dereference.
    const auto* inv = std::get_if<DockerInventory>(&first);
    EXPECT_TRUE(inv);
    // The lists alone carry no versions. Passing in the first listing's makes the result
    // comparable with it as a whole, version and compose included.
    return parse_docker_output(output_of(lists_command()),
                               inv ? std::optional(DockerVersions{inv->version, inv->compose}) : std::nullopt);
  }
};

// One set of Docker objects serves the whole suite, and the listing test compares exact names. A
// test that adds a container, volume, network or image therefore has to remove it again.
class DockerPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves the suite without its objects; SetUp then skips each test for the same
    // reason, so no test body meets the half-made state.
    if (engine().unavailable()) return;
    image_id_ = engine().import_busybox("tbox:1");
    // A second name for the same image: two references with one id, so that a container started by
    // id belongs to both.
    engine().must({"tag", "tbox:1", "tbox:latest"});
    // A dangling image: its name went to a newer import.
    dangling_id_ = engine().import_busybox("drift:1");
    engine().import_busybox("drift:1");
    engine().must({"network", "create", "shopnet"});
    engine().must({"volume", "create", "shopdata"});
    engine().must({"volume", "create", "spare"});
    // The labels Docker Compose puts on its containers, set by hand: the listing finds a project
    // without Compose having run.
    const std::vector<std::string> compose{"--label", "com.docker.compose.project=shop", "--label",
                                           "com.docker.compose.project.working_dir=/srv/shop"};
    // Labels go between the options and the image, because Docker takes everything after the image
    // name as the container's command.
    auto args = [&](std::vector<std::string> head, std::vector<std::string> tail) {
      head.insert(head.end(), compose.begin(), compose.end());
      head.insert(head.end(), tail.begin(), tail.end());
      return head;
    };
    // The bare name "tbox" means tbox:latest, which decides the image this container counts for.
    // The echo is what the logs test reads back, and the sleep keeps the container running.
    engine().must(args({"run", "-d", "--name", "shop-web-1", "--network", "shopnet", "-v", "shopdata:/data"},
                       {"tbox", "sh", "-c", "echo hello from web; sleep 1000"}));
    // Created but never started: it gives the project a second container that doesn't count as
    // running, and a port that is asked for but not published.
    engine().must(args({"create", "--name", "shop-db-1", "-p", "127.0.0.1:5432:5432"}, {"tbox:1", "sleep", "1000"}));
    // The id reads "sha256:" and then hex digits. Skipping those 7 characters and taking 12 gives
    // the short id, so this container names its image by id prefix instead of by tag.
    engine().must({"run", "-d", "--name", "paused-one", "--network", "none", image_id_.substr(7, 12), "sleep", "1000"});
    engine().must({"pause", "paused-one"});
    // Without -d the client waits for the container to end, so it has already exited when the
    // tests start.
    engine().must({"run", "--name", "exited-one", "--network", "none", "tbox:1", "echo", "done"});
  }

  void SetUp() override {
    if (const auto& why = engine().unavailable()) GTEST_SKIP() << *why;
  }

  // The listed container of that name; a test whose container is missing fails by the exception.
  static const DockerContainer& container(const DockerInventory& inv, std::string_view name) {
    // The result points into `inv`, so the inventory has to outlive it; the listing test keeps its
    // listing in a local variable for that.
    const auto found = std::ranges::find(inv.containers, name, &DockerContainer::name);
    if (found == inv.containers.end()) throw std::logic_error("no container " + std::string(name) + " is listed");
    return *found;
  }

  // Static because GoogleTest builds a new fixture object for each test, while these ids are set
  // once for the suite.
  inline static std::string image_id_;
  inline static std::string dangling_id_;
};

TEST_F(DockerPeer, TheListingReadsEveryKind) {
  SshHost host;
  auto listing = host.listing();
  ASSERT_TRUE(std::holds_alternative<DockerInventory>(listing)) << host.output_of(listing_command());
  // A later refresh lists the same without asking for the versions.
  EXPECT_EQ(host.lists_after(listing), listing);
  // Not const: the first image is erased further down to shift the positions.
  auto& inv = std::get<DockerInventory>(listing);
  EXPECT_TRUE(inv.version.starts_with("20.10")) << inv.version;

  std::vector<std::string> names;
  for (const auto& c : inv.containers) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"exited-one", "paused-one", "shop-db-1", "shop-web-1"}));
  EXPECT_EQ(container(inv, "exited-one").state, ContainerState::Exited);
  EXPECT_EQ(container(inv, "paused-one").state, ContainerState::Paused);
  EXPECT_EQ(container(inv, "shop-db-1").state, ContainerState::Created);
  EXPECT_EQ(container(inv, "shop-db-1").ports, "");  // a created container publishes nothing yet
  const auto& web = container(inv, "shop-web-1");
  EXPECT_EQ(web.state, ContainerState::Running);
  EXPECT_EQ(web.id.size(), 64U);
  EXPECT_EQ(web.mounts, std::vector<std::string>{"shopdata"});
  EXPECT_EQ(web.networks, std::vector<std::string>{"shopnet"});

  ASSERT_EQ(inv.projects.size(), 1U);
  EXPECT_EQ(inv.projects[0].name, "shop");
  EXPECT_EQ(inv.projects[0].working_dir, "/srv/shop");
  // Positions in the name order checked above: exited-one 0, paused-one 1, shop-db-1 2, shop-web-1
  // 3. Of the two here, shop-db-1 is merely created, so the running count is 1.
  EXPECT_EQ(inv.projects[0].containers, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(inv.projects[0].running, 1U);

  ASSERT_EQ(inv.volumes.size(), 2U);
  EXPECT_EQ(inv.volumes[0].name, "shopdata");
  EXPECT_EQ(inv.volumes[0].used_by, std::vector<std::string>{"shop-web-1"});
  EXPECT_TRUE(inv.volumes[1].used_by.empty());

  // tbox:1 by tag and by id prefix, tbox:latest (the same image) by the bare name and the
  // id prefix; the dangling one last.
  std::vector<std::string> images;
  for (const auto& i : inv.images) images.push_back(i.name);
  const std::string dangling = dangling_id_.substr(7, 12);
  // An assertion that ends the test, since the lines below index into this list. The untagged
  // image takes its short id as its name.
  ASSERT_EQ(images, (std::vector<std::string>{"drift:1", "tbox:1", "tbox:latest", dangling}));
  // With drift:1 gone, position 0 is tbox:1, 1 is tbox:latest and 2 is the dangling image.
  inv.images.erase(inv.images.begin());
  // exited-one and shop-db-1 named the tag tbox:1. paused-one named the id, which tbox:latest
  // shares, so it appears in both lists.
  EXPECT_EQ(inv.images[0].used_by, (std::vector<std::string>{"exited-one", "paused-one", "shop-db-1"}));
  EXPECT_EQ(inv.images[1].used_by, (std::vector<std::string>{"paused-one", "shop-web-1"}));
  EXPECT_EQ(inv.images[2].reference, std::nullopt);
  EXPECT_TRUE(inv.images[0].size.ends_with(" MB")) << inv.images[0].size;

  std::vector<std::string> networks;
  for (const auto& n : inv.networks) networks.push_back(n.name);
  EXPECT_EQ(networks, (std::vector<std::string>{"bridge", "host", "none", "shopnet"}));
  // exited-one still counts as a user of its network although it has ended.
  EXPECT_EQ(inv.networks[2].used_by, (std::vector<std::string>{"exited-one", "paused-one"}));
  EXPECT_EQ(inv.networks[3].used_by, std::vector<std::string>{"shop-web-1"});
}

TEST_F(DockerPeer, OperationsAndDockersRefusals) {
  SshHost host;
  // Goes the way of a real operation: build the command, run it over SSH, and read the trailing
  // status. No value means Docker reported success, otherwise the text says why it failed.
  const auto run = [&](const std::optional<std::string>& command) {
    EXPECT_TRUE(command);
    return describe_docker_error(host.output_of(*command));
  };
  // An image used by containers under two names cannot go.
  const auto image_in_use = run(remove_command(DockerObjectKind::Image, image_id_.substr(7, 12)));
  ASSERT_TRUE(image_in_use);
  EXPECT_NE(image_in_use->find("conflict"), std::string::npos) << *image_in_use;
  // A shell that ends on TERM, so that stop and restart take no grace period.
  const std::string busy = engine().must({"create", "--name", "busy-one", "--network", "none", "tbox:1", "sh", "-c",
                                          "trap \"exit 0\" TERM; sleep 1000 & wait"});
  // `create` printed the container's id, which the commands below address. Its sleep runs in the
  // background because a shell handles a trapped signal at once during `wait`, but would first sit
  // out a foreground sleep.
  const std::vector<std::string> one{busy};
  EXPECT_EQ(run(control_command(one, ContainerCommand::Start)), std::nullopt);
  // Asked of the engine directly, so the check doesn't rest on the commands under test.
  EXPECT_EQ(engine().must({"inspect", "-f", "{{.State.Status}}", busy}), "running");
  EXPECT_EQ(run(control_command(one, ContainerCommand::Restart)), std::nullopt);
  // The restart left the container running, so this removal has to be refused. The same command
  // succeeds below once the container has stopped, which fixes the order of these steps.
  const auto refused = run(remove_command(DockerObjectKind::Container, busy));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("cannot remove a running container"), std::string::npos) << *refused;
  EXPECT_EQ(run(control_command(one, ContainerCommand::Stop)), std::nullopt);
  EXPECT_EQ(engine().must({"inspect", "-f", "{{.State.Status}}", busy}), "exited");
  EXPECT_EQ(run(remove_command(DockerObjectKind::Container, busy)), std::nullopt);

  const auto in_use = run(remove_command(DockerObjectKind::Volume, "shopdata"));
  ASSERT_TRUE(in_use);
  EXPECT_NE(in_use->find("volume is in use"), std::string::npos) << *in_use;
  // Docker's standard lead-in is dropped from the text the user reads.
  EXPECT_EQ(in_use->find("Error response from daemon"), std::string::npos) << *in_use;
  // The name keeps to the characters quote_docker_args accepts, so the command is built and the
  // refusal comes from Docker.
  const auto missing = run(remove_command(DockerObjectKind::Container, "no-such-one"));
  EXPECT_EQ(missing, "Error: No such container: no-such-one");

  engine().must({"volume", "create", "doomed"});
  EXPECT_EQ(run(remove_command(DockerObjectKind::Volume, "doomed")), std::nullopt);
  const std::string net = engine().must({"network", "create", "doomednet"});
  EXPECT_EQ(run(remove_command(DockerObjectKind::Network, net)), std::nullopt);
  // docker() hands back the exit code, and failure is the expected result: the network must be
  // gone.
  EXPECT_NE(engine().docker({"network", "inspect", net}).exit_code, 0);
}

TEST_F(DockerPeer, InspectAndLogs) {
  SshHost host;
  const std::string web = engine().must({"inspect", "-f", "{{.Id}}", "shop-web-1"});
  const auto read =
      read_container_inspect(QueryOutput{host.output_of(*inspect_command(DockerObjectKind::Container, web))});
  ASSERT_TRUE(std::holds_alternative<ContainerInspect>(read));
  const auto& c = std::get<ContainerInspect>(read);
  EXPECT_EQ(c.name, "shop-web-1");
  EXPECT_EQ(c.image, "tbox");
  // The arguments are joined by blanks without quotes, so the text is for reading and can't be
  // split back into the original arguments.
  EXPECT_EQ(c.command, "sh -c echo hello from web; sleep 1000");
  ASSERT_EQ(c.mounts.size(), 1U);
  EXPECT_EQ(c.mounts[0], (std::pair<std::string, std::string>{"shopdata", "/data"}));
  EXPECT_NE(std::ranges::find(c.labels, std::pair<std::string, std::string>{"com.docker.compose.project", "shop"}),
            c.labels.end());

  const std::string db = engine().must({"inspect", "-f", "{{.Id}}", "shop-db-1"});
  const auto db_read =
      read_container_inspect(QueryOutput{host.output_of(*inspect_command(DockerObjectKind::Container, db))});
  ASSERT_TRUE(std::holds_alternative<ContainerInspect>(db_read));
  EXPECT_TRUE(std::get<ContainerInspect>(db_read).ports.empty());  // not started: nothing bound yet

  const auto logs = read_container_logs(QueryOutput{host.output_of(*logs_command(web))});
  ASSERT_TRUE(std::holds_alternative<std::string>(logs));
  // The leading blank requires something before the message on its line, which the container
  // itself didn't print. The match at the very end also shows that echo's line break was removed.
  EXPECT_TRUE(std::get<std::string>(logs).ends_with(" hello from web")) << std::get<std::string>(logs);
  // This container never ran and so printed nothing; that comes back as a failure with a text, not
  // as an empty string.
  EXPECT_EQ(read_container_logs(QueryOutput{host.output_of(*logs_command(db))}),
            (std::variant<std::string, QueryFailure>(QueryFailure{"No output"})));

  // The reader takes the kind from the row, so the row is filled by hand with just the fields this
  // test needs.
  DockerObjectRow volume;
  volume.kind = DockerObjectKind::Volume;
  volume.used_by = {"shop-web-1"};
  const auto sections =
      read_object_inspect(volume, QueryOutput{host.output_of(*inspect_command(volume.kind, "shopdata"))});
  ASSERT_TRUE(std::holds_alternative<std::vector<DetailsSection>>(sections));
  // "local" is Docker's default volume driver, which shopdata got because none was named.
  EXPECT_EQ(std::get<std::vector<DetailsSection>>(sections)[0].rows[1].value, "local");
  DockerObjectRow network;
  network.kind = DockerObjectKind::Network;
  const auto gone = read_object_inspect(network, QueryOutput{host.output_of(*inspect_command(network.kind, "nonet"))});
  EXPECT_EQ(gone, ObjectDetails(QueryFailure{"Couldn’t read this network. It may have been deleted."}));
  DockerObjectRow image;
  image.kind = DockerObjectKind::Image;
  const auto image_sections =
      read_object_inspect(image, QueryOutput{host.output_of(*inspect_command(image.kind, "tbox:1"))});
  ASSERT_TRUE(std::holds_alternative<std::vector<DetailsSection>>(image_sections));
  EXPECT_EQ(std::get<std::vector<DetailsSection>>(image_sections)[0].rows[0].value, image_id_.substr(7));
}

TEST_F(DockerPeer, AUserOutsideTheDockerGroupNeedsSudo) {
  if (!testsupport::find_program("sudo") || !testsupport::find_program("setpriv")) GTEST_SKIP() << "no sudo";
  {
    // `docker version` fails for this user, so the command prefix falls back to `sudo -n docker`.
    // The -n makes sudo fail instead of waiting for a password nobody can type.
    SshHost host(Login{.user = "nobody"});
    EXPECT_EQ(host.listing(), DockerListing(listing::Failed{"Permission denied: log in as root, add this user to the "
                                                            "docker group, or give it passwordless sudo"}));
  }
  // A rule without a password, keeping the engine's address through sudo.
  const fs::path rule = "/etc/sudoers.d/korvane-docker-test-" + std::to_string(::getpid());
  {
    // The inner block closes the stream, so the rule is fully written before its mode changes and
    // sudo reads it.
    std::ofstream out(rule);
    // sudo normally resets the environment. Without env_keep the client would lose DOCKER_HOST and
    // look for an engine at its default address instead of the test's.
    out << "Defaults:nobody env_keep += \"DOCKER_HOST\", secure_path=\"/usr/bin:/bin\"\n"
           "nobody ALL=(root) NOPASSWD: /usr/bin/docker\n";
  }
  // Replaces the mode with 0440, the usual one for sudoers files; sudo refuses rules that others
  // could write to.
  fs::permissions(rule, fs::perms::owner_read | fs::perms::group_read);
  {
    SshHost host(Login{.user = "nobody"});
    const auto listing = host.listing();
    // A failed expectation lets the test go on, so the rule is still removed below.
    EXPECT_TRUE(std::holds_alternative<DockerInventory>(listing)) << host.output_of(listing_command());
  }
  fs::remove(rule);
}

TEST_F(DockerPeer, NoDockerOnThePath) {
  // The prefix adds these folders to every search path: a client there is found anyway.
  if (fs::exists("/usr/local/bin/docker") || fs::exists("/opt/homebrew/bin/docker"))
    GTEST_SKIP() << "another docker client lies in /usr/local/bin";
  SshHost host(Login{.path = "/bin"});
  EXPECT_EQ(host.listing(), DockerListing(listing::Missing{}));
}

TEST_F(DockerPeer, AListingOverTheReplyLimitIsCut) {
  // 300 kB of labels each (the client reads lines of up to 64 kB): four containers are
  // more than the transport keeps.
  testsupport::TempDir dir("korvane-docker-labels");
  std::string lines;
  // A line is 61,440 filler bytes plus "big0=", 61,445 in all and under the 65,536 limit. Five
  // make about 307 kB per container, and four containers about 1.2 MB.
  for (int i = 0; i < 5; ++i) lines += "big" + std::to_string(i) + "=" + std::string(60 * 1024, 'x') + "\n";
  const auto labels = dir.write("labels", lines);
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i)
    made.push_back(engine().must({"create", "--name", "big-" + std::to_string(i), "--label-file", labels.string(),
                                  "--network", "none", "tbox:1"}));
  SshHost host;
  // Takes the transport's whole reply instead of its text, because the flag for a cut output is
  // checked below.
  const auto reply = host.reply_of(listing_command());
  // The containers go before the first assertion, so a failure can't leave them in the listings of
  // later tests.
  std::vector<std::string> rm{"rm"};
  rm.insert(rm.end(), made.begin(), made.end());
  engine().must(rm);
  const auto* output = std::get_if<terminal::ExecOutput>(&reply);
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->cut);
}

// Last: the engine is gone for the rest of the binary.
TEST_F(DockerPeer, ZTheDaemonStopped) {
  // GoogleTest runs a suite's tests in the order they are defined unless told to shuffle, so this
  // test's place at the end matters, not its name.
  SshHost host;
  const auto before = host.listing();
  // The stopped engine object stays in place, so later engine() calls return it and don't start
  // another.
  engine().stop();
  // With known versions the script asks for the version only once the container listing fails, and
  // that answer has to lead to the same text as the full listing below.
  EXPECT_EQ(host.lists_after(before), DockerListing(listing::Failed{"Docker isn’t running"}));
  EXPECT_EQ(host.listing(), DockerListing(listing::Failed{"Docker isn’t running"}));
}

}  // namespace
}  // namespace korvane::docker
