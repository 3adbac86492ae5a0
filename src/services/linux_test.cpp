/*
 * Checks, without a host, the pure half of the services tool: text from systemd goes in as
 * literals, and records, units, labels or messages come out. Output is cut into lines, the lines
 * are grouped into records, and units or a status are read from those; the probe test runs that
 * path in one call. The command tests go the other way and pin the exact shell text built around a
 * unit name. The only shared state is the fixture's locale, which the label and message checks
 * depend on.
 */
#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "services/linux.h"

namespace korvane::services {
namespace {

// Expected labels and messages are English texts, so every test that compares them has to run on
// this fixture.
class ServicesLinux : public ::testing::Test {
 protected:
  // As a member it is set before each test body and undone after it, so no test leaves its locale
  // to the next.
  i18n::ThreadLocaleOverride english_{i18n::Locale::En};
};

// The vector of lines dies on return, but the records view the characters of the text itself. The
// text must therefore outlive the result: literals do, a temporary std::string would not.
std::vector<ShowRecord> records_of(std::string_view text) {
  return split_show_records(output_lines(text));
}

TEST_F(ServicesLinux, PropertyArgsJoinsInOrder) {
  EXPECT_EQ(property_args({}), "");
  EXPECT_EQ(property_args(kListProperties),
            "-p Id -p Description -p ActiveState -p UnitFileState -p FragmentPath -p LoadState");
}

TEST_F(ServicesLinux, SplitShowRecords) {
  const auto none = records_of("");
  EXPECT_TRUE(none.empty());

  // Leading and repeated blank lines make no empty record; a warning line between keys
  // stays out; later keys win; only the first "=" divides; blanks around are dropped.
  const auto records = records_of(
      "\n"
      "Id=a.service\r\n"
      "Warning: something changed on disk\n"
      "  Description = one = two  \n"
      "Id=b.service\n"
      " \t\n"
      "\n"
      "=empty key\n"
      "Id=c.service\n");
  // The line of a space and a tab counts as blank, and together with the empty line after it makes
  // one break, hence two records and not three.
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].at("Id"), "b.service");
  EXPECT_EQ(records[0].at("Description"), "one = two");
  // Description and the one surviving Id; the warning has no "=" and so adds no key.
  EXPECT_EQ(records[0].size(), 2U);
  EXPECT_EQ(records[1].at(""), "empty key");
  EXPECT_EQ(records[1].at("Id"), "c.service");
}

TEST_F(ServicesLinux, UnitRecordsChooseServices) {
  // Eight blocks give five units. The socket lacks the .service ending and one block has no Id. A
  // not-found unit is dropped when inactive or without a state, but broken.service stays because
  // it failed.
  const auto units =
      unit_records(records_of("Id=nginx.service\nDescription=Web\nActiveState=active\nUnitFileState=enabled\n"
                              "FragmentPath=/etc/systemd/system/nginx.service\nLoadState=loaded\n\n"
                              "Id=sshd.socket\nActiveState=active\n\n"
                              "NoId=x\n\n"
                              "Id=gone.service\nLoadState=not-found\nActiveState=inactive\n\n"
                              "Id=gone2.service\nLoadState=not-found\n\n"
                              "Id=broken.service\nLoadState=not-found\nActiveState=failed\n\n"
                              "Id=.service\nLoadState=masked\nActiveState=Active\nFragmentPath=/etc/systemd/system\n\n"
                              "Id=sib.service\nActiveState=reloading\nFragmentPath=/etc/systemd/systemd/sib.service\n\n"
                              "Id=unset.service\nFragmentPath=[not set]\nDescription=[not set]\n"));
  ASSERT_EQ(units.size(), 5U);
  EXPECT_EQ(units[0], (ServiceUnit{"nginx.service", "Web", "enabled", true, UnitActiveState::Active}));
  EXPECT_EQ(units[1].id, "broken.service");
  EXPECT_EQ(units[1].active, UnitActiveState::Failed);
  EXPECT_EQ(units[2].id, ".service");
  // State words are matched by case, so "Active" is not "active" and falls to Other.
  EXPECT_EQ(units[2].active, UnitActiveState::Other);
  // The path is the directory itself without a closing slash, so no file lies in it.
  EXPECT_FALSE(units[2].custom);
  EXPECT_EQ(units[3].active, UnitActiveState::Reloading);
  // "/etc/systemd/systemd/" starts with "/etc/systemd/system" too; only the slash that must follow
  // tells the two directories apart.
  EXPECT_FALSE(units[3].custom);
  // The list record gives "[not set]" no meaning.
  EXPECT_EQ(units[4].description, "[not set]");
  // An unknown state has no label of its own and shares that of Inactive.
  EXPECT_EQ(active_state_label(UnitActiveState::Other), "Inactive");
}

