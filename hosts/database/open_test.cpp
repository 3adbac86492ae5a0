/*
 * Checks opening and migrating against real database files in a temporary directory. Most tests
 * build a file at a chosen version, add rows over a raw connection, close it, and then run
 * open_hosts_database or a single migrate step and query the outcome. The raw connection goes
 * around the opening code, so it can prepare states that code would change and look at a file
 * without altering its schema. Failure tests also check what is left on disk: version, rows,
 * backups and, for refused files, the exact bytes.
 */
#include "hosts/database/open.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/read_rest.h"
#include "hosts/database/migrate.h"
#include "hosts/database/testing/old_versions.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::exec_or_fail;
using testing::make_file_at;
using testing::open_raw;
using testing::query_int;
using testing::query_texts;

class OpenTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name = "korvane.db") { return (dir_.path() / name).string(); }
  korvane::testsupport::TempDir dir_{"korvane-hosts-db"};
};

// Rows every version from 13 on can hold: two groups, a credential, hosts with each
// route and login kind, a jump chain with a gap, bookmarks and forwards.
void insert_v13_rows(Db& db, bool unique_sync_ids = false) {
  // Group 1 and forward 20 get an empty sync_id and the other row of each table a fixed one. This
  // form is for files at 20 or later, where the column exists and two empty values would break its
  // unique index.
  if (unique_sync_ids)
    exec_or_fail(
        db,
        "INSERT INTO groups (id, parent_id, name, sort_order, expanded, sync_id) VALUES (1, NULL, 'prod', 0, 1, ''), (2, 1, 'db', 0, 0, 'g2');");
  else
    exec_or_fail(
        db,
        "INSERT INTO groups (id, parent_id, name, sort_order, expanded) VALUES (1, NULL, 'prod', 0, 1), (2, 1, 'db', 0, 0);");
  std::string forwards =
      unique_sync_ids
          ? "INSERT INTO forwards (id, host_id, name, kind, bind_host, bind_port, target_host, target_port, auto_start, sort_order, sync_id) "
            "VALUES (20, 10, 'pg', 'local', '127.0.0.1', 5432, 'db.internal', 5432, 1, 0, ''), (21, 12, '', 'dynamic', '127.0.0.1', 1080, NULL, NULL, 0, 1, 'f21');"
          : "INSERT INTO forwards (id, host_id, name, kind, bind_host, bind_port, target_host, target_port, auto_start, sort_order) "
            "VALUES (20, 10, 'pg', 'local', '127.0.0.1', 5432, 'db.internal', 5432, 1, 0), (21, 12, '', 'dynamic', '127.0.0.1', 1080, NULL, NULL, 0, 1);";
  // Hosts 11 and 12 have no public_id, so opening the file has to supply two and keep 'pub10' and
  // 'pub13'. Host 12's jumps sit at positions 0, 1 and 4, with a NULL in the middle, to show that
  // a migration neither renumbers them nor drops the empty one.
  exec_or_fail(db, R"(
    INSERT INTO credentials (id, keychain_id, name, kind, username, key_path, sort_order)
      VALUES (5, 'kc5', 'deploy', 'key', 'deploy', '/keys/id', 0);
    INSERT INTO hosts (id, public_id, group_id, sort_order, name, address, port, auth, username, credential_id, route, proxy_kind, proxy_host, proxy_port, proxy_username, notes, os, last_connected_at)
      VALUES (10, 'pub10', 1, 0, 'web', 'web.example', 22, 'password', 'root', NULL, 'direct', NULL, NULL, NULL, NULL, 'n', 'debian', 100),
             (11, NULL, 2, 1, 'bastion', '10.0.0.1', 2222, 'credential', NULL, 5, 'direct', NULL, NULL, NULL, NULL, '', NULL, NULL),
             (12, NULL, NULL, 2, 'inner', 'fe80::1', 22, 'no-password', 'ops', NULL, 'jump', NULL, NULL, NULL, NULL, '', NULL, 200),
             (13, 'pub13', NULL, 3, 'proxied', 'p.example', 22, 'password', '', NULL, 'proxy', 'socks5', '127.0.0.1', 1080, 'pu', '', NULL, NULL);
    INSERT INTO host_jumps (host_id, position, jump_id) VALUES (12, 0, 11), (12, 1, NULL), (12, 4, 10);
    INSERT INTO bookmarks (host_id, side, path, sort_order) VALUES (10, 'remote', '/var/log', 0), (10, 'local', '/tmp', 1);
  )");
  // The forwards name hosts 10 and 12, so they go in after the hosts.
  exec_or_fail(db, forwards);
}

