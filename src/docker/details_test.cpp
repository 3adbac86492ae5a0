/*
 * Feeds hand-written records and JSON to the row builders and readers and compares the results
 * with the texts a user would see; no Docker or terminal is involved. Small helpers run a reader,
 * pick a section by its id and then a value by its label. Most tests put several odd inputs into
 * one document, so a single value in the JSON often exists for one expectation further down.
 */
#include <gtest/gtest.h>

#include "docker/details.h"
#include "i18n/lookup.h"

namespace korvane::docker {
namespace {

class DockerDetails : public ::testing::Test {
 protected:
  // A member, so it lasts for the whole test body; the expected texts are the English ones.
  i18n::ThreadLocaleOverride english_{i18n::Locale::En};
};

// The reference points into the vector passed in. A temporary vector therefore works only within
// the same expression, as in the size checks below.
const DetailsSection& section(const std::vector<DetailsSection>& sections, std::string_view id) {
  const auto found = std::ranges::find(sections, id, &DetailsSection::id);
  EXPECT_NE(found, sections.end()) << id;
  return *found;
}

// Compares the label's raw text, so rows with a translated label are looked up by their key and
// the others by the literal word. It returns a copy, which outlives a temporary section.
std::string value_of(const DetailsSection& s, std::string_view label) {
  for (const auto& row : s.rows)
    if (row.label.text == label) return row.value;
  // A non-fatal failure, because GoogleTest's fatal checks can only be used in functions returning
  // void.
  ADD_FAILURE() << label;
  return {};
}

std::vector<DetailsSection> sections_of(DockerObjectKind kind, std::string output,
                                        std::vector<std::string> users = {}) {
  // Kind and users are all that read_object_inspect takes from the row, so the rest keeps its
  // defaults.
  DockerObjectRow row;
  row.kind = kind;
  row.used_by = std::move(users);
  auto read = read_object_inspect(row, QueryOutput{std::move(output)});
  EXPECT_TRUE(std::holds_alternative<std::vector<DetailsSection>>(read));
  // The expectation above does not stop the function, and std::get would throw on a failure
  // result.
  if (!std::holds_alternative<std::vector<DetailsSection>>(read)) return {};
  return std::get<std::vector<DetailsSection>>(std::move(read));
}

TEST_F(DockerDetails, ObjectRows) {
  DockerVolume data{"data", "local", "/var/lib/docker/volumes/data/_data", {}};
  auto row = volume_row(data);
  EXPECT_EQ(row.detail_text, "local \u00B7 /var/lib/docker/volumes/data/_data");
  EXPECT_EQ(row.badge, "Unused");
  EXPECT_TRUE(row.badge_muted);
  EXPECT_EQ(row.delete_refusal, std::nullopt);
  // The same volume with one user: the badge changes, is no longer muted, and deletion is refused.
  data.used_by = {"web"};
  row = volume_row(data);
  EXPECT_EQ(row.badge, "In use");
  EXPECT_FALSE(row.badge_muted);
  EXPECT_EQ(row.delete_refusal, "A container uses it, so it can’t be deleted");

  // No reference and no size are set. The title falls back to the translated text, and the empty
  // size leaves no doubled separator in the detail text.
  DockerImage untagged;
  untagged.id = untagged.name = "0123456789ab";
  untagged.created = "2024-05-01";
  row = image_row(untagged);
  EXPECT_EQ(row.title, "Untagged image");
  EXPECT_EQ(row.id, "0123456789ab");
  EXPECT_EQ(row.detail_text, "0123456789ab \u00B7 2024-05-01");
  EXPECT_EQ(row.badge, std::nullopt);

  // A container is attached, yet the built-in badge and refusal win over the container count.
  DockerNetwork bridge{"n1", "bridge", "bridge", "local", {"web"}};
  row = network_row(bridge);
  EXPECT_EQ(row.id, "n1");
  EXPECT_EQ(row.badge, "Built-in");
  EXPECT_EQ(row.delete_refusal, "Docker’s own network can’t be deleted");
  // Sharing the bridge driver, or having "bridge" in its name, does not make a network built-in.
  DockerNetwork mine{"n2", "my-bridge", "bridge", "local", {"web"}};
  EXPECT_EQ(network_row(mine).badge, "1 container");
  mine.used_by = {"a", "b", "c"};
  EXPECT_EQ(network_row(mine).badge, "3 containers");
  EXPECT_EQ(network_row(mine).delete_refusal, "Containers are attached, so it can’t be deleted");
  {
    // Limited to this block, so the checks after it are back in English. Only the digit is looked
    // for, which shows that the count reaches the Japanese text without fixing its wording.
    i18n::ThreadLocaleOverride japanese(i18n::Locale::Ja);
    mine.used_by = {"a"};
    EXPECT_NE(network_row(mine).badge->find('1'), std::string::npos);
  }
  mine.used_by.clear();
  EXPECT_EQ(network_row(mine).badge, "Unused");
  EXPECT_EQ(network_row(mine).delete_refusal, std::nullopt);
}

TEST_F(DockerDetails, ImageInspect) {
  // Holds white space around the document, a doubled id prefix, an empty architecture, non-string
  // members in lists and labels, and a second object that must be ignored.
  const auto sections = sections_of(DockerObjectKind::Image, R"(

  [{"Id":"sha256:sha256:abc","RepoTags":["a:1","b:2"],"RepoDigests":[],"Size":1048575,"Os":"linux",
    "Architecture":"","RootFS":{"Layers":[]},
    "Config":{"Entrypoint":["/bin/sh","-c"],"Cmd":["x",1,"y"],"ExposedPorts":{"80/tcp":{},"443/tcp":{}},
              "Env":["A=1","","B=2"],"Labels":{"b":"2","a":"","n":3}}}, {"Id":"second"}]
  )",
                                    {"web"});
  ASSERT_EQ(sections.size(), 5U);
  const auto& basics = section(sections, "basics");
  EXPECT_EQ(value_of(basics, "ID"), "abc");
  EXPECT_EQ(value_of(basics, "docker.field.tags"), "a:1\nb:2");
  EXPECT_EQ(value_of(basics, "docker.field.digests"), "\u2014");
  // One byte short of 1 MB: 1048575 / 1024 is 1023.999, which rounds to 1024.00 while the unit
  // stays KB.
  EXPECT_EQ(value_of(basics, "docker.field.size"), "1024.00 KB");
  // The empty architecture adds neither a part nor a slash.
  EXPECT_EQ(value_of(basics, "docker.field.platform"), "linux");
  // An empty layer list is a known count of zero, not a missing value.
  EXPECT_EQ(value_of(basics, "docker.field.layers"), "0");
  EXPECT_EQ(value_of(basics, "docker.field.author"), "\u2014");
  EXPECT_EQ(section(sections, "users").texts, std::vector<std::string>{"web"});
  const auto& config = section(sections, "config");
  EXPECT_EQ(value_of(config, "docker.field.entrypoint"), "/bin/sh -c");
  // The number between the two words is dropped without leaving a gap.
  EXPECT_EQ(value_of(config, "docker.field.command"), "x y");
  // Sorted as text, where "4" comes before "8", and not by port number.
  EXPECT_EQ(value_of(config, "docker.field.exposed_ports"), "443/tcp, 80/tcp");
  EXPECT_EQ(section(sections, "environment").content, SectionContent::Lines);
  // An empty entry is kept, because only elements that are not strings are left out.
  EXPECT_EQ(section(sections, "environment").texts, (std::vector<std::string>{"A=1", "", "B=2"}));
  const auto& labels = section(sections, "labels").rows;
  ASSERT_EQ(labels.size(), 3U);
  EXPECT_EQ(labels[0], (DetailRow{RowLabel{false, "a"}, "\u2014"}));
  EXPECT_EQ(labels[1], (DetailRow{RowLabel{false, "b"}, "2"}));
  // The label's value is the number 3. Its name still gets a row, but with a dash for the value.
  EXPECT_EQ(labels[2], (DetailRow{RowLabel{false, "n"}, "\u2014"}));

