/*
 * Builds the shell commands that question and control a host's docker, and turns their output into
 * an inventory, a yes or no, or an error message. A listing prints sections marked with @@ names;
 * the parser splits them, reads each JSON line into a record, then sorts the records and links
 * containers to projects, images, volumes and networks. Commands on given objects check their
 * arguments first, and one bad argument means no command at all. Those that change something end
 * with a @@status line, from which success or the error text is read. The functions share no
 * changing state, but the scripts and the parser must agree on section names.
 */
#include "docker/linux.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/unicode.h"
#include "terminal/remote_exec.h"
#include "terminal/translate.h"
#include "tool_panel/script_format.h"

namespace korvane::docker {

// The text ends with the single quote that listing_command opens, so nothing before it may contain
// another. Only the version query keeps its error output, because a failed listing is explained
// from that section. A host without docker prints @@missing.
const std::string_view kListingScript =
    "if command -v docker >/dev/null 2>&1; then echo @@version; $d version --format \"{{.Server.Version}}\" 2>&1; "
    "echo @@compose; $d compose version --short 2>/dev/null || docker-compose version --short 2>/dev/null; echo "
    "@@containers; $d ps -a --no-trunc --format \"{{json .}}\" 2>/dev/null; echo @@volumes; $d volume ls --format "
    "\"{{json .}}\" 2>/dev/null; echo @@images; $d images --format \"{{json .}}\" 2>/dev/null; echo @@networks; $d "
    "network ls --no-trunc --format \"{{json .}}\" 2>/dev/null; else echo @@missing; uname -s; fi'";

// The lighter listing leaves the versions out. Only when listing the containers fails does it ask
// for the version, and the @@version section that then appears carries the reason.
const std::string_view kListsScript =
    "if command -v docker >/dev/null 2>&1; then echo @@containers; $d ps -a --no-trunc --format \"{{json .}}\" "
    "2>/dev/null || { echo @@version; $d version --format \"{{.Server.Version}}\" 2>&1; }; echo @@volumes; $d volume ls "
    "--format \"{{json .}}\" 2>/dev/null; echo @@images; $d images --format \"{{json .}}\" 2>/dev/null; echo "
    "@@networks; $d network ls --no-trunc --format \"{{json .}}\" 2>/dev/null; else echo @@missing; uname -s; fi'";

namespace {

using nlohmann::json;
using terminal::tr;

constexpr std::string_view kSha = "sha256:";
constexpr std::string_view kProjectLabel = "com.docker.compose.project";
constexpr std::string_view kWorkingDirLabel = "com.docker.compose.project.working_dir";

bool ascii_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Unicode white space at both ends; a line that ends in ASCII text on both sides (every
// JSON line) is settled without decoding it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && ascii_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_white(text.back())) text.remove_suffix(1);
  if (text.empty() ||
      (static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80))
    return text;
  return base::trim_unicode_white(text);
}

// The result is a view into the argument, which has to outlive it.
std::string_view without_sha(std::string_view text) {
  while (text.starts_with(kSha)) text.remove_prefix(kSha.size());
  return text;
}

// The string members of a line that is one JSON object, read without building the
// document; a line that is not exactly one JSON value is refused (false).
using LineFields = std::vector<std::pair<std::string, std::string>>;

// Follows the nesting while the parser reads and keeps just the members of the outermost object.
// For {"ID":"a","X":{"ID":"b"}} it stores ID as "a" and X as empty; the inner ID lies at depth 2
// and is passed over.
class TopStrings final : public nlohmann::json_sax<json> {
 public:
  explicit TopStrings(LineFields& out) : out_(out) {}
  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t) override { return other(); }
  bool number_unsigned(number_unsigned_t) override { return other(); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool binary(binary_t&) override { return other(); }
  bool string(string_t& value) override {
    if (member()) set(std::move(value));
    return true;
  }
  // The object flag is set only at depth 0, so objects inside a top-level array give no members.
  // The call to other comes before the depth goes up, so that a nested object is noted as an empty
  // value under its own key.
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    other();
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  // The array itself counts as a value that is not a string, and what it contains lies one level
  // deeper and is ignored.
  bool start_array(std::size_t) override {
    other();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& key) override {
    // Keys of nested objects must not replace the name that the outer value is stored under.
    if (depth_ == 1) key_ = std::move(key);
    return true;
  }
  // Returning false ends the parse, and json_lines then drops the line.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool member() const { return object_ && depth_ == 1; }
  // A later member of the same name that is not a string leaves the value empty.
  bool other() {
    if (member()) set({});
    return true;
  }
  void set(std::string value) {
    // A repeated name overwrites the earlier value, so the last one counts: {"ID":"a","ID":"b"}
    // gives "b".
    for (auto& [k, v] : out_)
      if (k == key_) {
        v = std::move(value);
        return;
      }
    out_.emplace_back(key_, std::move(value));
  }

  LineFields& out_;
  std::string key_;
  // How many objects and arrays are open; 1 means directly inside the outermost one.
  int depth_ = 0;
  bool object_ = false;
};

// A key's text when it holds a JSON string; numbers and the rest read as nothing.
std::string text_of(const LineFields& line, std::string_view key) {
  for (const auto& [k, v] : line)
    if (k == key) return v;
  // A missing key and an empty string look the same to the caller.
  return {};
}

// One value per line, white space around it allowed, anything else refuses the line.
std::vector<LineFields> json_lines(const tool_panel::ScriptSections& sections, const char* name) {
  std::vector<LineFields> out;
  const auto found = sections.find(name);
  // A section the host did not print reads as an empty list, not as an error.
  if (found == sections.end()) return out;
  out.reserve(found->second.size());
  for (const auto& line : found->second) {
    const auto text = trimmed(line);
    if (text.empty()) continue;
    // The fields are local to the line, so whatever was read before a syntax error goes away with
    // it.
    LineFields fields;
    TopStrings reader(fields);
    // The last argument demands that the text ends after the value; trailing words refuse the
    // line.
    if (json::sax_parse(text, &reader, json::input_format_t::json, true)) out.push_back(std::move(fields));
  }
  return out;
}

// "a=1,b=x,y": a piece without "=" belongs to the value before it (compose's file lists).
void read_labels(std::string_view text, DockerContainer& c) {
  // The keys are views into the text, which must stay alive until the lookups at the end.
  std::map<std::string_view, std::string> labels;
  std::string* last = nullptr;
  std::size_t pos = 0;
  while (true) {
    const auto comma = text.find(',', pos);
    const auto piece = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (const auto eq = piece.find('='); eq != std::string_view::npos) {
      // The pointer stays good while more labels are added, because std::map does not move its
      // values. Only the first "=" splits, so k=a=b gives k the value a=b. A piece without "="
      // before any label is dropped.
      last = &(labels[piece.substr(0, eq)] = std::string(piece.substr(eq + 1)));
    } else if (last) {
      *last += ',';
      *last += piece;
    }
    // Tested after the piece is used, since the last piece has no comma behind it.
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // A container without the label keeps no project, and projects_of leaves it out.
  if (const auto p = labels.find(kProjectLabel); p != labels.end()) c.project = p->second;
  if (const auto w = labels.find(kWorkingDirLabel); w != labels.end()) c.working_dir = w->second;
}

DockerContainer container_of(const LineFields& line) {
  DockerContainer c;
  c.id = text_of(line, "ID");
  c.name = text_of(line, "Names");
  c.image = text_of(line, "Image");
  c.ports = normalise_ports(text_of(line, "Ports"));
  c.mounts = split_docker_list(text_of(line, "Mounts"));
  c.networks = split_docker_list(text_of(line, "Networks"));
  read_labels(text_of(line, "Labels"), c);
  c.state = container_state_from(text_of(line, "State"), text_of(line, "Status"));
  return c;
}

bool no_tag(std::string_view tag) {
  return tag.empty() || tag == "<none>";
}

// The first ten characters: the date of "2024-05-01 12:34:56 +0200 CEST".
std::string date_part(std::string_view text) {
  std::size_t pos = 0;
  // Steps over whole characters rather than bytes, so the cut cannot fall inside one; a shorter
  // text comes back whole.
  for (int n = 0; n < 10 && pos < text.size(); ++n) base::next_char_lossy(text, pos);
  return std::string(text.substr(0, pos));
}

DockerImage image_of(const LineFields& line) {
  DockerImage image;
  // The view points into a temporary string, so it is copied within the same expression.
  image.id = std::string(without_sha(text_of(line, "ID")));
  const auto repository = text_of(line, "Repository");
  const auto tag = text_of(line, "Tag");
  const bool untagged = repository == "<none>" || no_tag(tag);
  image.name = untagged ? image.id : repository + ":" + tag;
  if (repository != "<none>") image.reference = repository + (no_tag(tag) ? std::string(":<none>") : ":" + tag);
  image.size = spaced_size(text_of(line, "Size"));
  image.created = date_part(text_of(line, "CreatedAt"));
  return image;
}

// The last field, the users, stays empty until build_inventory fills it in.
DockerVolume volume_of(const LineFields& line) {
  return DockerVolume{text_of(line, "Name"), text_of(line, "Driver"), text_of(line, "Mountpoint"), {}};
}

DockerNetwork network_of(const LineFields& line) {
  return DockerNetwork{text_of(line, "ID"), text_of(line, "Name"), text_of(line, "Driver"), text_of(line, "Scope"), {}};
}

template <class Record, class Read>
std::vector<Record> records_of(const tool_panel::ScriptSections& sections, const char* name, Read read) {
  std::vector<Record> out;
  for (const auto& line : json_lines(sections, name)) out.push_back(read(line));
  return out;
}

// Twelve is the length of Docker's short ids. The minimum keeps an image named cafe from being
// taken for an id because its letters are hexadecimal.
bool id_like(std::string_view s) {
  return s.size() >= 12 && std::ranges::all_of(s, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// Each container once per image it uses: by reference through a map, by id prefix through
// the sorted ids, never every container against every image.
void fill_image_users(std::vector<DockerImage>& images, const std::vector<DockerContainer>& containers) {
  // The maps and the sorted list refer to strings inside the images, so the images must not be
  // moved or reordered while they are in use. Only used_by changes here.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_reference;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_id;
  std::vector<std::pair<std::string_view, std::size_t>> sorted_ids;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (images[i].reference) by_reference[*images[i].reference].push_back(i);
    by_id[images[i].id].push_back(i);
    sorted_ids.emplace_back(images[i].id, i);
  }
  std::ranges::sort(sorted_ids);
  std::vector<std::size_t> used;
  for (const auto& container : containers) {
    used.clear();
    const auto add = [&](const std::vector<std::size_t>& found) {
      used.insert(used.end(), found.begin(), found.end());
    };
    if (const auto r = by_reference.find(container.image); r != by_reference.end()) add(r->second);
    // Docker takes a missing tag as latest, so a container started from nginx belongs to
    // nginx:latest.
    if (const auto r = by_reference.find(container.image + ":latest"); r != by_reference.end()) add(r->second);
    const auto s = without_sha(container.image);
    if (id_like(s)) {
      // Finds images whose listed id is shorter than the container's or equal to it. A full id of
      // 64 digits meets an image listed by its first 12 when n reaches 12.
      for (std::size_t n = 0; n <= s.size(); ++n)
        if (const auto r = by_id.find(s.substr(0, n)); r != by_id.end()) add(r->second);
      // Finds the opposite case, where the container holds the shorter id. In sorted order all ids
      // that begin with it stand together from the lower bound on, so the walk stops at the first
      // that does not.
      for (auto it = std::ranges::lower_bound(sorted_ids, std::pair{s, std::size_t{0}});
           it != sorted_ids.end() && it->first.starts_with(s); ++it)
        used.push_back(it->second);
    }
    // An image can be found by reference and by both id searches. Sorting brings the repeats
    // together, as unique removes only neighbours.
    std::ranges::sort(used);
    const auto repeated = std::ranges::unique(used);
    used.erase(repeated.begin(), repeated.end());
    for (const auto i : used) images[i].used_by.push_back(container.name);
  }
}

// The member pointer selects which list of the container to follow, its mounts or its networks.
// Entries that match no record, such as a mounted host path, are passed over, and a name listed
// twice counts once.
template <class Record>
void fill_users(std::vector<Record>& records, const std::vector<DockerContainer>& containers,
                std::vector<std::string> DockerContainer::*list) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < records.size(); ++i) by_name[records[i].name].push_back(i);
  for (const auto& container : containers) {
    std::vector<std::size_t> used;
    for (const auto& entry : container.*list)
      if (const auto found = by_name.find(entry); found != by_name.end())
        used.insert(used.end(), found->second.begin(), found->second.end());
    std::ranges::sort(used);
    const auto repeated = std::ranges::unique(used);
    used.erase(repeated.begin(), repeated.end());
    for (const auto i : used) records[i].used_by.push_back(container.name);
  }
}

// Projects store positions, not ids, so the containers must already be in their final order. The
// map yields the projects sorted by name.
std::vector<ComposeProject> projects_of(const std::vector<DockerContainer>& containers) {
  std::map<std::string, ComposeProject> projects;
  for (std::size_t i = 0; i < containers.size(); ++i) {
    const auto& c = containers[i];
    if (!c.project) continue;
    auto& project = projects[*c.project];
    project.name = *c.project;
    // The first container that has a working directory decides it for the project.
    if (!project.working_dir) project.working_dir = c.working_dir;
    project.containers.push_back(i);
    // Paused and restarting containers count as running here, as is_active has it.
    if (is_active(c.state)) ++project.running;
  }
  std::vector<ComposeProject> out;
  out.reserve(projects.size());
  for (auto& [name, project] : projects) out.push_back(std::move(project));
  return out;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    // Compares addresses to recognise the first line. Testing for empty output instead would lose
    // the break after an empty first line.
    if (&line != &lines.front()) out += '\n';
    out += line;
  }
  return out;
}

// Quotes, blanks, dollar signs, backticks and backslashes are left out, as they would end or
// change the quoted text an argument is placed in.
bool arg_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == ':' || c == '-' || c == '/';
}