// The schema of a file created by this build, used as the yardstick for migrated ones.
std::string fresh_schema(const std::string& path) {
  auto db = open_hosts_database(path);
  EXPECT_TRUE(db) << (db ? "" : db.error().display_text());
  return testing::describe_schema(*db);
}

TEST_F(OpenTest, NewFileGetsTheWholeSchemaInWalMode) {
  auto db = open_hosts_database(path());
  ASSERT_TRUE(db) << db.error().display_text();
  EXPECT_EQ(query_int(*db, "PRAGMA user_version"), 35);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 17);
  EXPECT_EQ(query_texts(*db, "PRAGMA journal_mode").at(0), "wal");
  EXPECT_EQ(query_int(*db, "PRAGMA foreign_keys"), 1);
  // Counts the tables that are not STRICT, leaving out SQLite's own.
  EXPECT_EQ(
      query_int(
          *db,
          "SELECT COUNT(*) FROM pragma_table_list WHERE schema = 'main' AND strict = 0 AND name NOT LIKE 'sqlite_%'"),
      0);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pragma_table_xinfo('hosts')"), 41);
  EXPECT_TRUE(db->autocommit());
}

// Every old version that a step tells apart reaches 35 with its rows and the exact
// schema of a new file, after a backup named for that version.
TEST_F(OpenTest, EveryOldVersionMigratesToTheCurrentSchemaKeepingRows) {
  std::string expected = fresh_schema(path("fresh.db"));
  // Each start also runs the steps after it, so the versions not listed are still passed through:
  // the file at 17 goes through 18, for example.
  for (std::int64_t version : {13, 14, 15, 16, 17, 19, 20, 24, 25, 26, 27, 30, 31, 34}) {
    SCOPED_TRACE(version);
    std::string file = path("v" + std::to_string(version) + ".db");
    make_file_at(file, version);
    {
      Db raw = open_raw(file);
      // From 20 on sync ids are unique, so at most one row per table still lacks one.
      insert_v13_rows(raw, version >= 20);
    }
    auto db = open_hosts_database(file);
    ASSERT_TRUE(db) << db.error().display_text();
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), 35);
    // A step that adds a column or index unlike the one in the full schema shows up here.
    EXPECT_EQ(testing::describe_schema(*db), expected);
    EXPECT_TRUE(std::filesystem::exists(file + ".v" + std::to_string(version) + ".bak"));
    // The text for host 10 reads as id 10, route direct, protocol ssh, backspace delete, four
    // flags at 0, two delays at 0, empty login_commands, then NULL for proxy_command and
    // directory_follow. Columns added on the way thus show their defaults.
    EXPECT_EQ(
        query_texts(*db,
                    "SELECT id || ':' || route || ':' || protocol || ':' || backspace || ':' || "
                    "one_time_code || sync_browsing || legacy_algorithms || shell_only || ':' || "
                    "line_delay_ms || character_delay_ms || ':' || login_commands || ':' || "
                    "COALESCE(proxy_command, 'NULL') || ':' || COALESCE(directory_follow, 'NULL') "
                    "FROM hosts ORDER BY id"),
        (std::vector<std::string>{"10:direct:ssh:delete:0000:00::NULL:NULL", "11:direct:ssh:delete:0000:00::NULL:NULL",
                                  "12:jump:ssh:delete:0000:00::NULL:NULL", "13:proxy:ssh:delete:0000:00::NULL:NULL"}));
    EXPECT_EQ(
        query_texts(
            *db,
            "SELECT host_id || '/' || position || '/' || COALESCE(jump_id, 'NULL') FROM host_jumps ORDER BY host_id, position"),
        (std::vector<std::string>{"12/0/11", "12/1/NULL", "12/4/10"}));
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM bookmarks"), 2);
    EXPECT_EQ(query_texts(*db, "SELECT id || kind || COALESCE(target_host, '-') FROM forwards ORDER BY id"),
              (std::vector<std::string>{"20localdb.internal", "21dynamic-"}));
    EXPECT_EQ(query_texts(*db, "SELECT keychain_id || key_path FROM credentials"),
              (std::vector<std::string>{"kc5/keys/id"}));
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM hosts WHERE public_id IS NULL"), 0);
    // Two ids were there before and two are new, so four distinct values mean that no new one
    // repeats another.
    EXPECT_EQ(query_int(*db, "SELECT COUNT(DISTINCT public_id) FROM hosts"), 4);
    EXPECT_EQ(query_texts(*db, "SELECT public_id FROM hosts WHERE id IN (10, 13) ORDER BY id"),
              (std::vector<std::string>{"pub10", "pub13"}));
    for (const char* table : {"groups", "forwards"}) {
      // Generated ids have 16 characters. The first letters g and f let the hand-written 'g2' and
      // 'f21' through, so what would be counted is an id that is still empty or has an odd length.
      EXPECT_EQ(query_int(*db, std::string("SELECT COUNT(*) FROM ") + table +
                                   " WHERE length(sync_id) <> 16 AND sync_id NOT GLOB '[gf]*'"),
                0);
      EXPECT_EQ(query_int(*db, std::string("SELECT COUNT(DISTINCT sync_id) FROM ") + table), 2);
    }
    // The code steps run with foreign keys off, so SQLite does not check references during them.
    // This looks for any left dangling.
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  }
}

