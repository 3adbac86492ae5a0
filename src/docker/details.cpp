/*
 * Turns what Docker's inspect and logs commands print, and the records listed for volumes, images
 * and networks, into rows and titled sections ready to draw. An exec outcome first goes through
 * query_result; the readers then hand a failure on unchanged, or parse the text and pick values
 * out of it with lenient lookups. Those lookups give an empty value for anything absent or of the
 * wrong type, and rows_section later turns an empty row value into a dash. Images, volumes and
 * networks go straight to sections in read_object_inspect, while a container first becomes a
 * ContainerInspect record that container_sections lays out. Row values are translated here, but
 * section titles and key labels stay translation keys.
 */
#include "docker/details.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "i18n/lookup.h"
#include "services/details.h"
#include "terminal/translate.h"

namespace korvane::docker {
namespace {

using nlohmann::json;
using terminal::tr;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Follows the keys while each value reached is an object holding the next one.
const json* at_path(const json& doc, std::initializer_list<const char*> path) {
  // The result points into doc, so it is good only while doc lives unchanged. A JSON null at the
  // end of the path still gives a non-null pointer, which is why callers test the type as well.
  const json* here = &doc;
  for (const char* key : path) {
    if (!here->is_object()) return nullptr;
    const auto found = here->find(key);
    if (found == here->end()) return nullptr;
    here = &*found;
  }
  return here;
}

std::string string_at(const json& doc, std::initializer_list<const char*> path) {
  const json* v = at_path(doc, path);
  // The type test must come before get, which throws on a value that is not a string. Absent, null
  // and mistyped values all end up as the same empty text.
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Elements that are not strings are dropped, but empty strings stay: ["x",1,"y"] gives x and y,
// while ["A=1","","B=2"] gives three texts. A null in place of the array gives an empty list.
std::vector<std::string> strings_at(const json& doc, std::initializer_list<const char*> path) {
  std::vector<std::string> out;
  const json* v = at_path(doc, path);
  if (!v || !v->is_array()) return out;
  for (const auto& e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::string joined(const std::vector<std::string>& texts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Tests the index and not the text so far, so an empty element still takes its place between
    // separators. join_details differs here: it skips empty texts.
    if (i) out += sep;
    out += texts[i];
  }
  return out;
}

void sort_pairs(Pairs& pairs) {
  // Pairs compare by name first and by value on a tie. The order is that of text, not of numbers,
  // so "443/tcp" comes before "80/tcp".
  std::ranges::stable_sort(pairs);
}

// Each member with its string value (empty for anything else), by name then value.
Pairs sorted_text_pairs(const json& doc, std::initializer_list<const char*> path) {
  Pairs out;
  const json* v = at_path(doc, path);
  if (!v || !v->is_object()) return out;
  for (const auto& [name, value] : v->items())
    out.emplace_back(name, value.is_string() ? value.get<std::string>() : std::string());
  sort_pairs(out);
  return out;
}

// Only a real boolean counts. A missing flag gives an empty text, which shows as a dash instead of
// claiming "No".
std::string yes_no_text(const json& doc, const char* key) {
  const json* v = at_path(doc, {key});
  if (!v || !v->is_boolean()) return {};
  return tr(v->get<bool>() ? "docker.value.yes" : "docker.value.no");
}

// One JSON array document with at least one element: its first.
std::optional<json> first_inspect_object(std::string_view output) {
  // With exceptions turned off, a parse error comes back as a discarded value. The whole text has
  // to be one document, so "[{}] x" or a warning line ahead of the JSON is refused, as is a number
  // too large for a double.
  auto doc = json::parse(base::trim_unicode_white(output), nullptr, false);
  if (doc.is_discarded() || !doc.is_array() || doc.empty()) return std::nullopt;
  // Moves the element out of the local array, which is about to be destroyed; further elements are
  // ignored.
  return std::move(doc.front());
}

DetailRow key_row(std::string key, std::string value) {
  return DetailRow{RowLabel{true, std::move(key)}, std::move(value)};
}
// For labels that are not translation keys: fixed words such as "ID", and names taken from
// Docker's own data.
DetailRow text_row(std::string label, std::string value) {
  return DetailRow{RowLabel{false, std::move(label)}, std::move(value)};
}

// Builders can leave a value empty to mean "nothing to show", since the dash is put in here. The
// section keeps id and title as views, so both must outlive it; the callers here pass string
// literals.
DetailsSection rows_section(std::string_view id, std::string_view title, std::vector<DetailRow> rows) {
  for (auto& row : rows)
    if (row.value.empty()) row.value = kDash;
  return DetailsSection{SectionContent::Rows, id, title, std::move(rows), {}};
}
DetailsSection pairs_section(std::string_view id, std::string_view title, const Pairs& pairs) {
  std::vector<DetailRow> rows;
  for (const auto& [name, value] : pairs) rows.push_back(text_row(name, value));
  return rows_section(id, title, std::move(rows));
}
// No dash is added on this path: an empty list stays an empty section, and an empty text inside it
// stays empty.
DetailsSection texts_section(SectionContent content, std::string_view id, std::string_view title,
                             std::vector<std::string> texts) {
  return DetailsSection{content, id, title, {}, std::move(texts)};
}

std::string size_text(const json& doc) {
  const json* v = at_path(doc, {"Size"});
  // Only a whole, non-negative number that fits 64 bits is stored as unsigned. So 0 is formatted,
  // while -1, 1.5 and "12" give an empty text and end as a dash.
  if (!v || !v->is_number_unsigned()) return {};
  return services::format_memory(v->get<std::uint64_t>());
}

std::vector<DetailsSection> image_sections(const json& doc, const DockerObjectRow& row) {
  // The loop below strips the prefix as often as it occurs, seven characters at a time, so
  // "sha256:sha256:abc" becomes "abc".
  std::string id = string_at(doc, {"Id"});
  while (id.starts_with("sha256:")) id.erase(0, 7);
  // Kept as a pointer so that an empty array, shown as 0 layers, can be told from a missing one,
  // shown as a dash.
  const json* layers = at_path(doc, {"RootFS", "Layers"});
  std::vector<std::string> ports;
  if (const json* exposed = at_path(doc, {"Config", "ExposedPorts"}); exposed && exposed->is_object())
    for (const auto& [name, value] : exposed->items()) ports.push_back(name);
  // Exposed ports arrive as member names of an object, and are put in text order before being
  // joined.
  std::ranges::stable_sort(ports);
  // Gathers only the parts that are set, so an image with an OS and no architecture reads "linux"
  // and not "linux/".
  std::vector<std::string> platform;
  for (auto part : {string_at(doc, {"Os"}), string_at(doc, {"Architecture"})})
    if (!part.empty()) platform.push_back(std::move(part));
  std::vector<DetailsSection> out;
  out.push_back(rows_section(
      "basics", "docker.section.basics",
      {text_row("ID", id), key_row("docker.field.tags", joined(strings_at(doc, {"RepoTags"}), "\n")),
       key_row("docker.field.digests", joined(strings_at(doc, {"RepoDigests"}), "\n")),
       key_row("docker.field.created", string_at(doc, {"Created"})), key_row("docker.field.size", size_text(doc)),
       key_row("docker.field.platform", joined(platform, "/")),
       key_row("docker.field.layers", layers && layers->is_array() ? std::to_string(layers->size()) : std::string()),
       key_row("docker.field.author", string_at(doc, {"Author"}))}));
  // The users come from the row the dialog was opened for; the inspect JSON is not asked for them.
  out.push_back(texts_section(SectionContent::List, "users", "docker.section.users", row.used_by));
  out.push_back(
      rows_section("config", "docker.section.config",
                   {key_row("docker.field.entrypoint", joined(strings_at(doc, {"Config", "Entrypoint"}), " ")),
                    key_row("docker.field.command", joined(strings_at(doc, {"Config", "Cmd"}), " ")),
                    key_row("docker.field.working_dir", string_at(doc, {"Config", "WorkingDir"})),
                    key_row("docker.field.user", string_at(doc, {"Config", "User"})),
                    key_row("docker.field.exposed_ports", joined(ports, ", "))}));
  // Environment entries keep the order Docker gives, unlike the labels, which are sorted.
  out.push_back(texts_section(SectionContent::Lines, "environment", "docker.section.environment",
                              strings_at(doc, {"Config", "Env"})));
  out.push_back(pairs_section("labels", "docker.section.labels", sorted_text_pairs(doc, {"Config", "Labels"})));
  return out;
}

// The same scheme as for images, with every value read from the top level of the object. The
// creation time is under "CreatedAt" here, not "Created".
std::vector<DetailsSection> volume_sections(const json& doc, const DockerObjectRow& row) {
  std::vector<DetailsSection> out;
  out.push_back(rows_section("basics", "docker.section.basics",
                             {key_row("docker.field.name", string_at(doc, {"Name"})),
                              key_row("docker.field.driver", string_at(doc, {"Driver"})),
                              key_row("docker.field.mountpoint", string_at(doc, {"Mountpoint"})),
                              key_row("docker.field.scope", string_at(doc, {"Scope"})),
                              key_row("docker.field.created", string_at(doc, {"CreatedAt"}))}));
  out.push_back(texts_section(SectionContent::List, "users", "docker.section.users", row.used_by));
  out.push_back(pairs_section("options", "docker.section.options", sorted_text_pairs(doc, {"Options"})));
  out.push_back(pairs_section("labels", "docker.section.labels", sorted_text_pairs(doc, {"Labels"})));
  return out;
}

std::vector<DetailRow> subnet_rows(const json& doc) {
  std::vector<DetailRow> rows;
  const json* config = at_path(doc, {"IPAM", "Config"});
  if (!config || !config->is_array()) return rows;
  for (const auto& e : *config) {
    const auto gateway = string_at(e, {"Gateway"});
    // A missing gateway passes an empty value on, so the row shows a dash and not a gateway phrase
    // with a hole in it.
    rows.push_back(text_row(string_at(e, {"Subnet"}),
                            gateway.empty() ? std::string() : tr("docker.network.gateway", {{"address", gateway}})));
  }
  return rows;
}

// Docker keys this object by container id, so its order says nothing about names. The id is left
// out, and the pairs are sorted once the names are known.
Pairs attached_containers(const json& doc) {
  Pairs out;
  const json* containers = at_path(doc, {"Containers"});
  if (!containers || !containers->is_object()) return out;
  for (const auto& [id, value] : containers->items()) {
    std::vector<std::string> addresses;
    for (auto a : {string_at(value, {"IPv4Address"}), string_at(value, {"IPv6Address"})})
      if (!a.empty()) addresses.push_back(std::move(a));
    out.emplace_back(string_at(value, {"Name"}), joined(addresses, ", "));
  }
  sort_pairs(out);
  return out;
}

// Takes no row, since the attached containers are read from the JSON itself. The id is shown as it
// stands, without the prefix stripping done for images.
std::vector<DetailsSection> network_sections(const json& doc) {
  std::vector<DetailsSection> out;
  out.push_back(rows_section(
      "basics", "docker.section.basics",
      {key_row("docker.field.name", string_at(doc, {"Name"})), text_row("ID", string_at(doc, {"Id"})),
       key_row("docker.field.driver", string_at(doc, {"Driver"})),
       key_row("docker.field.scope", string_at(doc, {"Scope"})),
       key_row("docker.field.created", string_at(doc, {"Created"})), text_row("IPv6", yes_no_text(doc, "EnableIPv6")),
       key_row("docker.field.internal", yes_no_text(doc, "Internal"))}));
  out.push_back(rows_section("subnets", "docker.section.subnets", subnet_rows(doc)));
  out.push_back(pairs_section("containers", "docker.section.containers", attached_containers(doc)));
  out.push_back(pairs_section("options", "docker.section.options", sorted_text_pairs(doc, {"Options"})));
  out.push_back(pairs_section("labels", "docker.section.labels", sorted_text_pairs(doc, {"Labels"})));
  return out;
}

std::string port_binding_text(const json& binding) {
  if (!binding.is_object()) return {};
  const auto ip = string_at(binding, {"HostIp"});
  const auto port = string_at(binding, {"HostPort"});
  if (ip.empty() || ip == "0.0.0.0") return port;
  // A colon marks an IPv6 address, which needs brackets to keep it apart from the port: "::" with
  // 8080 gives "[::]:8080".
  if (ip.find(':') != std::string::npos) return "[" + ip + "]:" + port;
  return ip + ":" + port;
}

// Accepts a null pointer so that the result of at_path can be passed straight in. A port whose
// bindings are null is exposed but not published; it keeps its entry, with an empty text. The
// caller does the sorting.
Pairs port_rows(const json* ports) {
  Pairs out;
  if (!ports || !ports->is_object()) return out;
  for (const auto& [name, bindings] : ports->items()) {
    std::vector<std::string> texts;
    if (bindings.is_array())
      for (const auto& b : bindings) texts.push_back(port_binding_text(b));
    out.emplace_back(name, joined(texts, ", "));
  }
  return out;
}

std::pair<std::string, std::string> mount_row(const json& mount) {
  // An entry that is no object still yields a pair, with both halves empty, so the mount list
  // keeps one row per entry.
  if (!mount.is_object()) return {};
  const json* type = at_path(mount, {"Type"});
  const bool volume = type && type->is_string() && type->get<std::string>() == "volume";
  // A volume is named by its Name and any other mount by its Source. There is no falling back from
  // one to the other.
  auto name = string_at(mount, {volume ? "Name" : "Source"});
  auto destination = string_at(mount, {"Destination"});
  const json* rw = at_path(mount, {"RW"});
  // Only an explicit false marks the mount as read-only; a missing or mistyped flag leaves the
  // path plain.
  if (rw && rw->is_boolean() && !rw->get<bool>()) destination = tr("docker.mount.read_only", {{"path", destination}});
  return {std::move(name), std::move(destination)};
}

}  // namespace

std::string join_details(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (const auto text : texts) {
    if (text.empty()) continue;
    // Looks at what has been written so far, so skipped texts leave no stray separator: "", "a",
    // "b" gives a and b with a single dot between them.
    if (!out.empty()) out += " \u00B7 ";
    out += text;
  }
  return out;
}

DockerObjectRow volume_row(const DockerVolume& v) {
  // The values follow the field order of DockerObjectRow, so reordering that struct means changing
  // the three row builders too. A volume has no id apart from its name, which fills both places.
  DockerObjectRow row{
      v.name, v.name, join_details({v.driver, v.mountpoint}), v.used_by, {}, false, {}, DockerObjectKind::Volume};
  if (v.used_by.empty()) {
    row.badge = tr("docker.object.unused");
    row.badge_muted = true;
  } else {
    row.badge = tr("docker.object.in_use");
    row.delete_refusal = tr("docker.object.in_use_by_containers");
  }
  return row;
}

DockerObjectRow image_row(const DockerImage& i) {
  DockerObjectRow row{i.name,
                      i.reference.value_or(tr("docker.image.unnamed")),
                      join_details({i.id, i.size, i.created}),
                      i.used_by,
                      {},
                      false,
                      {},
                      DockerObjectKind::Image};
  // An image no container uses gets no badge at all, where an unused volume or network gets a
  // muted one.
  if (!i.used_by.empty()) {
    row.badge = tr("docker.object.in_use");
    row.delete_refusal = tr("docker.object.in_use_by_containers");
  }
  return row;
}

DockerObjectRow network_row(const DockerNetwork& n) {
  DockerObjectRow row{n.id,  n.name, join_details({n.driver, n.scope}), n.used_by, {},
                      false, {},     DockerObjectKind::Network};
  // Has to come before the test on users: a built-in network may have containers attached, and
  // must still show as built-in with its own reason for refusing deletion.
  if (is_builtin_network(n)) {
    row.badge = tr("docker.network.builtin");
    row.badge_muted = true;
    row.delete_refusal = tr("docker.network.builtin_kept");
  } else if (!n.used_by.empty()) {
    const auto count = std::to_string(n.used_by.size());
    const auto locale = i18n::locale_name(i18n::current_locale_value());
    // The key depends on the locale's plural rules as well as on the number, giving "1 container"
    // but "3 containers" in English.
    row.badge = tr(i18n::plural_key_in(locale, "docker.network.containers", n.used_by.size()), {{"count", count}});
    row.delete_refusal = tr("docker.network.in_use");
  } else {
    row.badge = tr("docker.object.unused");
    row.badge_muted = true;
  }
  return row;
}

std::string object_kind_label(DockerObjectKind kind) {
  // The enum value is the index, so the entries must stay in the order of DockerObjectKind, and a
  // new kind needs an entry here and in kGone below.
  static constexpr std::string_view kKeys[] = {"docker.object.container", "docker.object.image", "docker.object.volume",
                                               "docker.object.network"};
  return tr(kKeys[static_cast<std::size_t>(kind)]);
}

std::string container_state_label(ContainerState state) {
  // Indexed by the enum value, so the order has to match ContainerState.
  static constexpr std::string_view kKeys[] = {"docker.state.running", "docker.state.paused", "docker.state.restarting",
                                               "docker.state.created", "docker.state.exited", "docker.state.dead",
                                               "docker.state.removing"};
  return tr(kKeys[static_cast<std::size_t>(state)]);
}

std::string container_command_label(ContainerCommand command) {
  // Indexed in the same way by ContainerCommand.
  static constexpr std::string_view kKeys[] = {"docker.command.start", "docker.command.stop", "docker.command.restart"};
  return tr(kKeys[static_cast<std::size_t>(command)]);
}

std::string row_short_name(const RowLabel& label) {
  if (!label.key) return label.text;
  // "docker.field.working_dir" gives "working_dir", a key without a dot is returned whole, and one
  // ending in a dot gives an empty name.
  const auto dot = label.text.rfind('.');
  return dot == std::string::npos ? label.text : label.text.substr(dot + 1);
}

QueryFailure not_connected() {
  return QueryFailure{tr("tools.not_connected")};
}

QueryResult query_result(terminal::ExecOutcome outcome) {
  // The outcome is taken by value so that its output, which can be long, is moved on and not
  // copied.
  if (auto* output = std::get_if<terminal::exec_outcome::Output>(&outcome)) return QueryOutput{std::move(output->text)};
  if (const auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome))
    return QueryFailure{tr("tools.read_failed", {{"error", error->text}})};
  // Whatever is neither output nor an error counts as having no connection.
  return not_connected();
}

ObjectDetails read_object_inspect(const DockerObjectRow& row, const QueryResult& result) {
  if (const auto* failure = std::get_if<QueryFailure>(&result)) return *failure;
  static constexpr std::string_view kGone[] = {"docker.details.container_gone", "docker.details.image_gone",
                                               "docker.details.volume_gone", "docker.details.network_gone"};
  const auto gone = QueryFailure{tr(kGone[static_cast<std::size_t>(row.kind)])};
  // Containers have their own reader, read_container_inspect. Without this return a container
  // would fall through to the network sections at the end.
  if (row.kind == DockerObjectKind::Container) return gone;
  const auto doc = first_inspect_object(std::get<QueryOutput>(result).text);
  if (!doc) return gone;
  switch (row.kind) {
    case DockerObjectKind::Image: return image_sections(*doc, row);
    case DockerObjectKind::Volume: return volume_sections(*doc, row);
    // Both cases leave the switch for the return below it; only a network can get that far.
    case DockerObjectKind::Network:
    case DockerObjectKind::Container: break;
  }
  return network_sections(*doc);
}

std::variant<ContainerInspect, QueryFailure> read_container_inspect(const QueryResult& result) {
  if (const auto* failure = std::get_if<QueryFailure>(&result)) return *failure;
  const auto doc = first_inspect_object(std::get<QueryOutput>(result).text);
  if (!doc) return QueryFailure{tr("docker.details.container_gone")};
  ContainerInspect c;
  c.name = string_at(*doc, {"Name"});
  // Docker writes container names with a leading slash. All leading slashes go, so "//web" becomes
  // "web", and a name made only of slashes, or an empty one, ends up empty.
  c.name.erase(0, c.name.find_first_not_of('/') == std::string::npos ? c.name.size() : c.name.find_first_not_of('/'));
  c.id = string_at(*doc, {"Id"});
  c.image = string_at(*doc, {"Config", "Image"});
  c.status = string_at(*doc, {"State", "Status"});
  c.created = string_at(*doc, {"Created"});
  // The words are joined without quoting, so the text is for reading and does not show where each
  // argument ends.
  c.entrypoint = joined(strings_at(*doc, {"Config", "Entrypoint"}), " ");
  c.command = joined(strings_at(*doc, {"Config", "Cmd"}), " ");
  c.ports = port_rows(at_path(*doc, {"NetworkSettings", "Ports"}));
  // port_rows keeps the order of the JSON object, so the sort by port name happens here. Mounts,
  // by contrast, keep Docker's order.
  sort_pairs(c.ports);
  if (const json* mounts = at_path(*doc, {"Mounts"}); mounts && mounts->is_array())
    for (const auto& m : *mounts) c.mounts.push_back(mount_row(m));
  c.environment = strings_at(*doc, {"Config", "Env"});
  c.labels = sorted_text_pairs(*doc, {"Config", "Labels"});
  return c;
}

// Empty fields stay empty in the record and become dashes only in the sections made here.
std::vector<DetailsSection> container_sections(const ContainerInspect& c) {
  std::vector<DetailsSection> out;
  out.push_back(
      rows_section("basics", "docker.section.basics",
                   {key_row("docker.field.name", c.name), text_row("ID", c.id), key_row("docker.field.image", c.image),
                    key_row("docker.field.created", c.created), key_row("docker.field.entrypoint", c.entrypoint),
                    key_row("docker.field.command", c.command)}));
  out.push_back(pairs_section("ports", "docker.section.ports", c.ports));
  out.push_back(pairs_section("mounts", "docker.section.mounts", c.mounts));
  out.push_back(texts_section(SectionContent::Lines, "environment", "docker.section.environment", c.environment));
  out.push_back(pairs_section("labels", "docker.section.labels", c.labels));
  return out;
}

std::variant<std::string, QueryFailure> read_container_logs(const QueryResult& result) {
  if (const auto* failure = std::get_if<QueryFailure>(&result)) return *failure;
  // Trims the end only, since blank lines or indentation at the start belong to the output:
  // "\n\na\nb\n\n" keeps its first two newlines. Output of nothing but white space becomes empty
  // and is reported as no output.
  const auto kept = base::trim_unicode_white(std::get<QueryOutput>(result).text, false, true);
  if (kept.empty()) return QueryFailure{tr("docker.details.no_output")};
  return std::string(kept);
}

}  // namespace korvane::docker
