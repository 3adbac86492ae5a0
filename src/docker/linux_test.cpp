/*
 * Checks both halves of talking to Docker on a Linux host: the builders that turn a request into
 * shell text, and the parsers that turn the printed answer into a DockerInventory, an outcome such
 * as Missing, Unsupported or Failed, or an error sentence. One test joins the two ends by running
 * the built scripts against a scripted client; the others pass hand-written values straight to the
 * functions. Marker lines such as @@containers split an answer into sections, and a section's
 * records are JSON objects, one a line. Parsed lists are sorted, so expected positions follow that
 * order and not the order of the input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "docker/linux.h"
#include "i18n/lookup.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::docker {
namespace {

class DockerLinux : public ::testing::Test {
 protected:
  // Holds the thread's locale at English from before a test body starts until after it ends,
  // because several tests compare whole English sentences such as "The host didn’t answer".
  i18n::ThreadLocaleOverride english_{i18n::Locale::En};
};

// A stand-in for Docker's client that answers as Docker 24 does, one JSON object a line, and
// logs each call: the scripts run in a real shell, quoted as a host receives them.
constexpr char kStandInDocker[] = R"SH(#!/bin/sh
echo "$*" >> "$(dirname "$0")/calls.log"
case "$1" in
  version) if [ "$2" = --format ]; then echo 24.0.7; fi ;;
  compose) echo 2.24.0 ;;
  ps) printf '%s\n' '{"Command":"\"/docker-entrypoint.…\"","CreatedAt":"2024-05-01 12:34:56 +0200 CEST","ID":"b1f0","Image":"nginx:latest","Labels":"com.docker.compose.project=shop,com.docker.compose.project.working_dir=/srv/shop","LocalVolumes":"1","Mounts":"data","Names":"shop-web-1","Networks":"shop_default","Ports":"0.0.0.0:8080->80/tcp","RunningFor":"2 hours ago","Size":"0B","State":"running","Status":"Up 2 hours"}' ;;
  volume) printf '%s\n' '{"Availability":"N/A","Driver":"local","Group":"N/A","Labels":"","Links":"N/A","Mountpoint":"/var/lib/docker/volumes/data/_data","Name":"data","Scope":"local","Size":"N/A","Status":"N/A"}' ;;
  images) printf '%s\n' '{"Containers":"N/A","CreatedAt":"2024-04-20 09:00:00 +0000 UTC","CreatedSince":"2 weeks ago","Digest":"\u003cnone\u003e","ID":"sha256:a8758716bb6a","Repository":"nginx","SharedSize":"N/A","Size":"187MB","Tag":"latest","UniqueSize":"N/A","VirtualSize":"187MB"}' ;;
  network) printf '%s\n' '{"CreatedAt":"2024-05-01 12:30:00 +0200 CEST","Driver":"bridge","ID":"5e1c","IPv6":"false","Internal":"false","Labels":"","Name":"shop_default","Scope":"local"}' ;;
esac
)SH";

// Runs both scripts end to end: the full listing, which asks for the versions itself, and the
// shorter one, which relies on versions handed to the parser. Both must yield the same containers,
// volumes, images and networks.
TEST_F(DockerLinux, TheScriptsRunInAShellAndTheirOutputReads) {
  testsupport::TempDir dir("korvane-docker-stand-in");
  const auto docker = dir.write("docker", kStandInDocker);
  std::filesystem::permissions(docker, std::filesystem::perms::owner_all);
  struct Case {
    std::string command;
    std::optional<DockerVersions> known;
    std::string version;
    std::optional<std::string> compose;
    std::size_t client_starts;  // besides the prefix's look whether docker answers without sudo
  };
  const Case cases[] = {
      {listing_command(), std::nullopt, "24.0.7", "2.24.0", 6},
      {lists_command(), DockerVersions{"23.0.1", "2.20.0"}, "23.0.1", "2.20.0", 4},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.path() / "calls.log");
    const auto run = testsupport::run({"/bin/sh", "-c", c.command}, std::chrono::seconds(30),
                                      {"PATH=" + dir.path().string() + ":/usr/bin:/bin"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto parsed = parse_docker_output(run.output, c.known);
    ASSERT_TRUE(std::holds_alternative<DockerInventory>(parsed)) << run.output;
    const auto& inv = std::get<DockerInventory>(parsed);
    EXPECT_EQ(inv.version, c.version);
    EXPECT_EQ(inv.compose, c.compose);
    // The sizes are asserted, not merely expected, because the lines after them index the lists:
    // on an empty list the test must stop before it reads element 0.
    ASSERT_EQ(inv.containers.size(), 1u) << run.output;
    const auto& web = inv.containers[0];
    EXPECT_EQ(web.name, "shop-web-1");
    EXPECT_EQ(web.image, "nginx:latest");
    EXPECT_EQ(web.state, ContainerState::Running);
    EXPECT_EQ(web.ports, "8080\u219280/tcp");
    EXPECT_EQ(web.project, "shop");
    EXPECT_EQ(web.working_dir, "/srv/shop");
    ASSERT_EQ(inv.projects.size(), 1u);
    EXPECT_EQ(inv.projects[0].running, 1u);
    ASSERT_EQ(inv.volumes.size(), 1u);
    EXPECT_EQ(inv.volumes[0].mountpoint, "/var/lib/docker/volumes/data/_data");
    // Docker's volume record doesn't name its users; the link comes from the container's Mounts
    // field, which holds "data". Images and networks get their users in the same way, from the
    // container's Image and Networks.
    EXPECT_EQ(inv.volumes[0].used_by, std::vector<std::string>{"shop-web-1"});
    ASSERT_EQ(inv.images.size(), 1u);
    // The id loses its sha256: prefix, the size gains a space before its unit, and the creation
    // time is cut down to its date.
    EXPECT_EQ(inv.images[0].id, "a8758716bb6a");
    EXPECT_EQ(inv.images[0].name, "nginx:latest");
    EXPECT_EQ(inv.images[0].size, "187 MB");
    EXPECT_EQ(inv.images[0].created, "2024-04-20");
    EXPECT_EQ(inv.images[0].used_by, std::vector<std::string>{"shop-web-1"});
    ASSERT_EQ(inv.networks.size(), 1u);
    EXPECT_EQ(inv.networks[0].driver, "bridge");
    EXPECT_EQ(inv.networks[0].used_by, std::vector<std::string>{"shop-web-1"});

    std::ifstream log(dir.path() / "calls.log");
    std::size_t starts = 0;
    for (std::string call; std::getline(log, call);) {
      // A bare "version" is the prefix's look and isn't counted. The call that reads the version
      // carries --format, so it is logged as a longer line and does count.
      if (call != "version") ++starts;
    }
    EXPECT_EQ(starts, c.client_starts);
  }
}

// Pins the exact text of each command. The script sits in single quotes for the outer shell, so
// names are wrapped in double quotes inside it. Commands that change something merge stderr into
// the output and end with a @@status line, which carries docker's exit code inside the text, where
// describe_docker_error reads it.
TEST_F(DockerLinux, CommandBodies) {
  const std::string pre = "sh -c '" + std::string(kDockerPrefix);
  EXPECT_EQ(remove_command(DockerObjectKind::Volume, "data"), pre + "$d volume rm \"data\" 2>&1; echo @@status $?'");
  EXPECT_EQ(remove_command(DockerObjectKind::Container, "abc"), pre + "$d rm \"abc\" 2>&1; echo @@status $?'");
  EXPECT_EQ(remove_command(DockerObjectKind::Image, "nginx:1.25"),
            pre + "$d rmi \"nginx:1.25\" 2>&1; echo @@status $?'");
  EXPECT_EQ(remove_command(DockerObjectKind::Network, "n1"), pre + "$d network rm \"n1\" 2>&1; echo @@status $?'");
  const std::vector<std::string> two{"c1", "c2"};
  EXPECT_EQ(control_command(two, ContainerCommand::Stop), pre + "$d stop \"c1\" \"c2\" 2>&1; echo @@status $?'");
  EXPECT_EQ(control_command(std::vector<std::string>{"c1"}, ContainerCommand::Restart),
            pre + "$d restart \"c1\" 2>&1; echo @@status $?'");
  // With no containers there is no command at all, rather than a docker start without arguments.
  EXPECT_EQ(control_command({}, ContainerCommand::Start), std::nullopt);
  // Inspect commands leave stderr apart and add no status line, so their output holds just what
  // docker prints to stdout. The logs command below merges stderr but has no status line either.
  EXPECT_EQ(inspect_command(DockerObjectKind::Container, "abc123"), pre + "$d inspect \"abc123\"'");
  EXPECT_EQ(inspect_command(DockerObjectKind::Image, "a"), pre + "$d image inspect \"a\"'");
  EXPECT_EQ(inspect_command(DockerObjectKind::Volume, "a"), pre + "$d volume inspect \"a\"'");
  EXPECT_EQ(inspect_command(DockerObjectKind::Network, "a"), pre + "$d network inspect \"a\"'");
  EXPECT_EQ(logs_command("abc"), pre + "$d logs --tail 200 --timestamps \"abc\" 2>&1'");
  // A name that can't be quoted yields no command: the space is refused here, and the leading dash
  // of "-rf" below, which docker would take for options.
  EXPECT_EQ(logs_command("a b"), std::nullopt);
  EXPECT_EQ(remove_command(DockerObjectKind::Volume, "-rf"), std::nullopt);
}

// Arguments are checked against a narrow set of characters instead of being escaped. They end up
// in double quotes within a single-quoted script, where a single quote would end the outer quoting
// and $, a backtick or a double quote would still act in the inner shell.
TEST_F(DockerLinux, QuoteDockerArgs) {
  const std::vector<std::string> two{"web-1", "my_volume"};
  EXPECT_EQ(quote_docker_args(two), "\"web-1\" \"my_volume\"");
  // 255 characters is the longest name accepted; the list of bad names below holds one of 256 to
  // pin the other side of the limit.
  EXPECT_EQ(quote_docker_args(std::vector<std::string>{std::string(255, 'a')}), "\"" + std::string(255, 'a') + "\"");
  EXPECT_EQ(quote_docker_args(std::vector<std::string>{"sha256:ab/c.d"}), "\"sha256:ab/c.d\"");
  for (const std::string& bad : std::vector<std::string>{"a b", "a'b", "a$b", "caf\u00e9", "-a", ".a", "_a", "/a", "",
                                                         std::string(256, 'a'), "a\"b", "a;b", "a`b"}) {
    // One bad name refuses the whole list: "ok" comes first in each pair and still nothing is
    // returned, so a command never runs on part of what was asked.
    EXPECT_EQ(quote_docker_args(std::vector<std::string>{"ok", bad}), std::nullopt) << bad;
  }
  // An empty list gives nullopt, not an empty text, so a caller can't build a command that lacks
  // its arguments.
  EXPECT_EQ(quote_docker_args({}), std::nullopt);
}

// A known lower-case state wins, even over a status that contradicts it: "exited" with "Up 2
// hours" is Exited. Otherwise the start of the status decides, with regard to case, and whatever
// matches nothing, such as "U" or "up 3 minutes", falls back to Exited. "Up 3 minutes (Paused)"
// also begins with "Up", so the paused form has to be told apart before the answer Running is
// given.
TEST_F(DockerLinux, ContainerStateFrom) {
  struct Case {
    std::string_view state, status;
    ContainerState want;
  };
  const Case cases[] = {
      {"running", "Exited (0) 2 days ago", ContainerState::Running},
      {"paused", "", ContainerState::Paused},
      {"restarting", "", ContainerState::Restarting},
      {"created", "", ContainerState::Created},
      {"exited", "Up 2 hours", ContainerState::Exited},
      {"dead", "", ContainerState::Dead},
      {"removing", "", ContainerState::Removing},
      {"Running", "Up 1 second", ContainerState::Running},  // the status decides an unknown state
      {"", "Up 3 minutes (Paused)", ContainerState::Paused},
      {"", "Up 3 minutes", ContainerState::Running},
      {"", "Exited (0) 2 days ago", ContainerState::Exited},
      {"", "", ContainerState::Exited},
      {"", "U", ContainerState::Exited},
      {"", "Restarting (1) 5 seconds ago", ContainerState::Restarting},
      {"", "Created", ContainerState::Created},
      {"", "Dead", ContainerState::Dead},
      {"", "Removal In Progress", ContainerState::Removing},
      {"", "up 3 minutes", ContainerState::Exited},
  };
  for (const auto& c : cases) EXPECT_EQ(container_state_from(c.state, c.status), c.want) << c.state << "|" << c.status;
}

TEST_F(DockerLinux, FieldFormats) {
  struct Port {
    std::string_view in, out;
  };
  for (const auto& [in, out] : std::initializer_list<Port>{
           {"0.0.0.0:8080->80/tcp, [::]:8080->80/tcp", "8080\u219280/tcp, [::]:8080\u219280/tcp"},
           {"0.0.0.0:5432->5432/tcp", "5432\u21925432/tcp"},
           {"127.0.0.1:8080->80/tcp", "127.0.0.1:8080\u219280/tcp"},
           {"", ""},
           {"80/tcp, , 443/tcp", "80/tcp, 443/tcp"},
       })
    EXPECT_EQ(normalise_ports(in), out) << in;
  // Entries are trimmed and blank ones dropped, with the order kept; an empty text gives an empty
  // list, not a list of one empty entry.
  EXPECT_EQ(split_docker_list("data , ,/srv/app"), (std::vector<std::string>{"data", "/srv/app"}));
  EXPECT_EQ(split_docker_list(""), std::vector<std::string>{});
  // The space goes where the number ends, and the decimal point belongs to the number: 1.02kB
  // becomes 1.02 kB. Without a unit nothing is added, and without a number the space still comes
  // first.
  for (const auto& [in, out] : std::initializer_list<Port>{
           {"512MB", "512 MB"}, {"1.02kB", "1.02 kB"}, {"0B", "0 B"}, {"123", "123"}, {"MB", " MB"}})
    EXPECT_EQ(spaced_size(in), out) << in;
}

// Builds a complete answer with a fixed version and no compose version. The arguments run
// containers, images, volumes, networks, while the text has volumes before images. Each non-empty
// argument must end in a newline, or the next marker would be glued to its last record and no
// longer stand at the start of a line.
std::string listing(std::string_view containers, std::string_view images = "", std::string_view volumes = "",
                    std::string_view networks = "") {
  return "@@version\n24.0.7\n@@compose\n\n@@containers\n" + std::string(containers) + "@@volumes\n" +
         std::string(volumes) + "@@images\n" + std::string(images) + "@@networks\n" + std::string(networks);
}

// Parses without known versions, so the text needs its own version section. A fatal gtest
// assertion can't be used in a function that returns a value; a failed parse is therefore recorded
// and an empty inventory returned, which the callers' size assertions then catch.
DockerInventory inventory_of(const std::string& output) {
  auto parsed = parse_docker_output(output);
  EXPECT_TRUE(std::holds_alternative<DockerInventory>(parsed)) << output;
  if (!std::holds_alternative<DockerInventory>(parsed)) return {};
  return std::get<DockerInventory>(std::move(parsed));
}

// A container uses an image by the image's reference, ":latest" understood, or by an id of
// twelve hex digits or more that is a prefix of the image's id or begins with it.
TEST_F(DockerLinux, ContainerUsesImage) {
  const std::string tagged = R"({"ID":"0123456789ab","Repository":"nginx","Tag":"latest"})";
  const std::string untagged = R"({"ID":"sha256:0123456789ab","Repository":"<none>","Tag":"<none>"})";
  const std::string long_id = "sha256:0123456789ab" + std::string(52, 'c');
  struct Case {
    std::string container;
    const std::string* image;
    bool uses;
  };
  // The long id has 64 hex digits and begins with the image's 12, so it matches; "012345" is a
  // true prefix of the image's id but too short to count. "nginx" gets ":latest" and matches,
  // while "nginx:1" names another tag.
  const Case cases[] = {
      {"nginx:latest", &tagged, true},    {"nginx", &tagged, true},          {"nginx:1", &tagged, false},
      {long_id, &untagged, true},         {"0123456789ab", &untagged, true}, {"012345", &untagged, false},
      {"0123456789AB", &untagged, false},  // a prefix is compared byte for byte
      {"0123456789", &untagged, false},    // too short to be an id
  };
  for (const auto& c : cases) {
    // The first literal stops inside the open Image text, and the piece after the container's
    // value closes the text, the object and the line.
    const auto inv =
        inventory_of(listing(R"({"ID":"c1","Names":"user","Image":")" + c.container + "\"}\n", *c.image + "\n"));
    ASSERT_EQ(inv.images.size(), 1U) << c.container;
    EXPECT_EQ(inv.images[0].used_by == std::vector<std::string>{"user"}, c.uses) << c.container;
  }
}

TEST_F(DockerLinux, ListingOutcomes) {
  struct Case {
    std::string output;
    DockerListing want;
  };
  // The first marker decides. @@missing wins even when a version follows; text with no marker, an
  // unknown marker or a marker after a space is Unsupported. Under @@version the first non-blank
  // line must be a version, otherwise it becomes the failure's message: recognised errors get a
  // sentence of their own, others are trimmed and lose the daemon prefix. A warning ahead of
  // 24.0.7 is therefore a failure too.
  const Case cases[] = {
      {"@@missing\nLinux\n", listing::Missing{}},
      {"@@missing\nDarwin\n", listing::Missing{}},
      {"@@missing\n@@version\n24.0.7\n", listing::Missing{}},
      {"\n\n  \n", listing::Unsupported{}},
      {"fish: Unknown command: if\n", listing::Unsupported{}},
      {"@@other\n1\n", listing::Unsupported{}},
      {" @@version\n24.0.7\n", listing::Unsupported{}},
      {"@@version\nCannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n",
       listing::Failed{"Docker isn’t running"}},
      {"@@version\nsudo: a password is required\n",
       listing::Failed{
           "Permission denied: log in as root, add this user to the docker group, or give it passwordless sudo"}},
      {"@@version\npermission denied while trying to connect to the docker API at unix:///run/docker.sock\n",
       listing::Failed{
           "Permission denied: log in as root, add this user to the docker group, or give it passwordless sudo"}},
      {"@@version\nError response from daemon: client version 1.40 is too old\n",
       listing::Failed{"client version 1.40 is too old"}},
      {"@@version\n  something odd  \nmore\n", listing::Failed{"something odd"}},
      {"@@version\n", listing::Failed{""}},
      {"@@version\nWARNING: banner\n24.0.7\n", listing::Failed{"WARNING: banner"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_docker_output(c.output), c.want) << c.output;

  // The lists alone, with the versions an earlier listing read.
  const DockerVersions known{"24.0.7", "2.24.0"};
  DockerInventory listed;
  listed.version = "24.0.7";
  listed.compose = "2.24.0";
  // With known versions the answer may start at @@containers. A @@version section there explains
  // why the container listing failed, so its error is reported instead of an empty inventory. The
  // first case compares the whole inventory, which also proves that its four lists are empty.
  const Case with_known[] = {
      {"@@containers\n@@volumes\n@@images\n@@networks\n", listed},
      {"@@missing\nLinux\n", listing::Missing{}},
      {"fish: Unknown command: if\n", listing::Unsupported{}},
      {"@@volumes\n", listing::Unsupported{}},
      {"@@containers\n@@version\nCannot connect to the Docker daemon at unix:///var/run/docker.sock.\n@@volumes\n",
       listing::Failed{"Docker isn’t running"}},
  };
  for (const auto& c : with_known) EXPECT_EQ(parse_docker_output(c.output, known), c.want) << c.output;
  // The container listing failed and the version answered after all: it is the one read.
  const auto late = parse_docker_output("@@containers\n@@version\n25.0.1\n@@volumes\n", known);
  ASSERT_TRUE(std::holds_alternative<DockerInventory>(late));
  EXPECT_EQ(std::get<DockerInventory>(late).version, "25.0.1");
  EXPECT_EQ(std::get<DockerInventory>(late).compose, "2.24.0");
  // The same kind of text without known versions is Unsupported, as nothing supplies a version.
  // The expected value is wrapped in DockerListing because a variant doesn't compare directly with
  // one of its alternatives.
  EXPECT_EQ(parse_docker_output("@@containers\n@@volumes\n"), DockerListing(listing::Unsupported{}));
  // A banner before the first marker is nobody's.
  const auto inv = inventory_of("Welcome!\r\n@@version\r\n 24.0.7 \r\n@@compose\r\n\r\n@@containers\r\n");
  EXPECT_EQ(inv.version, "24.0.7");
  EXPECT_EQ(inv.compose, std::nullopt);
}

TEST_F(DockerLinux, ContainersAndProjects) {
  // Two lines are dropped for not being valid JSON: the one cut off mid-text and the one with
  // words after its object; blank lines are skipped. That leaves five records. The literal with
  // "(Paused)" needs its own delimiter, since a parenthesis followed by a quote would end a plain
  // raw string.
  const auto inv = inventory_of(listing(
      R"({"ID":"b1","Names":"shop-web-1","Image":"nginx","State":"running","Labels":"com.docker.compose.project=shop,com.docker.compose.project.working_dir=/srv/b","Mounts":"data , ,/srv/app","Networks":"bridge,shop_default"})"
      "\n"
      "{\"ID\":\"cut\",\"Names\":\"half\n"
      "\n"
      R"(  {"ID":"a1","Names":"shop-db-1","State":"exited","Labels":"com.docker.compose.project=shop,com.docker.compose.project.config_files=/a.yml,/b.yml,com.docker.compose.project.working_dir=/srv/a"} )"
      "\n"
      R"j({"ID":"z1","Names":"alone","Status":"Up 3 minutes (Paused)","Labels":",orphan,x=1,x=2","Ports":"0.0.0.0:80->80/tcp"})j"
      "\n"
      R"({"ID":"e1","Names":"empty-project","State":"paused","Labels":"com.docker.compose.project="} trailing)"
      "\n"
      R"({"ID":7,"Names":["n"],"State":null})"
      "\n"
      R"("just a string")"
      "\n"));
  ASSERT_EQ(inv.containers.size(), 5U);
  EXPECT_EQ(inv.version, "24.0.7");
  // By name; the number id and the list name read as empty texts, a string line as an empty record.
  EXPECT_EQ(inv.containers[0].name, "");
  EXPECT_EQ(inv.containers[0].id, "");
  EXPECT_EQ(inv.containers[1].name, "");
  EXPECT_EQ(inv.containers[2].name, "alone");
  // This record has no State, so its status supplies Paused. Its labels include an empty one, one
  // without a value and a repeated key, and none of them makes a project.
  EXPECT_EQ(inv.containers[2].state, ContainerState::Paused);
  EXPECT_EQ(inv.containers[2].ports, "80\u219280/tcp");
  EXPECT_EQ(inv.containers[2].project, std::nullopt);
  EXPECT_EQ(inv.containers[3].name, "shop-db-1");
  // Docker separates labels with commas, and the config_files value holds a comma itself; the
  // working directory after it must still be found.
  EXPECT_EQ(inv.containers[3].working_dir, "/srv/a");
  EXPECT_EQ(inv.containers[4].name, "shop-web-1");
  EXPECT_EQ(inv.containers[4].mounts, (std::vector<std::string>{"data", "/srv/app"}));
  EXPECT_EQ(inv.containers[4].networks, (std::vector<std::string>{"bridge", "shop_default"}));
  ASSERT_EQ(inv.projects.size(), 1U);
  EXPECT_EQ(inv.projects[0].name, "shop");
  // These are positions in the sorted container list, not ids, so sorting or filtering the
  // containers afterwards would make them point at the wrong ones.
  EXPECT_EQ(inv.projects[0].containers, (std::vector<std::size_t>{3, 4}));
  // The directory comes from the first member in name order: shop-db-1 gives /srv/a, although
  // shop-web-1 with /srv/b was listed earlier.
  EXPECT_EQ(inv.projects[0].working_dir, "/srv/a");
  EXPECT_EQ(inv.projects[0].running, 1U);
}

// Only a string member of the line's own object is a field: a later member of the same name
// counts, nested objects and arrays hold no fields.
TEST_F(DockerLinux, FieldsAreTheLinesOwnStringMembers) {
  const auto inv = inventory_of(listing(R"({"Names":"a","Names":5,"ID":"1"})"
                                        "\n"
                                        R"({"Ports":{"Names":"inner"},"Names":"outer","ID":"2"})"
                                        "\n"
                                        R"([{"Names":"in-array","ID":"3"}])"
                                        "\n"
                                        R"({"Names":"b","ID":"4","Mounts":["x"]} )"
                                        "\n"));
  ASSERT_EQ(inv.containers.size(), 4U);
  // The later Names is a number, so this record's name is empty and not "a". It shares that empty
  // name with the array line and stays ahead of it, as in the input.
  EXPECT_EQ(inv.containers[0].id, "1");
  EXPECT_EQ(inv.containers[1].id, "");  // the array line: a record of empty texts
  EXPECT_EQ(inv.containers[2].name, "b");
  EXPECT_TRUE(inv.containers[2].mounts.empty());
  EXPECT_EQ(inv.containers[3].name, "outer");
}

// A project label with an empty value still groups its containers, unlike a missing label, which
// gives nullopt.
TEST_F(DockerLinux, EmptyProjectLabelIsAProject) {
  const auto inv = inventory_of(listing(
      R"({"ID":"e1","Names":"b","State":"paused","Labels":"com.docker.compose.project="})"
      "\n"
      R"({"ID":"e2","Names":"a","State":"restarting","Labels":"com.docker.compose.project=,com.docker.compose.project.working_dir=/w"})"
      "\n"));
  ASSERT_EQ(inv.projects.size(), 1U);
  EXPECT_EQ(inv.projects[0].name, "");
  EXPECT_EQ(inv.projects[0].working_dir, "/w");
  // Paused and restarting containers both count as running here, whereas the exited one in the
  // test above did not.
  EXPECT_EQ(inv.projects[0].running, 2U);
}

TEST_F(DockerLinux, ImagesOrderUsersAndNames) {
  const std::string digits = "0123456789ab" + std::string(52, 'f');
  const auto inv = inventory_of(listing(
      R"({"ID":"c1","Names":"web","Image":"nginx"})"
      "\n"
      R"({"ID":"c2","Names":"byid","Image":"sha256:)" +
          digits +
          R"("})"
          "\n"
          R"({"ID":"c3","Names":"short","Image":"0123456"})"
          "\n"
          R"({"ID":"c4","Names":"also-web","Image":"nginx:latest"})"
          "\n",
      R"({"ID":"sha256:0123456789ab","Repository":"<none>","Tag":"<none>","Size":"1.2GB","CreatedAt":"2024-05-01 12:34:56 +0200 CEST"})"
      "\n"
      R"({"ID":"aaaaaaaaaaaa","Repository":"nginx","Tag":"latest","Size":"0B","CreatedAt":"2024"})"
      "\n"
      R"({"ID":"bbbbbbbbbbbb","Repository":"nginx","Tag":"latest"})"
      "\n"
      R"({"ID":"cccccccccccc","Repository":"alpine","Tag":"<none>"})"
      "\n"
      R"({"ID":"dddddddddddd","Repository":"alpine","Tag":"3.19"})"
      "\n"));
  // Five records leave four images, because nginx:latest appears twice. Tagged images come first
  // by name, and those shown by their id follow.
  ASSERT_EQ(inv.images.size(), 4U);
  EXPECT_EQ(inv.images[0].name, "alpine:3.19");
  EXPECT_EQ(inv.images[1].name, "nginx:latest");
  EXPECT_EQ(inv.images[1].id, "aaaaaaaaaaaa");  // the duplicate name later in order is gone
  // Users are in name order, though "web" was listed first. "nginx" and "nginx:latest" reach the
  // same image, while the seven digits of "short" match none.
  EXPECT_EQ(inv.images[1].used_by, (std::vector<std::string>{"also-web", "web"}));
  EXPECT_EQ(inv.images[1].size, "0 B");
  EXPECT_EQ(inv.images[1].created, "2024");
  EXPECT_EQ(inv.images[2].name, "cccccccccccc");
  EXPECT_EQ(inv.images[2].reference, "alpine:<none>");
  EXPECT_EQ(inv.images[3].name, "0123456789ab");
  EXPECT_EQ(inv.images[3].reference, std::nullopt);
  EXPECT_EQ(inv.images[3].used_by, (std::vector<std::string>{"byid"}));
  EXPECT_EQ(inv.images[3].size, "1.2 GB");
  EXPECT_EQ(inv.images[3].created, "2024-05-01");
}

TEST_F(DockerLinux, VolumesAndNetworks) {
  // Volume names must match in full: "data2" doesn't make its container a user of "data", and the
  // path /etc/app matches no volume. The empty second argument is the image list.
  const auto inv = inventory_of(listing(R"({"ID":"c1","Names":"app","Mounts":"data,/etc/app","Networks":"my-bridge"})"
                                        "\n"
                                        R"({"ID":"c2","Names":"other","Mounts":"data2","Networks":"bridge,bridge"})"
                                        "\n",
                                        "",
                                        R"({"Name":"data2","Driver":"local","Mountpoint":"/v/data2"})"
                                        "\n"
                                        R"({"Name":"data","Driver":"local","Mountpoint":"/v/data"})"
                                        "\n"
                                        R"({"Name":"free","Driver":"local"})"
                                        "\n",
                                        R"({"ID":"n2","Name":"my-bridge","Driver":"bridge","Scope":"local"})"
                                        "\n"
                                        R"({"ID":"n1","Name":"bridge","Driver":"bridge","Scope":"local"})"
                                        "\n"));
  ASSERT_EQ(inv.volumes.size(), 3U);
  EXPECT_EQ(inv.volumes[0].name, "data");
  EXPECT_EQ(inv.volumes[0].used_by, (std::vector<std::string>{"app"}));
  EXPECT_EQ(inv.volumes[1].used_by, (std::vector<std::string>{"other"}));
  EXPECT_TRUE(inv.volumes[2].used_by.empty());
  ASSERT_EQ(inv.networks.size(), 2U);
  EXPECT_EQ(inv.networks[0].name, "bridge");
  EXPECT_TRUE(is_builtin_network(inv.networks[0]));
  // The container names this network twice but is listed as its user once.
  EXPECT_EQ(inv.networks[0].used_by, (std::vector<std::string>{"other"}));
  // Both networks use the bridge driver, so it is the name and not the driver that marks a
  // built-in one.
  EXPECT_FALSE(is_builtin_network(inv.networks[1]));
  EXPECT_EQ(inv.networks[1].used_by, (std::vector<std::string>{"app"}));
}

TEST_F(DockerLinux, DescribeDockerError) {
  struct Case {
    std::string_view output;
    std::optional<std::string> want;
  };
  // The status line decides first: 0 means no error, whatever was printed, and without a status
  // line the answer counts as cut off. For other codes the first line is the message, with every
  // repeat of the daemon prefix and the carriage return removed; if there is no text, the code
  // itself is reported, as with 125. The last case shows that the status line needs no final
  // newline.
  const Case cases[] = {
      {"WARNING: something\n@@status 0\n", std::nullopt},
      {"Error response from daemon: No such container: web\n@@status 1\n", "No such container: web"},
      {"@@status 125\n", "docker exited with status 125"},
      {"", "The host didn’t answer"},
      {"half an answer", "The host didn’t answer"},
      {"Error response from daemon: Error response from daemon: x\r\nsecond\n@@status 1", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_docker_error(c.output), c.want) << c.output;
}

}  // namespace
}  // namespace korvane::docker