TEST_F(OpenTest, StepNineteenGivesSyncIdsAndOneMigrationTime) {
  std::string file = path();
  make_file_at(file, 19);
  {
    Db raw = open_raw(file);
    insert_v13_rows(raw);
    exec_or_fail(
        raw,
        "INSERT INTO snippet_categories (id, name) VALUES (1, 'a'), (2, 'b');"
        "INSERT INTO snippets (id, category_id, name, command) VALUES (1, 1, 'x', 'ls'), (2, NULL, 'y', 'pwd');");
  }
  // migrate is called directly with 20 as its end, so the ids seen below come from step 19 and not
  // from the later pass that opening a file makes.
  Db raw = open_raw(file);
  auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(migrate(raw, 19, 20));
  // Cut to whole milliseconds like the stored stamp; a finer value could exceed a stamp taken in
  // the same millisecond.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
  EXPECT_EQ(testing::user_version(raw), 20);
  for (const char* t : {"groups", "forwards", "snippet_categories", "snippets"}) {
    SCOPED_TRACE(t);
    // The GLOB pattern matches a string with any character outside letters and digits, so both
    // rows must have distinct ids of 16 plain characters.
    EXPECT_EQ(query_int(raw, std::string("SELECT COUNT(DISTINCT sync_id) FROM ") + t +
                                 " WHERE length(sync_id) = 16 AND sync_id NOT GLOB '*[^A-Za-z0-9]*'"),
              2);
  }
  // Every one of these tables has rows, and a set keeps equal values once, so a single element
  // means they all share one time.
  std::set<std::int64_t> stamps;
  for (const char* t : {"groups", "credentials", "hosts", "bookmarks", "forwards", "snippet_categories", "snippets"})
    for (const auto& s : query_texts(raw, std::string("SELECT edited_ms FROM ") + t)) stamps.insert(std::stoll(s));
  // Has to stop the test on failure, as the next line dereferences the first element.
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_GE(*stamps.begin(), ms);
}