TEST_F(ServicesLinux, SortKeepsFirstOfEqualIds) {
  std::vector<ServiceUnit> units;
  for (const auto& [id, description] :
       {std::pair{"b.service", "first"}, std::pair{"a.service", ""}, std::pair{"b.service", "second"},
        std::pair{"B.service", ""}, std::pair{"ab.service", ""}})
    units.push_back(ServiceUnit{.id = id, .description = description, .unit_file_state = {}});
  sort_units(units);
  std::vector<std::string> ids;
  for (const auto& u : units) ids.push_back(u.id);
  // Byte order puts "B" (0x42) before "a" (0x61), and "a.service" before "ab.service" because "."
  // (0x2E) is below "b".
  EXPECT_EQ(ids, (std::vector<std::string>{"B.service", "a.service", "ab.service", "b.service"}));
  // The sort has to be stable for this: "first" stood before "second" in the input, and dropping
  // later equals then keeps it.
  EXPECT_EQ(units[3].description, "first");
}

TEST_F(ServicesLinux, NumberProperties) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> u64;
    std::optional<std::int64_t> i64;
  };
  // The edges matter most here. 2^64 - 1 is systemd's "unset", while one less is a real value,
  // though too large for the signed reader. 2^63 is one past the signed maximum. The value above
  // 2^64 gives none instead of wrapping around.
  const Case cases[] = {
      {"42", 42, 42},
      {"+7", 7, 7},
      {"0", 0, 0},
      {"", std::nullopt, std::nullopt},
      {"[not set]", std::nullopt, std::nullopt},
      {"infinity", std::nullopt, std::nullopt},
      {"-3", std::nullopt, -3},
      {"-", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, std::nullopt},
      {"18446744073709551614", 18446744073709551614ULL, std::nullopt},
      {"118446744073709551615", std::nullopt, std::nullopt},
      {"9223372036854775808", 9223372036854775808ULL, std::nullopt},
  };
  for (const auto& c : cases) {
    const ShowRecord record{{"K", c.value}};
    EXPECT_EQ(read_u64_property(record, "K"), c.u64) << c.value;
    EXPECT_EQ(read_i64_property(record, "K"), c.i64) << c.value;
  }
  // An absent key reads like an empty value.
  EXPECT_EQ(read_u64_property({}, "K"), std::nullopt);
}

