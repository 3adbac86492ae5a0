#pragma once

// The Docker tool's reading of a host's Docker: the records of one listing, the command
// prefix every Docker command starts with, the listing script and its parser, the
// operation and query commands (names and ids only through quote_docker_args), and the
// texts that explain a failed Docker command.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::docker {

enum class ContainerState : std::uint8_t { Running, Paused, Restarting, Created, Exited, Dead, Removing };
// Running, Paused and Restarting: a project counts the container as running.
bool is_active(ContainerState state);

enum class DockerObjectKind : std::uint8_t { Container, Image, Volume, Network };
// "container", "image", "volume", "network": the kind inside element ids.
std::string_view docker_kind_name(DockerObjectKind kind);

struct DockerContainer {
  std::string id;
  std::string name;
  std::string image;
  std::string ports;  // normalised: "8080→80/tcp, [::]:8080→80/tcp"
  std::vector<std::string> mounts;
  std::vector<std::string> networks;
  std::optional<std::string> project;
  std::optional<std::string> working_dir;
  ContainerState state = ContainerState::Exited;
  bool operator==(const DockerContainer&) const = default;
};

struct ComposeProject {
  std::string name;
  std::vector<std::size_t> containers;  // positions in DockerInventory::containers
  std::optional<std::string> working_dir;
  std::size_t running = 0;
  bool operator==(const ComposeProject&) const = default;
};

struct DockerImage {
  std::string id;  // without "sha256:"
  std::string name;
  std::string size;
  std::string created;
  std::vector<std::string> used_by;
  std::optional<std::string> reference;  // none for an untagged image
  bool operator==(const DockerImage&) const = default;
};

struct DockerVolume {
  std::string name;
  std::string driver;
  std::string mountpoint;
  std::vector<std::string> used_by;
  bool operator==(const DockerVolume&) const = default;
};

struct DockerNetwork {
  std::string id;
  std::string name;
  std::string driver;
  std::string scope;
  std::vector<std::string> used_by;
  bool operator==(const DockerNetwork&) const = default;
};
// "bridge", "host" and "none": Docker's own.
bool is_builtin_network(const DockerNetwork& network);

// One reading of a host's Docker; never changed once parsed. Containers by name, projects,
// volumes and networks by name, images in compare_images order with one per name.
struct DockerInventory {
  std::vector<DockerContainer> containers;
  std::vector<ComposeProject> projects;
  std::vector<DockerVolume> volumes;
  std::vector<DockerImage> images;
  std::vector<DockerNetwork> networks;
  std::string version;
  std::optional<std::string> compose;
  bool operator==(const DockerInventory&) const = default;
};

// Named images first, then those with a reference, then by reference and id.
bool compare_images(const DockerImage& a, const DockerImage& b);

// Pieces of Docker's own field formats, as the listing reads them.
std::vector<std::string> split_docker_list(std::string_view text);
std::string normalise_ports(std::string_view text);
std::string spaced_size(std::string_view text);
ContainerState container_state_from(std::string_view state, std::string_view status);

inline constexpr std::string_view kDockerPrefix =
    "export LC_ALL=C PATH=$PATH:/usr/local/bin:/opt/homebrew/bin; if test \"$(id -u)\" = 0 || docker version "
    ">/dev/null 2>&1; then d=docker; else d=\"sudo -n docker\"; fi; ";
extern const std::string_view kListingScript;
std::string listing_command();

// The versions a listing read. A later refresh on the same connection takes them from it
// and runs the lists alone, four client starts instead of six; only when the container
// listing fails does it ask for the version, whose words say why.
struct DockerVersions {
  std::string version;
  std::optional<std::string> compose;
  bool operator==(const DockerVersions&) const = default;
};
extern const std::string_view kListsScript;
std::string lists_command();

// Each argument 1 to 255 bytes of ASCII letters, digits and "_.:-/", starting with a letter
// or digit, in double quotes, joined by blanks; none when any is refused or there are none.
std::optional<std::string> quote_docker_args(std::span<const std::string> args);

enum class ContainerCommand : std::uint8_t { Start, Stop, Restart };
std::string_view container_command_verb(ContainerCommand command);

// Whole "sh -c" lines; none when an id is refused.
std::optional<std::string> remove_command(DockerObjectKind kind, const std::string& id);
std::optional<std::string> control_command(std::span<const std::string> containers, ContainerCommand command);
std::optional<std::string> inspect_command(DockerObjectKind kind, const std::string& id);

// A stop or restart can outlast the request that sent it (the engine's own grace before it
// kills is as long), and the engine carries it out all the same. This asks whether each
// container has ended `command`: a stop by its state, a restart by its "restart" event in
// the engine's log of the last `since`. None when an id is refused or the command is a start.
std::optional<std::string> settled_command(std::span<const std::string> containers, ContainerCommand command,
                                           std::chrono::seconds since);
// Whether that output shows it for every one of the containers.
bool all_settled(std::string_view output, std::span<const std::string> containers, ContainerCommand command);
std::optional<std::string> logs_command(const std::string& id);

namespace listing {
struct Failed {
  std::string text;
  bool operator==(const Failed&) const = default;
};
struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};
}  // namespace listing
using DockerListing = std::variant<DockerInventory, listing::Failed, listing::Missing, listing::Unsupported>;

// `known`: the versions for an output of lists_command, which holds none unless it failed.
DockerListing parse_docker_output(std::string_view output, const std::optional<DockerVersions>& known = std::nullopt);
// From the raw lists of one listing: orders, projects and every used_by.
DockerInventory build_inventory(std::vector<DockerContainer> containers, std::vector<DockerVolume> volumes,
                                std::vector<DockerImage> images, std::vector<DockerNetwork> networks);

// What Docker or sudo printed, as the user reads it.
std::string classify_docker_error(std::string_view text);
// An operation's output ending in "@@status N": none for 0, else why it failed.
std::optional<std::string> describe_docker_error(std::string_view output);

}  // namespace korvane::docker
