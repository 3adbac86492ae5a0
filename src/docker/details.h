#pragma once

// What the Docker rows and details dialogs show, free of Qt: the row record of an image,
// volume or network, the inspect readers of the four kinds as titled sections, and the
// logs and query outcomes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "docker/linux.h"
#include "terminal/remote_exec.h"

namespace korvane::docker {

inline constexpr std::string_view kDash = "\u2014";

// An image, volume or network as its row, its details dialog and its actions see it.
struct DockerObjectRow {
  std::string id;  // the image's and volume's name, the network's id
  std::string title;
  std::string detail_text;
  std::vector<std::string> used_by;
  std::optional<std::string> badge;
  bool badge_muted = false;
  std::optional<std::string> delete_refusal;  // set: the object may not be deleted
  DockerObjectKind kind = DockerObjectKind::Image;
  bool operator==(const DockerObjectRow&) const = default;
};

// The non-empty texts joined by " · ".
std::string join_details(std::initializer_list<std::string_view> texts);
DockerObjectRow volume_row(const DockerVolume& volume);
DockerObjectRow image_row(const DockerImage& image);
DockerObjectRow network_row(const DockerNetwork& network);
std::string object_kind_label(DockerObjectKind kind);
std::string container_state_label(ContainerState state);
std::string container_command_label(ContainerCommand command);

// A label drawn from a translation key at each draw, or a literal text.
struct RowLabel {
  bool key = false;
  std::string text;
  bool operator==(const RowLabel&) const = default;
};
struct DetailRow {
  RowLabel label;
  std::string value;
  bool operator==(const DetailRow&) const = default;
};
enum class SectionContent : std::uint8_t { Rows, List, Lines };
struct DetailsSection {
  SectionContent content = SectionContent::Rows;
  std::string_view id;
  std::string_view title;          // a translation key
  std::vector<DetailRow> rows;     // Rows
  std::vector<std::string> texts;  // List and Lines
  bool operator==(const DetailsSection&) const = default;
};
// The part of an element id a row's label gives: a key's last segment, a text whole.
std::string row_short_name(const RowLabel& label);

// What a details query brings back: the command's output, or the text shown instead.
struct QueryOutput {
  std::string text;
};
struct QueryFailure {
  std::string text;
  bool operator==(const QueryFailure&) const = default;
};
using QueryResult = std::variant<QueryOutput, QueryFailure>;
QueryResult query_result(terminal::ExecOutcome outcome);
// No command could be sent.
QueryFailure not_connected();

using ObjectDetails = std::variant<std::vector<DetailsSection>, QueryFailure>;
// The sections of an image, volume or network; `row` is what the dialog opened for.
ObjectDetails read_object_inspect(const DockerObjectRow& row, const QueryResult& result);

struct ContainerInspect {
  std::string name;
  std::string id;
  std::string image;
  std::string status;
  std::string created;
  std::string entrypoint;
  std::string command;
  std::vector<std::pair<std::string, std::string>> ports;
  std::vector<std::pair<std::string, std::string>> mounts;
  std::vector<std::string> environment;
  std::vector<std::pair<std::string, std::string>> labels;
  bool operator==(const ContainerInspect&) const = default;
};
std::variant<ContainerInspect, QueryFailure> read_container_inspect(const QueryResult& result);
// Overview, ports, mounts, environment and labels, "—" for each empty value.
std::vector<DetailsSection> container_sections(const ContainerInspect& inspect);

// The logs without their trailing white space, or why there are none to show.
std::variant<std::string, QueryFailure> read_container_logs(const QueryResult& result);

}  // namespace korvane::docker