TEST_F(ServicesLinux, StatusFromFirstRecord) {
  EXPECT_EQ(parse_service_status(""), std::nullopt);
  // Text without any "=" forms no record, so this counts as no answer, not as a status with empty
  // fields.
  EXPECT_EQ(parse_service_status("\n  \nnot a record\n"), std::nullopt);
  const auto status = parse_service_status(
      "Id=ssh.service\nDescription=OpenBSD Secure Shell server\nLoadState=loaded\nActiveState=active\n"
      "SubState=running\nUnitFileState=[not set]\nFragmentPath=/lib/systemd/system/ssh.service\n"
      "MainPID=0\nMemoryCurrent=[not set]\nTasksCurrent=18446744073709551615\nNRestarts=\n"
      "ExecMainStatus=-1\nActiveEnterTimestamp=Sat 2026-12-26 10:00:01 UTC\nInactiveEnterTimestamp=\n"
      "\nId=other.service\nDescription=second\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->description, "OpenBSD Secure Shell server");
  EXPECT_EQ(status->sub_state, "running");
  // Unlike the list record, the status reads "[not set]" as empty.
  EXPECT_EQ(status->unit_file_state, "");
  EXPECT_EQ(status->fragment_path, "/lib/systemd/system/ssh.service");
  // Pid 0 means that no main process runs, so it is not shown as a number.
  EXPECT_EQ(status->main_pid, std::nullopt);
  EXPECT_EQ(status->memory_current, std::nullopt);
  EXPECT_EQ(status->tasks_current, std::nullopt);
  EXPECT_EQ(status->n_restarts, std::nullopt);
  // The exit status is read signed, so -1 is a value and not a failed read.
  EXPECT_EQ(status->exec_main_status, -1);
  EXPECT_EQ(status->active_enter_timestamp, "Sat 2026-12-26 10:00:01 UTC");
  EXPECT_EQ(status->inactive_enter_timestamp, std::nullopt);
  // The low 32 bits of a pid; 2^32 cuts to 0, which is no pid.
  EXPECT_EQ(parse_service_status("MainPID=4294967297\n")->main_pid, 1U);
  EXPECT_EQ(parse_service_status("MainPID=4294967296\n")->main_pid, std::nullopt);
}

TEST_F(ServicesLinux, Labels) {
  EXPECT_EQ(unit_file_state_label("enabled-runtime"), "Enabled until reboot");
  EXPECT_EQ(unit_file_state_label("masked-runtime"), "Masked");
  EXPECT_EQ(unit_file_state_label(""), std::nullopt);
  // Matching is by case, and an unknown state gives none here, whereas load and sub states fall
  // back to their own text.
  EXPECT_EQ(unit_file_state_label("Enabled"), std::nullopt);
  EXPECT_EQ(load_state_label("not-found"), "Not found");
  EXPECT_EQ(load_state_label("weird"), "weird");
  const std::pair<std::string_view, std::string_view> subs[] = {
      {"stop-sigterm", "Stopping"},           {"final-sigkill", "Stopping"}, {"start", "Starting"},
      {"auto-restart", "Waiting to restart"}, {"deadly", "deadly"},          {"", ""}};
  for (const auto& [state, label] : subs) EXPECT_EQ(sub_state_label(state), label) << state;
  EXPECT_EQ(service_command_label(ServiceCommand::Enable), "Enable at boot");
  EXPECT_EQ(service_command_label(ServiceCommand::Disable), "Disable at boot");
}

TEST_F(ServicesLinux, UnitNames) {
  // The accepted names show the limits: an empty stem passes, as does a backslash escape. Two
  // backslashes in a row fail, as do quotes, blanks, "$", "/" and bytes outside ASCII. The ending
  // must be exactly ".service".
  const std::pair<std::string_view, bool> cases[] = {
      {".service", true},        {"getty@tty1.service", true},  {"a:b_c.d-e.service", true}, {"x\\x2dy.service", true},
      {"x\\\\y.service", false}, {"a.Service", false},          {"a.servicf", false},        {"service", false},
      {"a b.service", false},    {"a'b.service", false},        {"a\"b.service", false},     {"$(id).service", false},
      {"a/b.service", false},    {"caf\xc3\xa9.service", false}};
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_unit_name(name), valid) << name;
}

TEST_F(ServicesLinux, CommandsGolden) {
  // LC_ALL=C keeps the messages in the wording that service_command_error looks for. "sudo -n"
  // fails instead of waiting for a password, 2>&1 puts errors into the one output that is read,
  // and the last echo carries the exit status of whichever branch ran.
  EXPECT_EQ(service_command_line("ssh.service", ServiceCommand::Enable),
            "sh -c 'export LC_ALL=C; if test \"$(id -u)\" = 0; then systemctl enable -- \"ssh.service\"; else "
            "sudo -n systemctl enable -- \"ssh.service\"; fi 2>&1; echo @@status $?'");
  // Reading a status needs no root, so there is no sudo branch, and no status line either: the
  // output goes straight to parse_service_status.
  EXPECT_EQ(status_command("a@b.service"),
            "sh -c 'export LC_ALL=C; systemctl show -p Id -p Description -p LoadState -p ActiveState -p SubState "
            "-p UnitFileState -p FragmentPath -p MainPID -p MemoryCurrent -p TasksCurrent -p NRestarts "
            "-p ExecMainStatus -p ActiveEnterTimestamp -p InactiveEnterTimestamp -- \"a@b.service\"'");
  for (const std::string_view name : {"x.service", "x\\x2dlong@name.service"}) {
    const auto journal = journal_command(name);
    ASSERT_TRUE(journal);
    // The name goes in three times around 196 fixed characters: "x.service" has 9, so the line has
    // 196 + 27 = 223.
    EXPECT_EQ(journal->size(), 196 + 3 * name.size());
    EXPECT_TRUE(journal->starts_with("sh -c 'export LC_ALL=C; if test \"$(id -u)\" = 0; then journalctl -u \""));
    EXPECT_TRUE(journal->ends_with("\" -n 200 --no-pager; fi 2>&1'"));
  }
  // The second name would close the outer single quote and start a command of its own; no builder
  // returns a line for it.
  for (const std::string_view bad : {"a b.service", "x';reboot;'.service"}) {
    EXPECT_EQ(service_command_line(bad, ServiceCommand::Stop), std::nullopt);
    EXPECT_EQ(status_command(bad), std::nullopt);
    EXPECT_EQ(journal_command(bad), std::nullopt);
  }
  // Pins the script by its length, so an edit that changes the length has to change this number as
  // well.
  EXPECT_EQ(services_script().size(), 648U);
}