TEST_F(OpenTest, ProviderModelBecomesAJsonArrayAndPresetGoes) {
  std::string file = path();
  make_file_at(file, 27);
  {
    Db raw = open_raw(file);
    // The quotes inside the model name show whether the step escapes it as JSON or merely puts
    // brackets round it.
    exec_or_fail(
        raw,
        "INSERT INTO ai_providers (id, public_id, name, preset, protocol, base_url, model, sort_order, edited_ms) "
        "VALUES (3, 'p3', 'Claude', 'anthropic', 'anthropic', 'https://api.example', 'model \"x\"', 1, 9)");
  }
  auto db = open_hosts_database(file);
  ASSERT_TRUE(db) << db.error().display_text();
  EXPECT_EQ(query_texts(*db, "SELECT models FROM ai_providers"), (std::vector<std::string>{"[\"model \\\"x\\\"\"]"}));
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pragma_table_xinfo('ai_providers') WHERE name IN ('preset', 'model')"),
            0);
  // NULL19 is a NULL context_window, sort_order 1 and edited_ms 9: the rebuild keeps the old stamp
  // and does not set a new one.
  EXPECT_EQ(query_texts(*db, "SELECT COALESCE(context_window, 'NULL') || sort_order || edited_ms FROM ai_providers"),
            (std::vector<std::string>{"NULL19"}));
}

TEST_F(OpenTest, VersionFourteenHasNoProtocolUntilItsStep) {
  std::string file = path();
  make_file_at(file, 14);
  Db raw = open_raw(file);
  insert_v13_rows(raw);
  EXPECT_EQ(query_int(raw, "SELECT COUNT(*) FROM pragma_table_xinfo('hosts') WHERE name = 'protocol'"), 0);
  ASSERT_TRUE(migrate(raw, 14, 15));
  // COALESCE reaches 'none' only if all five serial columns are NULL, and DISTINCT folds the four
  // hosts into one line, so a single 'sshnone' covers every row.
  EXPECT_EQ(
      query_texts(
          raw,
          "SELECT DISTINCT protocol || COALESCE(serial_baud, serial_data_bits, serial_parity, serial_stop_bits, serial_flow, 'none') FROM hosts"),
      (std::vector<std::string>{"sshnone"}));
}

TEST_F(OpenTest, FailedCodeStepLeavesTheLastCommittedVersion) {
  std::string file = path();
  make_file_at(file, 25);
  {
    Db raw = open_raw(file);
    // At 25 the sync ids are already unique, hence the form with one empty id per table.
    insert_v13_rows(raw, true);
    // A table that takes the name of an index the step recreates makes it fail late.
    exec_or_fail(raw, "DROP INDEX hosts_group_id; CREATE TABLE hosts_group_id (x INTEGER) STRICT;");
  }
  // The rebuild has dropped and refilled hosts by the time it reaches the index, so the four rows
  // and the old columns checked below are there only if the rollback worked.
  auto db = open_hosts_database(file);
  ASSERT_FALSE(db);
  EXPECT_TRUE(std::holds_alternative<DbError>(db.error().value));
  Db raw = open_raw(file);
  EXPECT_EQ(testing::user_version(raw), 25);
  EXPECT_EQ(query_int(raw, "SELECT COUNT(*) FROM hosts"), 4);
  EXPECT_EQ(query_int(raw, "SELECT COUNT(*) FROM pragma_table_xinfo('hosts') WHERE name = 'proxy_command'"), 0);

  // The code step's frame turns foreign keys back on after its rollback.
  std::string other = path("again.db");
  make_file_at(other, 25);
  Db again = open_raw(other);
  exec_or_fail(again, "DROP INDEX hosts_credential_id; CREATE TABLE hosts_credential_id (x INTEGER) STRICT;");
  // Called without migrate around it, so the rollback seen here is code_step's own.
  EXPECT_FALSE(migrate_hosts_25(again));
  EXPECT_EQ(query_int(again, "PRAGMA foreign_keys"), 1);
  EXPECT_TRUE(again.autocommit());
}

