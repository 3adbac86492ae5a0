/*
 * Plays sync rounds of one or two devices against a vault in a temporary folder and checks what
 * each merge decides. A device is just a SyncState with its own id; all of them share one store
 * and one key ring, so a record sealed under one id can be read by a merge under another. A merge
 * alone changes nothing that other devices see: the device's file is written by seal_snapshot,
 * which is why tests that need a second device go through round_and_seal. The state returned by
 * one round has to be handed to the next, since deletions, removal and earlier sightings are
 * judged against it.
 */
#include "sync/fixup_merge.h"

#include <gtest/gtest.h>

#include "sync/testing/secret_records.h"
#include "sync/testing/test_source.h"
#include "sync/vault.h"

namespace korvane::sync {
namespace {

// The time that source_ starts from, in milliseconds. Record stamps are set relative to it: a
// stamp above it lies in the future for a merge that uses source_.
constexpr std::uint64_t kNow = 1'700'000'000'000;
const DeviceInfo kInfo{"box", "linux", "korvane 1"};

// A group without a parent. The default stamp of 1 is far below kNow, so the cap on future stamps
// does not touch it.
LocalRecord group(std::string id, std::string name, std::uint64_t stamp = 1) {
  return {RecordKind{"group"}, std::move(id), SyncedGroup{std::move(name), {}, 0}, stamp};
}

// Members are initialised in the order they are declared, so folder_ has to stay above store_,
// which is made from it.
class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests can use ring_ without
    // checking it.
    auto ring = create_vault(store_, "pw", {64, 1, 1}, source_);
    ASSERT_TRUE(ring);
    ring_ = *ring;
  }
  // Runs one round without writing the device's file. Pass a source to let the round happen at
  // another time than source_ gives; the pointer is only used during the call.
  std::expected<MergeOutcome, SyncFormatError> merge(const SyncState& state, const LocalRecords& local,
                                                     bool agree = false, const SystemSource* source = nullptr) {
    return run_sync_merge(MergeInput{store_, ring_, state, local, true, agree, false, source ? *source : source_});
  }
  // A round and the write of the device's file, as the round task does them.
  SyncState round_and_seal(const SyncState& state, const LocalRecords& local) {
    auto outcome = merge(state, local);
    // EXPECT rather than ASSERT, because ASSERT expands to a plain return and this function
    // returns a value.
    EXPECT_TRUE(outcome) << outcome.error().reason;
    auto sealed = seal_snapshot(store_, ring_, kInfo, SyncState(outcome->state), source_);
    EXPECT_TRUE(sealed);
    // When sealing wrote a file, its state replaces the merge's own. It is the one that records
    // the device's own file, which the removal test depends on. Otherwise nothing was written and
    // the merge's state stands.
    if (auto* written = std::get_if<seal_outcome::Written>(&*sealed)) return written->state;
    return outcome->state;
  }

  testing::TempFolder folder_;
  FolderStore store_ = folder_.store();
  testing::CountingSource source_{kNow};
  SyncKeyRing ring_;
};

// A device before its first round: everything but its id is at its default, so it has no own file
// and no records yet.
SyncState fresh(std::string device) {
  SyncState state;
  state.device = DeviceId{std::move(device)};
  return state;
}

// Half of the held records may go, more than half may not: 10 of 20 passes, while 10 of 19 is
// refused. 9 of 9 passes although it is everything, so a small number of deletions is let through
// whatever its share. The last case repeats the refused numbers with the user's agreement and
// passes.
TEST_F(MergeTest, TheMassDeleteGuardCountsAgainstWhatThisComputerHeld) {
  const struct {
    int held, deleted;
    bool agree, refused;
  } cases[] = {{20, 10, false, false}, {19, 10, false, true}, {9, 9, false, false}, {19, 10, true, false}};
  for (const auto& c : cases) {
    LocalRecords all;
    for (int i = 0; i < c.held; ++i) all.records.push_back(group("g" + std::to_string(i), "G"));
    // The first round only serves to make the state remember what was held; the second is compared
    // with it.
    const SyncState synced = merge(fresh("aaaaaaaaaaaaaaaa"), all)->state;
    LocalRecords left;
    // Leaves out the first c.deleted records. For the merge, a record that the state knows and the
    // local list lacks is a deletion.
    left.records.assign(all.records.begin() + c.deleted, all.records.end());
    auto outcome = merge(synced, left, c.agree);
    if (c.refused) {
      ASSERT_FALSE(outcome);
      // The error carries both counts, deleted first and held second.
      EXPECT_EQ(outcome.error(), SyncFormatError::mass_delete(c.deleted, c.held));
    } else {
      ASSERT_TRUE(outcome) << c.held;
      EXPECT_EQ(outcome->deletions, static_cast<std::uint32_t>(c.deleted));
      // A deletion that began on this computer must not be sent back to it as something to apply.
      EXPECT_EQ(outcome->apply.size(), 0u) << "the records are gone here already";
    }
  }
}