  struct Size {
    std::string json;
    std::string shown;
  };
  // The first four are whole numbers either side of the unit steps, such as 1536 / 1024 = 1.50 KB.
  // The last three are negative, fractional and quoted, and none of them counts as a size.
  for (const auto& [json, shown] : std::initializer_list<Size>{{"0", "0 B"},
                                                               {"1023", "1023 B"},
                                                               {"1536", "1.50 KB"},
                                                               {"1073741824", "1.00 GB"},
                                                               {"-1", "\u2014"},
                                                               {"1.5", "\u2014"},
                                                               {"\"12\"", "\u2014"}})
    EXPECT_EQ(value_of(section(sections_of(DockerObjectKind::Image, "[{\"Size\":" + json + "}]"), "basics"),
                       "docker.field.size"),
              shown)
        << json;
  // A first element that is no object: every value a dash, the other sections empty.
  const auto bare = sections_of(DockerObjectKind::Image, "[7]");
  EXPECT_EQ(value_of(section(bare, "basics"), "docker.field.layers"), "\u2014");
  EXPECT_TRUE(section(bare, "labels").rows.empty());
}

TEST_F(DockerDetails, VolumeAndNetworkInspect) {
  const auto volume = sections_of(DockerObjectKind::Volume, R"([{"Name":"data","Options":null,"Labels":{"k":"v"}}])");
  EXPECT_EQ(value_of(section(volume, "basics"), "docker.field.name"), "data");
  // Options is null here, which reads the same as an object without members.
  EXPECT_TRUE(section(volume, "options").rows.empty());
  EXPECT_EQ(section(volume, "labels").rows.size(), 1U);

  const auto network = sections_of(DockerObjectKind::Network, R"([{"Name":"n","Id":"sha256:x","EnableIPv6":false,
      "IPAM":{"Config":[{"Subnet":"172.18.0.0/16","Gateway":"172.18.0.1"},{"Subnet":"fd00::/64"}]},
      "Containers":{"id1":{"Name":"web","IPv4Address":"172.18.0.2/16"},"id2":{"Name":"db","IPv6Address":"fd00::2/64"},
                    "id3":{"Name":"idle"}}}])");
  const auto& basics = section(network, "basics");
  // The prefix stays on a network id; only image ids lose it.
  EXPECT_EQ(value_of(basics, "ID"), "sha256:x");
  EXPECT_EQ(value_of(basics, "IPv6"), "No");
  // Internal is absent from the JSON, so the answer is a dash, while EnableIPv6 is an explicit
  // false and reads "No".
  EXPECT_EQ(value_of(basics, "docker.field.internal"), "\u2014");
  const auto& subnets = section(network, "subnets").rows;
  ASSERT_EQ(subnets.size(), 2U);
  EXPECT_EQ(subnets[0], (DetailRow{RowLabel{false, "172.18.0.0/16"}, "Gateway 172.18.0.1"}));
  // This range has no gateway, so no gateway text is made for it.
  EXPECT_EQ(subnets[1], (DetailRow{RowLabel{false, "fd00::/64"}, "\u2014"}));
  const auto& attached = section(network, "containers").rows;
  ASSERT_EQ(attached.size(), 3U);
  // The ids would give web, db, idle; the rows come out ordered by container name.
  EXPECT_EQ(attached[0], (DetailRow{RowLabel{false, "db"}, "fd00::2/64"}));
  EXPECT_EQ(attached[1], (DetailRow{RowLabel{false, "idle"}, "\u2014"}));
  EXPECT_EQ(attached[2], (DetailRow{RowLabel{false, "web"}, "172.18.0.2/16"}));
}