bool good_arg(std::string_view arg) {
  if (arg.empty() || arg.size() > 255) return false;
  const char first = arg.front();
  // A leading dash would make docker read the argument as an option; the other marks are refused
  // at the front as well.
  if (first == '_' || first == '.' || first == ':' || first == '-' || first == '/') return false;
  return std::ranges::all_of(arg, arg_char);
}

// The body ends up inside single quotes and must not contain one. The outer shell therefore leaves
// $d and $? alone, and the inner sh expands them.
std::string wrapped(std::string_view body) {
  std::string out = "sh -c '";
  out += kDockerPrefix;
  out += body;
  out += '\'';
  return out;
}

std::optional<std::string> judged_command(std::string_view verb, std::span<const std::string> args) {
  const auto quoted = quote_docker_args(args);
  if (!quoted) return std::nullopt;
  // Error output is merged so that the reason stands before the marker. The echo must follow
  // docker directly, because $? holds the status of the last command.
  return wrapped("$d " + std::string(verb) + " " + *quoted + " 2>&1; echo @@status $?");
}

}  // namespace

bool is_active(ContainerState state) {
  return state == ContainerState::Running || state == ContainerState::Paused || state == ContainerState::Restarting;
}

std::string_view docker_kind_name(DockerObjectKind kind) {
  static constexpr std::string_view kNames[] = {"container", "image", "volume", "network"};
  // Indexed by the enum's number, so the names must stay in the order of its values; the verb
  // tables further down rely on the same.
  return kNames[static_cast<std::size_t>(kind)];
}