// The stamp of a is exactly kNow and that of b is 50 seconds ahead. The cap brings b down to kNow
// as well, so both get the same clock and only the counter separates them: 0 for a, 2 for b.
TEST_F(MergeTest, EditsInOneMillisecondStepTheCounterByTwoAndFutureStampsAreCapped) {
  LocalRecords local;
  local.records = {group("a", "A", kNow), group("b", "B", kNow + 50'000)};
  const auto outcome = merge(fresh("aaaaaaaaaaaaaaaa"), local);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->records_published, 2u);
  EXPECT_EQ(outcome->state.records.at(RecordKey{RecordKind{"group"}, "a"}).version.counter, 0u);
  const auto& b = outcome->state.records.at(RecordKey{RecordKind{"group"}, "b"}).version;
  EXPECT_EQ(b.clock, kNow);
  EXPECT_EQ(b.counter, 2u);
  // The round clock ends at the highest version given out, here that of b.
  EXPECT_EQ(outcome->state.clock, (SyncClock{kNow, 2}));
  // The stamp as the application gave it is remembered uncapped, beside the capped version.
  EXPECT_EQ(outcome->state.edited_seen.at(RecordKey{RecordKind{"group"}, "b"}), kNow + 50'000);
}

// Three rounds: A publishes two records, B edits one of them later and learns the other, then A
// merges again and receives B's edit.
TEST_F(MergeTest, AnotherDevicesRecordsArriveAndTheLaterVersionWins) {
  LocalRecords mine;
  mine.records = {group("shared", "mine", 10), group("only-mine", "M", 10)};
  SyncState a = round_and_seal(fresh("aaaaaaaaaaaaaaaa"), mine);

  // B's edit is stamped kNow + 1000. With source_ that would lie in the future and be capped, so
  // B's round and its seal use a source that has reached that time.
  testing::CountingSource later{kNow + 1000};
  LocalRecords theirs;
  theirs.records = {group("shared", "theirs", kNow + 1000)};
  auto b = merge(fresh("bbbbbbbbbbbbbbbb"), theirs, false, &later);
  ASSERT_TRUE(b);
  // The one file is A's; B has not written its own yet.
  EXPECT_EQ(b->files_read, 1u);
  // The version B holds of "shared" is newer than A's, so it is not overwritten.
  ASSERT_EQ(b->apply.size(), 1u) << "only the record B lacks is put";
  EXPECT_EQ(key_of_item(b->apply[0]).id, "only-mine");
  auto sealed = seal_snapshot(store_, ring_, kInfo, SyncState(b->state), later);
  ASSERT_TRUE(sealed);

  LocalRecords still_mine;
  still_mine.records = mine.records;
  // A passes its records unchanged, so its own side makes no new version and the one from B wins:
  // stamp 10 loses to kNow + 1000.
  auto again = merge(a, still_mine);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->apply.size(), 1u);
  const auto& put = std::get<apply_item::Upsert>(again->apply[0]);
  EXPECT_EQ(put.id, "shared");
  EXPECT_EQ(std::get<SyncedGroup>(put.data).name, "theirs");
  ASSERT_EQ(again->devices.size(), 1u);
  // Both devices are sealed with kInfo, so B shows up under the same name that A uses.
  EXPECT_EQ(again->devices[0].name, "box");
}

// Two things a round has to leave alone: a secret the application holds a key for but did not hand
// over, and a record of a kind this program does not define.
TEST_F(MergeTest, AHeldKeyIsNeverBuriedAndAnUnknownKindPassesThrough) {
  LocalRecords local;
  local.records = {{RecordKind{"secret.totp"}, "h1", SecretValue{base::SecretString("seed")}, 5}};
  SyncState state = merge(fresh("aaaaaaaaaaaaaaaa"), local)->state;
  SyncRecord unknown;
  unknown.kind = RecordKind{"gadget"};
  unknown.id = "x";
  // The version is old and from a third device, so the equality check below also shows that the
  // record was not stamped anew on its way through.
  unknown.version = {1, 0, DeviceId{"cccccccccccccccc"}};
  unknown.data = Json{{"any", 1}};
  state.records.emplace(key_of(unknown), unknown);

  LocalRecords pending;
  // The secret is missing from the records and named in held_keys instead. Without that entry its
  // absence would look like a deletion.
  pending.held_keys = {RecordKey{RecordKind{"secret.totp"}, "h1"}};
  const auto outcome = merge(state, pending);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->deletions, 0u);
  // The key also stays among those the application had, so a real deletion can still be recognised
  // in a later round.
  EXPECT_TRUE(outcome->state.app_had.contains(RecordKey{RecordKind{"secret.totp"}, "h1"}));
  EXPECT_EQ(outcome->state.records.at(key_of(unknown)), unknown);
  EXPECT_TRUE(outcome->apply.empty());
}