TEST_F(ServicesLinux, CommandErrors) {
  // The last status line decides, so an earlier "@@status 1" does not matter once "@@status 0"
  // follows. With text before a failing status, the second of two lines is returned, trimmed; with
  // none, the number is reported. "Access denied" is matched by case, and "command not found"
  // becomes the sudo advice only when sudo is what was missing. Output without a status line was
  // cut off and counts as no answer.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"@@status 0\n", std::nullopt},
      {"Warning: unit changed\n@@status 1\nmore\n@@status 0\n", std::nullopt},
      {"@@status 5\n", "systemctl exited with status 5"},
      {"sudo: a password is required\n@@status 1\n", "Needs root: log in as root, or give this user passwordless sudo"},
      {"Failed: Access denied\n@@status 4", "Needs root: log in as root, or give this user passwordless sudo"},
      {"sh: 1: sudo: command not found\n@@status 127\n", "Needs root: this host has no sudo, so log in as root"},
      {"first line\r\n  Failed to start x.service: Unit x.service not found.  \r\n@@status 5\n",
       "Failed to start x.service: Unit x.service not found."},
      {"failed: access denied\n@@status 4\n", "failed: access denied"},
      {"systemctl: command not found\n@@status 127\n", "systemctl: command not found"},
      {"sh: 1: sudo: not found\n@@status 127\n", "Needs root: this host has no sudo, so log in as root"},
      {"cut before the end", "The host didn’t answer"},
  };
  for (const auto& [output, error] : cases) EXPECT_EQ(service_command_error(output), error) << output;
}

TEST_F(ServicesLinux, ProbeOutput) {
  const auto read = [](std::string_view text) { return parse_services_probe(text); };
  // std::get throws when the probe was read as a snapshot, so a wrong alternative fails the test.
  const auto unsupported = [&](std::string_view text) { return std::get<ServicesUnsupported>(read(text)); };
  EXPECT_EQ(unsupported("@@unsupported\n\nLinux\n"), ServicesUnsupported{"Linux"});
  EXPECT_EQ(unsupported(""), ServicesUnsupported{});
  // A version alone is not enough: without "@@units" the host counts as unsupported.
  EXPECT_EQ(unsupported("@@version\nsystemd 252 (252.30-1~deb12u2)\n"), ServicesUnsupported{});
  EXPECT_EQ(unsupported_text({"Linux"}), "This host doesn’t use systemd, so its services can’t be managed yet.");
  EXPECT_EQ(unsupported_text({"Darwin"}),
            "Services on Darwin can’t be managed yet. Only Linux hosts with systemd are supported.");
  EXPECT_EQ(unsupported_text({}),
            "This host’s services can’t be managed yet. Only Linux hosts with systemd are supported.");

  // The section marker by itself makes a snapshot, so a host with no services differs from an
  // unsupported one. The blank lines under "@@version" leave the version unset.
  const auto empty = std::get<ServiceSnapshot>(read("@@version\n\n \n@@units\n"));
  EXPECT_TRUE(empty.units.empty());
  EXPECT_EQ(empty.version, std::nullopt);

  const auto snapshot = std::get<ServiceSnapshot>(
      read("@@version\nsystemd 252 (252.30-1~deb12u2)\n+PAM +AUDIT\n@@state\ndegraded\n@@units\n"
           "Id=z.service\nDescription=from unit files\n\nId=a.service\n\nId=z.service\nDescription=again\n"));
  // Only the first two words of the first version line are kept; the build in brackets and the
  // feature line are dropped. A single word stands as it is, as the last check shows.
  EXPECT_EQ(snapshot.version, "systemd 252");
  EXPECT_EQ(snapshot.system_state, "degraded");
  ASSERT_EQ(snapshot.units.size(), 2U);
  // After sorting, a.service is first and z.service second. Of the two z.service records the
  // earlier one wins, so "again" is gone.
  EXPECT_EQ(snapshot.units[1].description, "from unit files");
  EXPECT_EQ(std::get<ServiceSnapshot>(read("@@version\nsystemd\n@@units\n")).version, "systemd");
}

}  // namespace
}  // namespace korvane::services