TEST_F(DockerDetails, UnreadableInspectSaysTheObjectIsGone) {
  struct Case {
    DockerObjectKind kind;
    std::string output;
    std::string text;
  };
  // In turn: an array without elements, no output, an error message in place of JSON, an object
  // not wrapped in an array, and valid JSON followed by other text.
  const Case cases[] = {
      {DockerObjectKind::Image, "[]", "Couldn’t read this image. It may have been deleted."},
      {DockerObjectKind::Volume, "", "Couldn’t read this volume. It may have been deleted."},
      {DockerObjectKind::Network, "Error: No such network: x", "Couldn’t read this network. It may have been deleted."},
      {DockerObjectKind::Network, "{\"Name\":\"x\"}", "Couldn’t read this network. It may have been deleted."},
      {DockerObjectKind::Image, "[{}] x", "Couldn’t read this image. It may have been deleted."},
  };
  for (const auto& c : cases) {
    DockerObjectRow row;
    row.kind = c.kind;
    EXPECT_EQ(read_object_inspect(row, QueryOutput{c.output}), ObjectDetails(QueryFailure{c.text})) << c.output;
  }
  DockerObjectRow row;
  // The failure's text is itself valid JSON. Getting it back unchanged shows that a failure is
  // handed on without being parsed.
  EXPECT_EQ(read_object_inspect(row, QueryFailure{"[]"}), ObjectDetails(QueryFailure{"[]"}));
  // The second line alone would parse, but the warning ahead of it makes the whole output
  // unreadable.
  EXPECT_EQ(read_container_inspect(QueryOutput{"WARNING: x\n[{}]"}),
            (std::variant<ContainerInspect, QueryFailure>(
                QueryFailure{"Couldn’t read this container. It may have been deleted."})));
}