// The limit itself is still accepted: 3'600'000 ms ahead gives no notice, 3'600'001 ms does.
TEST_F(MergeTest, ADeviceClockMoreThanAnHourAheadIsNoticed) {
  for (std::uint64_t ahead : {3'600'000ull, 3'600'001ull}) {
    // Each turn gets a folder and vault of its own, so the file sealed in the first turn cannot
    // give a notice in the second.
    testing::TempFolder folder;
    FolderStore store = folder.store();
    SyncKeyRing ring = *create_vault(store, "pw", {64, 1, 1}, source_);
    SyncState other = fresh("bbbbbbbbbbbbbbbb");
    other.clock = {kNow + ahead, 0};
    ASSERT_TRUE(seal_snapshot(store, ring, kInfo, SyncState(other), source_));
    const LocalRecords none;
    auto outcome =
        run_sync_merge(MergeInput{store, ring, fresh("aaaaaaaaaaaaaaaa"), none, true, false, false, source_});
    ASSERT_TRUE(outcome);
    // The order of the conditions matters: the list must be known to be non-empty and to begin
    // with this notice before std::get may be used on it.
    const bool noticed = !outcome->notices.empty() &&
                         std::get_if<notice::DeviceClockAhead>(&outcome->notices[0]) != nullptr &&
                         std::get<notice::DeviceClockAhead>(outcome->notices[0]).ahead_ms == ahead;
    EXPECT_EQ(noticed, ahead > 3'600'000) << ahead;
  }
}

// Once a device has written its file, the file's absence is taken as removal by another device,
// not as a first round. The state then drops its own file and the round returns a new key ring.
TEST_F(MergeTest, AMissingOwnFileMeansThisComputerWasRemoved) {
  LocalRecords local;
  local.records = {group("g", "G")};
  SyncState state = round_and_seal(fresh("aaaaaaaaaaaaaaaa"), local);
  // Without this precondition the merge below would be that of a device that never wrote a file.
  ASSERT_TRUE(state.own);
  ASSERT_TRUE(store_.remove(device_file_path(state.device)));
  const auto outcome = merge(state, local);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->removed);
  EXPECT_TRUE(outcome->new_key_ring);
  EXPECT_FALSE(outcome->state.own);
}

// A device file that cannot be read gives one notice. The device still appears in the list, from
// what the earlier round remembered of it.
TEST_F(MergeTest, ABrokenDeviceFileIsReportedAndKeepsItsLastSighting) {
  LocalRecords theirs;
  theirs.records = {group("g", "G")};
  round_and_seal(fresh("bbbbbbbbbbbbbbbb"), theirs);
  // The first round reads the file while it is intact; this is the sighting that has to survive.
  SyncState mine = merge(fresh("aaaaaaaaaaaaaaaa"), {})->state;
  ASSERT_TRUE(mine.files.contains(DeviceId{"bbbbbbbbbbbbbbbb"}));
  auto bytes = store_.read(device_file_path(DeviceId{"bbbbbbbbbbbbbbbb"}), kSnapshotReadLimit);
  // Flips one bit in the middle, so the size stays the same and only the content is wrong.
  bytes->bytes[bytes->bytes.size() / 2] ^= 0x01;
  // Any replaces the file whatever its tag is, so no condition stands in the way of the damage.
  ASSERT_TRUE(store_.write(device_file_path(DeviceId{"bbbbbbbbbbbbbbbb"}), bytes->bytes, write_condition::Any{}));

  const auto outcome = merge(mine, {});
  ASSERT_TRUE(outcome);
  ASSERT_EQ(outcome->notices.size(), 1u);
  const auto* problem = std::get_if<notice::DeviceFileProblem>(&outcome->notices[0]);
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->device, "bbbbbbbbbbbbbbbb");
  EXPECT_EQ(outcome->devices.size(), 1u);
  EXPECT_TRUE(outcome->apply.empty());
}