// These three are the networks Docker sets up by itself.
bool is_builtin_network(const DockerNetwork& network) {
  return network.name == "bridge" || network.name == "host" || network.name == "none";
}

bool compare_images(const DockerImage& a, const DockerImage& b) {
  const auto key = [](const DockerImage& i) {
    return std::tuple(i.name == i.id, !i.reference.has_value(),
                      i.reference ? std::string_view(*i.reference) : std::string_view(), std::string_view(i.id));
  };
  return key(a) < key(b);
}

std::vector<std::string> split_docker_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const auto comma = text.find(',', pos);
    const auto piece =
        trimmed(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // Empty pieces vanish, so "a, ,b" gives a and b, and an empty text gives an empty list.
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string normalise_ports(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto sep = text.find(", ", pos);
    auto piece = text.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
    if (!piece.empty()) {
      if (piece.starts_with("0.0.0.0:")) piece.remove_prefix(8);
      if (!out.empty()) out += ", ";
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece.substr(i, 2) == "->") {
          out += "\u2192";
          // Skips the second character of the arrow, which the loop would otherwise copy.
          ++i;
        } else {
          out += piece[i];
        }
      }
    }
    if (sep == std::string_view::npos) break;
    pos = sep + 2;
  }
  return out;
}

// Splits before the first letter, so "142MB" becomes "142 MB"; a text without letters is returned
// as it is.
std::string spaced_size(std::string_view text) {
  const auto letter =
      std::ranges::find_if(text, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
  if (letter == text.end()) return std::string(text);
  const auto at = static_cast<std::size_t>(letter - text.begin());
  return std::string(text.substr(0, at)) + " " + std::string(text.substr(at));
}

// The state word decides when it is a known one. Otherwise the start of the status does, where "Up
// 5 minutes (Paused)" gives Paused and "Up 5 minutes" gives Running. Any other wording counts as
// Exited.
ContainerState container_state_from(std::string_view state, std::string_view status) {
  static constexpr std::pair<std::string_view, ContainerState> kStates[] = {
      {"running", ContainerState::Running},       {"paused", ContainerState::Paused},
      {"restarting", ContainerState::Restarting}, {"created", ContainerState::Created},
      {"exited", ContainerState::Exited},         {"dead", ContainerState::Dead},
      {"removing", ContainerState::Removing}};
  for (const auto& [word, value] : kStates)
    if (state == word) return value;
  // Older Docker prints no state: its status says it.
  if (status.size() < 2) return ContainerState::Exited;
  if (status.starts_with("Up"))
    return status.find("(Paused)") != std::string_view::npos ? ContainerState::Paused : ContainerState::Running;
  if (status.starts_with("Restarting")) return ContainerState::Restarting;
  if (status.starts_with("Created")) return ContainerState::Created;
  if (status.starts_with("Dead")) return ContainerState::Dead;
  if (status.starts_with("Removal")) return ContainerState::Removing;
  return ContainerState::Exited;
}

std::string listing_command() {
  // Does not go through wrapped, because the script brings its own closing quote.
  return "sh -c '" + std::string(kDockerPrefix) + std::string(kListingScript);
}

std::string lists_command() {
  return "sh -c '" + std::string(kDockerPrefix) + std::string(kListsScript);
}

std::optional<std::string> quote_docker_args(std::span<const std::string> args) {
  // One refused argument refuses the whole list, so a command is not sent for only part of what
  // was chosen. An empty list is refused too, since docker would be run without a target.
  if (args.empty() || !std::ranges::all_of(args, [](const std::string& a) { return good_arg(a); })) return std::nullopt;
  std::string out;
  for (const auto& arg : args) {
    if (!out.empty()) out += ' ';
    out += '"';
    out += arg;
    out += '"';
  }
  return out;
}

std::string_view container_command_verb(ContainerCommand command) {
  static constexpr std::string_view kVerbs[] = {"start", "stop", "restart"};
  return kVerbs[static_cast<std::size_t>(command)];
}

std::optional<std::string> remove_command(DockerObjectKind kind, const std::string& id) {
  // No verb here forces the removal, so Docker's own refusal, for example of an image in use,
  // comes back as the error text.
  static constexpr std::string_view kVerbs[] = {"rm", "rmi", "volume rm", "network rm"};
  return judged_command(kVerbs[static_cast<std::size_t>(kind)], std::span(&id, 1));
}

std::optional<std::string> control_command(std::span<const std::string> containers, ContainerCommand command) {
  return judged_command(container_command_verb(command), containers);
}

std::optional<std::string> settled_command(std::span<const std::string> containers, ContainerCommand command,
                                           std::chrono::seconds since) {
  const auto quoted = quote_docker_args(containers);
  // No command comes back in two cases: a start, which is not waited for, and an argument that was
  // refused.
  if (command == ContainerCommand::Start || !quoted) return std::nullopt;
  // A stop shows in the state; a restart leaves it running, so only its event tells.
  if (command == ContainerCommand::Stop)
    return wrapped("$d inspect --format \"{{.Id}} {{.State.Running}}\" " + *quoted + " 2>&1");
  // Every id passed the argument check, so it needs no quoting inside the filter's own
  // quotes.
  std::string filters;
  for (const auto& id : containers) filters += " --filter \"container=" + id + "\"";
  // An end of 0s means now, which makes docker print past events and exit instead of following new
  // ones. The start is at least one second back, as a window of 0 would hold nothing. Several
  // container filters widen the match, while the event filter narrows it.
  return wrapped("$d events --since " + std::to_string(std::max<std::int64_t>(since.count(), 1)) +
                 "s --until 0s --filter \"event=restart\"" + filters + " --format \"{{.Actor.ID}} restarted\" 2>&1");
}

// Each container needs a line with its id and the expected word. After a stop, 0123456789ab is
// settled by "0123456789abcdef false" but not by the same line with "true". An empty container
// list counts as settled.
bool all_settled(std::string_view output, std::span<const std::string> containers, ContainerCommand command) {
  const std::string_view done = command == ContainerCommand::Stop ? "false" : "restarted";
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  for (std::size_t at = 0; at < output.size();) {
    // When no newline is left the end falls back to the output's size, so an unfinished last line
    // is read as well.
    const std::size_t end = std::min(output.find('\n', at), output.size());
    const std::string_view line = output.substr(at, end - at);
    // Splits at the first blank. Error lines get through too, but their first word does not match
    // a container's id.
    if (const auto blank = line.find(' '); blank != std::string_view::npos)
      lines.emplace_back(line.substr(0, blank), base::trim_unicode_white(line.substr(blank + 1)));
    at = end + 1;
  }
  // An id as the panel passed it, full or short: the engine answers with the full one.
  return std::ranges::all_of(containers, [&](const std::string& c) {
    return std::ranges::any_of(lines, [&](const auto& l) {
      return (l.first == c || (c.size() >= 12 && l.first.starts_with(c))) && l.second == done;
    });
  });
}

std::optional<std::string> inspect_command(DockerObjectKind kind, const std::string& id) {
  static constexpr std::string_view kVerbs[] = {"inspect", "image inspect", "volume inspect", "network inspect"};
  const auto quoted = quote_docker_args(std::span(&id, 1));
  if (!quoted) return std::nullopt;
  // Error output is not merged here, which keeps messages out of the JSON that inspect prints.
  return wrapped("$d " + std::string(kVerbs[static_cast<std::size_t>(kind)]) + " " + *quoted);
}

std::optional<std::string> logs_command(const std::string& id) {
  const auto quoted = quote_docker_args(std::span(&id, 1));
  if (!quoted) return std::nullopt;
  // Docker replays a container's error stream on its own error stream, so both must be merged to
  // show the whole log. The tail limits how much is sent.
  return wrapped("$d logs --tail 200 --timestamps " + *quoted + " 2>&1");
}

DockerInventory build_inventory(std::vector<DockerContainer> containers, std::vector<DockerVolume> volumes,
                                std::vector<DockerImage> images, std::vector<DockerNetwork> networks) {
  DockerInventory inv;
  // Sorting comes before everything else, because projects record positions in this order and the
  // users of each object are added in it.
  std::ranges::stable_sort(containers, {}, &DockerContainer::name);
  inv.projects = projects_of(containers);
  fill_users(volumes, containers, &DockerContainer::mounts);
  std::ranges::stable_sort(volumes, {}, &DockerVolume::name);
  fill_image_users(images, containers);
  // The order decides which image survives the next step. Of two untagged entries with the same
  // id, the one that has a reference comes first and is kept.
  std::ranges::stable_sort(images, compare_images);
  std::unordered_set<std::string> seen;
  // Inserting fails for a name already seen, which marks the later image for removal together with
  // its users.
  std::erase_if(images, [&](const DockerImage& image) { return !seen.insert(image.name).second; });
  inv.images = std::move(images);
  fill_users(networks, containers, &DockerContainer::networks);
  std::ranges::stable_sort(networks, {}, &DockerNetwork::name);
  // Moved only after the last use above. The move keeps the order, so the positions held by the
  // projects remain right.
  inv.containers = std::move(containers);
  inv.volumes = std::move(volumes);
  inv.networks = std::move(networks);
  return inv;
}

DockerListing parse_docker_output(std::string_view output, const std::optional<DockerVersions>& known) {
  const auto sections = tool_panel::split_sections(output);
  if (sections.empty()) return listing::Unsupported{};
  if (sections.contains("missing")) return listing::Missing{};
  const auto version_section = sections.find("version");
  std::optional<std::string> version, compose;
  if (version_section != sections.end()) {
    version = tool_panel::first_section_line(sections, "version");
    // The version query merges error output into its section, so a first line that does not start
    // with a digit is an error message and the whole section is classified.
    if (!version || version->front() < '0' || version->front() > '9')
      return listing::Failed{classify_docker_error(joined_lines(version_section->second))};
    // The lighter listing may print a version without a compose section; what was known before is
    // then kept. With nothing known, a missing section means no compose.
    compose =
        sections.contains("compose") || !known ? tool_panel::first_section_line(sections, "compose") : known->compose;
  } else if (known && sections.contains("containers")) {
    // The lighter listing succeeded and brought no version, so the known ones still hold. Without
    // them the output cannot be completed and counts as unsupported.
    version = known->version;
    compose = known->compose;
  } else {
    return listing::Unsupported{};
  }
  auto inv = build_inventory(records_of<DockerContainer>(sections, "containers", container_of),
                             records_of<DockerVolume>(sections, "volumes", volume_of),
                             records_of<DockerImage>(sections, "images", image_of),
                             records_of<DockerNetwork>(sections, "networks", network_of));
  // Both branches that get this far have set the version, so it can be read without another test.
  inv.version = std::move(*version);
  inv.compose = std::move(compose);
  return inv;
}

std::string classify_docker_error(std::string_view text) {
  const auto holds = [&](std::string_view word) { return text.find(word) != std::string_view::npos; };
  // A denied permission counts only when docker is mentioned too, which leaves other denials with
  // their own text.
  if (holds("password is required") || (holds("permission denied") && holds("docker")))
    return tr("docker.error.permission");
  if (holds("Cannot connect to the Docker daemon")) return tr("docker.error.not_running");
  // Only the first line is kept, without the daemon's prefix: "Error response from daemon:
  // conflict" becomes "conflict".
  auto line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  line = trimmed(line);
  constexpr std::string_view kDaemon = "Error response from daemon: ";
  while (line.starts_with(kDaemon)) line.remove_prefix(kDaemon.size());
  return std::string(line);
}

std::optional<std::string> describe_docker_error(std::string_view output) {
  // Searches from the end, because the command's own output could contain the same word earlier.
  const auto marker = output.rfind("@@status");
  // Without the marker the command did not run to its end or its answer was cut off, so neither
  // success nor a reason can be told.
  if (marker == std::string_view::npos) return tr("tools.no_answer");
  // The 8 is the length of the marker, and trimming removes the blank and the line end around the
  // number.
  const auto status = trimmed(output.substr(marker + 8));
  if (status == "0") return std::nullopt;
  if (const auto before = trimmed(output.substr(0, marker)); !before.empty()) return classify_docker_error(before);
  // Reached when the command failed without printing anything, so the status is all there is to
  // report.
  return tr("docker.error.status", {{"status", status}});
}

}  // namespace korvane::docker