// Numbers out of every range and values of the wrong type in each field the readers look
// at: an answer is read or refused as unreadable, never thrown past its reader.
TEST_F(DockerDetails, HostileNumbersAndTypesNeverThrowPastAReader) {
  // 1e400 is too large for a double, so a document holding it does not parse at all. The two long
  // integers lie one past the ends of the unsigned and signed 64-bit ranges, and the rest are
  // ordinary values of types a field may not expect.
  const std::string_view values[] = {
      "1e400", "-1e400", "18446744073709551616", "-9223372036854775809", "0.5", "\"x\"", "[]", "{}", "[1e400]",
      "null",  "true"};
  // Each @ is a placeholder. It stands in every field the readers look at, so a field newly read
  // in details.cpp should be added here as well.
  const std::string inspect = R"([{"Id":@,"Name":@,"Created":@,"Size":@,"RepoTags":@,"RepoDigests":[@],"Os":@,
      "RootFS":{"Layers":@},"Config":{"Image":@,"Entrypoint":@,"Cmd":[@],"Env":[@],"Labels":{"k":@},
      "ExposedPorts":@,"WorkingDir":@,"User":@},"State":{"Status":@,"Running":@},"Driver":@,"Mountpoint":@,
      "Options":@,"Labels":@,"EnableIPv6":@,"Internal":@,"IPAM":{"Config":[{"Subnet":@,"Gateway":@}]},
      "Containers":{"c":{"Name":@,"IPv4Address":@}},"NetworkSettings":{"Ports":{"80/tcp":[{"HostIp":@,
      "HostPort":@}],"81/tcp":@}},"Mounts":[{"Type":@,"Name":@,"Source":@,"Destination":@,"RW":@}]}])";
  for (const std::string_view value : values) {
    std::string output;
    // Every placeholder gets the same value, so one pass tries that value in all fields at once.
    for (const char c : inspect) output += c == '@' ? std::string(value) : std::string(1, c);
    // The results are thrown away, since only the absence of an exception matters. A container
    // that could be read is also laid out, which covers container_sections.
    EXPECT_NO_THROW({
      for (const auto kind : {DockerObjectKind::Image, DockerObjectKind::Volume, DockerObjectKind::Network}) {
        DockerObjectRow row;
        row.kind = kind;
        (void)read_object_inspect(row, QueryOutput{output});
      }
      if (const auto read = read_container_inspect(QueryOutput{output});
          const auto* container = std::get_if<ContainerInspect>(&read))
        (void)container_sections(*container);
    }) << value;
  }
  // The loop accepts any result, so this pins down which one it is: the whole document is refused,
  // not just the Id.
  EXPECT_EQ(read_container_inspect(QueryOutput{"[{\"Id\":1e400}]"}),
            (std::variant<ContainerInspect, QueryFailure>(
                QueryFailure{"Couldn’t read this container. It may have been deleted."})));
}