// Damages the secrets kept in the local state and expects the round to report it and to fill them
// again from the other device's file, instead of going on without them.
TEST_F(MergeTest, SecretsThatDoNotOpenComeBackFromTheDeviceFiles) {
  LocalRecords local;
  local.records = {
      {RecordKind{"secret.ai_key"}, "p1", SecretValue{base::SecretString("sk")}, 5},
      {RecordKind{"ai_provider"}, "p1", SyncedAiProvider{"ai", ProviderProtocol::openai, "http://x", {}, 0, {}}, 5}};
  SyncState state = round_and_seal(fresh("bbbbbbbbbbbbbbbb"), local);
  SyncState mine = merge(fresh("aaaaaaaaaaaaaaaa"), {})->state;
  ASSERT_TRUE(mine.secrets);
  mine.secrets->sealed[0] ^= 0x01;
  const auto outcome = merge(mine, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->files_read, 1u);
  ASSERT_FALSE(outcome->notices.empty());
  EXPECT_TRUE(std::holds_alternative<notice::SecretsDoNotOpen>(outcome->notices[0]));
  // Opening with the same ring proves that the new state was sealed properly and is not the
  // damaged value carried over.
  const auto reopened = open_secret_value(*outcome->state.secrets, ring_);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(testing::records(*reopened).contains(RecordKey{RecordKind{"secret.ai_key"}, "p1"}));
  (void)state;
}

// The secrets are sealed again only when one of them changed: a round that leaves them as
// they were keeps the sealed bytes, and an edit is sealed with its new value.
TEST_F(MergeTest, UnchangedSecretsKeepTheirSealAndAnEditIsSealedAnew) {
  LocalRecords local;
  local.records = {{RecordKind{"secret.ai_key"}, "p1", SecretValue{base::SecretString("sk-first")}, 5},
                   {RecordKind{"secret.totp"}, "t1", SecretValue{base::SecretString("seed")}, 5}};
  const SyncState first = merge(fresh("aaaaaaaaaaaaaaaa"), local)->state;
  ASSERT_TRUE(first.secrets);
  const auto quiet = merge(first, local);
  ASSERT_TRUE(quiet);
  // Compares the sealed value as a whole. A fresh seal of the same secrets would count as a change
  // here.
  EXPECT_EQ(quiet->state.secrets, first.secrets);

  // The stamp goes from 5 to 6 along with the value, while t1 stays as it was.
  local.records[0] = {RecordKind{"secret.ai_key"}, "p1", SecretValue{base::SecretString("sk-second")}, 6};
  const auto edited = merge(quiet->state, local);
  ASSERT_TRUE(edited);
  ASSERT_TRUE(edited->state.secrets);
  EXPECT_NE(edited->state.secrets, first.secrets);
  const auto opened = open_secret_value(*edited->state.secrets, ring_);
  ASSERT_TRUE(opened);
  EXPECT_EQ(testing::records(*opened).at(RecordKey{RecordKind{"secret.ai_key"}, "p1"}).data,
            Json::parse(R"({"value":"sk-second"})"));
  // The untouched secret has to be carried into the new seal, since all secrets share one sealed
  // value.
  EXPECT_EQ(testing::records(*opened).at(RecordKey{RecordKind{"secret.totp"}, "t1"}).data,
            Json::parse(R"({"value":"seed"})"));
}

// Whoever applies the list from front to back must find each parent already there. The records are
// given with the deepest group first, and sorting by id would give child, h, parent, root, so
// neither order could pass by accident.
TEST_F(MergeTest, UpsertsPutParentsBeforeChildren) {
  LocalRecords theirs;
  theirs.records = {
      {RecordKind{"group"}, "child", SyncedGroup{"c", std::string("parent"), 0}, 1},
      {RecordKind{"group"}, "parent", SyncedGroup{"p", std::string("root"), 0}, 1},
      {RecordKind{"group"}, "root", SyncedGroup{"r", {}, 0}, 1},
  };
  SyncedHost host;
  host.name = "h";
  host.address = "a";
  host.group = "child";
  host.username = "u";
  theirs.records.push_back({RecordKind{"host"}, "h", host, 1});
  round_and_seal(fresh("bbbbbbbbbbbbbbbb"), theirs);
  const auto outcome = merge(fresh("aaaaaaaaaaaaaaaa"), {});
  ASSERT_TRUE(outcome);
  std::vector<std::string> order;
  for (const auto& item : outcome->apply) order.push_back(key_of_item(item).id);
  EXPECT_EQ(order, (std::vector<std::string>{"root", "parent", "child", "h"}));
}

}  // namespace
}  // namespace korvane::sync