// SHA-256 of a file's bytes, or "missing".
std::string file_digest(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // A digest is 64 hex characters long, so it cannot be mistaken for this word.
  if (!in) return "missing";
  std::string bytes = base::read_rest(in);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  // The high four bits come first: byte 0xA7 gives 'a' and then '7'.
  for (unsigned char b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

TEST_F(OpenTest, VersionsOutsideTheRangeAreRefusedUntouched) {
  struct Case {
    std::int64_t version;
    bool wal;  // written in WAL mode, with its last change still in the log
    std::string text;
  };
  // 36 and 12 lie just outside the accepted 13 to 35. -1 shows that a negative version counts as
  // too old, while 0 alone stands for a new file.
  for (const Case& c : {Case{36, false, "the database is from a newer Korvane (schema 36, this one knows up to 35)"},
                        Case{36, true, "the database is from a newer Korvane (schema 36, this one knows up to 35)"},
                        Case{12, false, "the database is from an early development build (schema 12)"},
                        Case{-1, false, "the database is from an early development build (schema -1)"}}) {
    SCOPED_TRACE(std::to_string(c.version) + (c.wal ? " wal" : ""));
    std::string file = path("v" + std::to_string(c.version) + (c.wal ? "w" : "") + ".db");
    {
      Db raw = open_raw(file);
      if (c.wal) {
        exec_or_fail(raw, "PRAGMA journal_mode = WAL");
        // The last connection to close normally moves the log into the main file and deletes it.
        // Turning that off leaves a -wal file for the test to watch.
        sqlite3_db_config(raw.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      }
      exec_or_fail(raw, "CREATE TABLE keep (x INTEGER); PRAGMA user_version = " + std::to_string(c.version));
    }
    const std::string before = file_digest(file), wal_before = file_digest(file + "-wal");
    // Guards the setup: a log must exist in the WAL case and in no other, or the comparison
    // further down would prove nothing.
    ASSERT_EQ(wal_before == "missing", !c.wal);
    auto db = open_hosts_database(file);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().display_text(), c.text);
    if (c.version == 36) {
      const auto& newer = std::get<DatabaseNewer>(db.error().value);
      EXPECT_EQ(newer.version, 36);
      EXPECT_EQ(newer.supported, 35);
    }
    // Compared before the file is opened again below, since closing that connection could itself
    // fold the log into the main file.
    EXPECT_EQ(file_digest(file), before);
    EXPECT_EQ(file_digest(file + "-wal"), wal_before);
    Db raw = open_raw(file);
    EXPECT_EQ(testing::user_version(raw), c.version);
    // The one entry is the table `keep`, so nothing of the hosts schema was added.
    EXPECT_EQ(query_int(raw, "SELECT COUNT(*) FROM sqlite_master"), 1);
  }
}

TEST_F(OpenTest, BackupReplacesAnOldOneAndAFailedBackupIsToldWhileTheMigrationGoesOn) {
  std::string file = path();
  make_file_at(file, 34);
  std::string backup = file + ".v34.bak";
  { std::ofstream(backup) << "an older backup"; }
  ASSERT_TRUE(open_hosts_database(file));
  {
    // The old file held plain text, so opening this as a database at 34 shows that it was
    // replaced, and by a copy made before the migration.
    Db copy = open_raw(backup);
    EXPECT_EQ(testing::user_version(copy), 34);
  }
  struct stat st {};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy holds the same hosts";

  // Something that is not a file stands where the copy goes; then the copy is made but
  // cannot take the backup's name, and the rename's own error is told.
  struct Case {
    std::string name, blocked, told;
  };
  const std::string third = path("third.db");
  // The `busy` entry keeps each directory from being empty, so it can be neither removed nor
  // replaced. For second.db it blocks the temporary name; for third.db the copy succeeds and the
  // rename onto a directory fails.
  const std::vector<Case> cases = {
      {"second.db", ".v34.bak.tmp/busy", "korvane: cannot back up the database before migrating it: "},
      {"third.db", ".v34.bak/busy",
       "korvane: cannot back up the database before migrating it: " + third +
           ".v34.bak: " + std::make_error_code(std::errc::is_a_directory).message() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = path(c.name);
    make_file_at(at, 34);
    std::filesystem::create_directories(at + c.blocked);
    ::testing::internal::CaptureStderr();
    auto db = open_hosts_database(at);
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(db) << db.error().display_text();
    // Only the start is compared, as the end of the message for second.db comes from the attempt
    // to create the temporary file.
    EXPECT_TRUE(told.starts_with(c.told)) << told;
    Db raw = open_raw(at);
    EXPECT_EQ(testing::user_version(raw), 35);
  }
  // The finished copy must not stay behind when its rename fails.
  EXPECT_FALSE(std::filesystem::exists(third + ".v34.bak.tmp"));
}

TEST_F(OpenTest, CurrentFileGetsMissingPublicIdsAndSyncIdsWithoutBackup) {
  std::string file = path();
  // Creates the file at 35; the returned connection is a temporary and closes at the end of the
  // statement.
  ASSERT_TRUE(open_hosts_database(file));
  {
    Db raw = open_raw(file);
    exec_or_fail(
        raw,
        "INSERT INTO hosts (id, public_id, name, address, port, auth, username) VALUES "
        "(1, 'taken1', 'a', 'a', 22, 'password', 'u'), (2, NULL, 'b', 'b', 22, 'password', 'u'), (3, NULL, 'c', 'c', 22, 'password', 'u');"
        "INSERT INTO forwards (id, host_id, kind, bind_host, bind_port, sync_id) VALUES (1, 1, 'dynamic', '127.0.0.1', 1080, ''), (2, 1, 'dynamic', '127.0.0.1', 1081, 'keepme');");
  }
  // The version is already current, so neither the schema nor the migration branch runs and only
  // the two id passes have work to do.
  auto db = open_hosts_database(file);
  ASSERT_TRUE(db);
  auto ids = query_texts(*db, "SELECT public_id FROM hosts ORDER BY id");
  EXPECT_EQ(ids[0], "taken1");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
  EXPECT_EQ(ids[1].size(), 16u);
  auto sync = query_texts(*db, "SELECT sync_id FROM forwards ORDER BY id");
  EXPECT_EQ(sync[0].size(), 16u);
  EXPECT_EQ(sync[1], "keepme");
  // Counted while `db` is open, as SQLite removes -wal and -shm when the last connection closes. A
  // backup would be a fourth entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);  // db, -wal, -shm
}

#ifndef NDEBUG
TEST_F(OpenTest, UseFromAnotherThreadIsCaught) {
  // This style runs the test program afresh for the child instead of only forking, which suits a
  // statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto db = open_hosts_database(path());
  ASSERT_TRUE(db);
  EXPECT_DEATH(std::thread([&] { (void)db->exec("SELECT 1"); }).join(), "off its thread");
}
#endif

TEST_F(OpenTest, SchemaOverAForeignTableFailsAndKeepsVersionZero) {
  std::string file = path();
  {
    Db raw = open_raw(file);
    // user_version stays 0, so the file is taken for a new one and the schema script runs into a
    // hosts table that already exists.
    exec_or_fail(raw, "CREATE TABLE hosts (x INTEGER)");
  }
  auto db = open_hosts_database(file);
  ASSERT_FALSE(db);
  EXPECT_TRUE(std::holds_alternative<DbError>(db.error().value));
  Db raw = open_raw(file);
  EXPECT_EQ(testing::user_version(raw), 0);
  // Only the table made above is left, so whatever the script had created before failing is gone
  // as well.
  EXPECT_EQ(query_int(raw, "SELECT COUNT(*) FROM sqlite_master"), 1);
}

TEST_F(OpenTest, PathThatIsNotTextFails) {
  // The explicit length of 8 keeps the NUL and the text after it; without it the string would end
  // at "bad" and be an ordinary path.
  auto db = open_hosts_database(std::string("bad\0name", 8));
  ASSERT_FALSE(db);
  EXPECT_TRUE(std::holds_alternative<DbError>(db.error().value));
}

}  // namespace
}  // namespace korvane::hosts