TEST_F(DockerDetails, ContainerInspect) {
  // Mixes usual values with null, missing and mistyped ones: a null entrypoint, a number among the
  // environment entries, a port without bindings, and a mount that is just a number.
  const auto read = read_container_inspect(QueryOutput{R"([{"Name":"//web","Id":"abc","Created":"2024",
      "Config":{"Image":"nginx","Entrypoint":null,"Cmd":["sh","-c","echo a b"],"Env":["A=1",2],"Labels":{"b":"2","a":1}},
      "State":{"Status":"running"},
      "NetworkSettings":{"Ports":{"80/tcp":[{"HostIp":"0.0.0.0","HostPort":"8080"},{"HostIp":"::","HostPort":"8080"}],
                                  "443/tcp":null,"53/udp":[{"HostIp":"127.0.0.1"}]}},
      "Mounts":[{"Type":"bind","Source":"/srv/data","Destination":"/data","RW":false},
                {"Type":"volume","Source":"/var/lib/x","Destination":"/v"},{"Type":"tmpfs","Destination":"/t"},5]}])"});
  ASSERT_TRUE(std::holds_alternative<ContainerInspect>(read));
  const auto& c = std::get<ContainerInspect>(read);
  // Both leading slashes are removed, not only the first.
  EXPECT_EQ(c.name, "web");
  EXPECT_EQ(c.image, "nginx");
  EXPECT_EQ(c.status, "running");
  // The record itself holds an empty text; the dash appears only in the sections checked below.
  EXPECT_EQ(c.entrypoint, "");
  EXPECT_EQ(c.command, "sh -c echo a b");
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(c.ports, (P{{"443/tcp", ""}, {"53/udp", "127.0.0.1:"}, {"80/tcp", "8080, [::]:8080"}}));
  // Mounts stay in the order given. The volume has a Source but no Name, so its first half is
  // empty, and the bare number still takes up a row.
  EXPECT_EQ(c.mounts, (P{{"/srv/data", "/data (read-only)"}, {"", "/v"}, {"", "/t"}, {"", ""}}));
  EXPECT_EQ(c.environment, std::vector<std::string>{"A=1"});
  EXPECT_EQ(c.labels, (P{{"a", ""}, {"b", "2"}}));
  const auto sections = container_sections(c);
  ASSERT_EQ(sections.size(), 5U);
  EXPECT_EQ(value_of(section(sections, "basics"), "docker.field.entrypoint"), "\u2014");
  EXPECT_EQ(value_of(section(sections, "ports"), "443/tcp"), "\u2014");
  // Not an object: an all-empty record, not the failure.
  EXPECT_EQ(read_container_inspect(QueryOutput{"[\"x\"]"}),
            (std::variant<ContainerInspect, QueryFailure>(ContainerInspect{})));
}

TEST_F(DockerDetails, LogsAndQueryOutcomes) {
  using Logs = std::variant<std::string, QueryFailure>;
  // Only the end is trimmed; the two leading newlines are part of the log.
  EXPECT_EQ(read_container_logs(QueryOutput{"\n\na\nb\n\n\n"}), Logs(std::string("\n\na\nb")));
  EXPECT_EQ(read_container_logs(QueryOutput{" \n\t\n"}), Logs(QueryFailure{"No output"}));
  EXPECT_EQ(read_container_logs(QueryFailure{"x"}), Logs(QueryFailure{"x"}));
  // NoAnswer is neither output nor an error, so it takes the last branch of query_result.
  EXPECT_EQ(std::get<QueryFailure>(query_result(terminal::exec_outcome::NoAnswer{})).text,
            "The terminal isn’t connected");
  EXPECT_EQ(std::get<QueryFailure>(query_result(terminal::exec_outcome::Error{"gone"})).text, "Couldn’t load: gone");
  EXPECT_EQ(row_short_name(RowLabel{true, "docker.field.working_dir"}), "working_dir");
  EXPECT_EQ(row_short_name(RowLabel{true, "plain"}), "plain");
  // Nothing follows the final dot, so the name is empty and not the whole key.
  EXPECT_EQ(row_short_name(RowLabel{true, "ends."}), "");
  EXPECT_EQ(row_short_name(RowLabel{false, "IPv6"}), "IPv6");
}

}  // namespace
}  // namespace korvane::docker
