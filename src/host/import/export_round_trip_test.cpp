// What the host export writes, the OpenSSH config reader reads back as the same hosts in
// the same groups.
#include <gtest/gtest.h>

#include "host/export.h"
#include "host/import/ssh_config.h"
#include "host/import/testing/map_config_files.h"
#include "hosts/data/store_ops.h"

namespace korvane::host {
namespace {

// Builds a nested group, a top-level group and an ungrouped host, exports them to text and reads
// that text straight back, with no file on disk.
TEST(ExportRoundTrip, TheReaderGetsBackHostsAndGroups) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id servers = hosts::add_group(d, "Servers", std::nullopt);
  const hosts::Id prod = hosts::add_group(d, "Prod East", servers);
  auto add = [&](std::string name, std::string address, std::uint16_t port, std::string user,
                 std::optional<hosts::Id> group) {
    hosts::HostInput in;
    in.name = std::move(name);
    in.address = std::move(address);
    in.port = port;
    in.username = std::move(user);
    in.group_id = group;
    hosts::add_host(d, in);
  };
  // The names hold a space and non-ASCII letters to strain the written aliases, while two ports
  // differ from 22.
  add("web 1", "10.0.0.5", 2222, "deploy", prod);
  add("db", "db.example", 22, "postgres", servers);
  add("lone", "lone.example", 2200, "me", std::nullopt);
  add("Ünïcode", "u.example", 22, "root", prod);
  const auto exported = export_ssh_config(d, std::nullopt, "2026-12-28");
  ASSERT_EQ(exported.written, 4u);
  // The file map is empty, so the exported text must stand alone. No host has the user "someone",
  // so a user lost on the way would show up.
  const auto read =
      read_ssh_config(exported.text, {"/nowhere/.ssh", "/nowhere"}, testing::MapConfigFiles({}), "someone");
  std::vector<std::string> got;
  // Names are not compared. A host without a group gives an empty first part, as in
  // "|lone.example|2200|me", and the vector comparison also fixes the order.
  for (const auto& c : read)
    got.push_back(c.group_path + "|" + c.address + "|" + std::to_string(c.port) + "|" + c.user);
  const std::vector<std::string> want = {"Servers/Prod East|10.0.0.5|2222|deploy", "Servers|db.example|22|postgres",
                                         "|lone.example|2200|me", "Servers/Prod East|u.example|22|root"};
  EXPECT_EQ(got, want) << exported.text;
}

}  // namespace
}  // namespace korvane::host
