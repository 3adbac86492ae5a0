/*
 * Seals snapshots into a store in a temporary folder, reads them back and checks the outcomes, the
 * exact text and the digest, then tests the deflate code beneath them by itself. The fixture
 * creates a vault and builds small states whose secrets are sealed with its ring. Files that
 * seal_snapshot would not write go in past it: put_file packs and seals any JSON, and write_raw
 * stores any bytes. A replacement for one zlib function lets a test make packing fail.
 */
#include "sync/snapshot.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "sync/aead.h"
#include "sync/deflate.h"
#include "sync/envelope.h"
#include "sync/testing/test_source.h"
#include "sync/vault.h"
#include "sync/testing/canonical_record.h"
#include "sync/testing/raw_deflate.h"

// While set, this test program makes zlib act as if out of memory: any stream that is started
// fails to start, on whichever thread. Nothing else here can make zlib fail.
std::atomic<bool> zlib_out_of_memory{false};

// zlib's deflateInit2 is a macro that calls this function, so a definition in the program itself
// takes the place of the library's for callers that reach it through the dynamic linker. The
// signature has to stay the same as zlib's.
extern "C" int deflateInit2_(z_streamp stream, int level, int method, int window_bits, int mem_level, int strategy,
                             const char* version, int stream_size) {
  if (zlib_out_of_memory) return Z_MEM_ERROR;
  using Start = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  // RTLD_NEXT looks past this program for the following definition, which is zlib's own; a call by
  // name would come back here without end. The lookup runs once, and the static's initialization
  // is guarded when several packing threads arrive together.
  static const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "deflateInit2_"));
  return start(stream, level, method, window_bits, mem_level, strategy, version, stream_size);
}

namespace korvane::sync {
namespace {

// The broken-file cases below spell these two ids out in their JSON, so a change here has to be
// made there too.
const DeviceId kMine{"aaaaaaaaaaaaaaaa"};
const DeviceId kTheirs{"bbbbbbbbbbbbbbbb"};

// The kind has to be one that parses, as the result is taken unchecked. The version names kMine
// whichever device's state the record goes into, and a lower clock gives an older copy of the same
// record.
SyncRecord record_of(std::string_view kind, std::string id, std::uint64_t clock = 1) {
  SyncRecord r;
  r.kind = *parse_record_kind(kind);
  r.id = std::move(id);
  r.version = {clock, 0, kMine};
  r.data = Json{{"value", id}};
  return r;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ring = create_vault(store_, "pw", {64, 1, 1}, source_);
    ASSERT_TRUE(ring);
    ring_ = *ring;
  }
  // The state has no `own`, so its first seal writes under `Absent` and meets a conflict if the
  // device's file exists already.
  SyncState state_for(const DeviceId& device) {
    SyncState state;
    state.device = device;
    state.clock = {42, 7};
    const SyncRecord host = record_of("host", "h1");
    state.records.emplace(key_of(host), host);
    RecordMap secrets;
    const SyncRecord secret = record_of("secret.password", "p1");
    secrets.emplace(key_of(secret), secret);
    // Both dereferences are unchecked: sealing has to succeed and has to give a value, which it
    // does for this map with one secret in it.
    state.secrets = **seal_secret_value(secrets, ring_, source_);
    return state;
  }
  // A file of `device` holding `json`, as a newer or broken writer might make it.
  void put_file(const DeviceId& device, std::string_view json, const SyncKeyRing* ring = nullptr) {
    const auto packed = testing::raw_deflate(byte_span(json)).value();
    // The device id is the envelope's context, as in a real file. Without it the reader would stop
    // at the envelope and not get to the JSON under test.
    auto sealed = seal_envelope(ring ? *ring : ring_, byte_span(device.text), packed, source_);
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(write_raw(device, *sealed));
  }
  bool write_raw(const DeviceId& device, std::string bytes) {
    // `Any` writes over whatever is there, so the etag a state has kept for its file no longer
    // matches afterwards.
    return store_.write(device_file_path(device), std::move(bytes), write_condition::Any{}).has_value();
  }
  SnapshotReadOutcome read(const DeviceId& device) {
    // Each call starts a new round with the fixture's ring and its one key reload still unused. A
    // test about reloads across several files needs a reader of its own.
    SnapshotReader reader{store_, ring_, std::nullopt, false};
    auto outcome = read_device_snapshot(reader, device);
    EXPECT_TRUE(outcome) << outcome.error().reason;
    return *outcome;
  }
  std::string bad_text(const DeviceId& device) {
    const auto outcome = read(device);
    const auto* bad = std::get_if<snapshot_read::BadFile>(&outcome);
    // The texts in parentheses are not messages of the reader, so a comparison in a test fails and
    // shows which other outcome came.
    if (bad == nullptr) return "(not a bad file)";
    const auto* text = std::get_if<bad_file::Text>(&bad->reason);
    return text ? text->message : "(not a text)";
  }

  testing::TempFolder folder_;
  FolderStore store_ = folder_.store();
  const SystemSource& source_ = system_source();
  SyncKeyRing ring_;
  const DeviceInfo desk_{"desk", "linux", "Korvane 1"};
};

TEST_F(SnapshotTest, ASealedSnapshotReadsBackWithItsSecretsAndIsNotRewritten) {
  const SyncState state = state_for(kMine);
  // The seal takes its state as an rvalue and may move from it, so the tests pass a copy wherever
  // they use the state again.
  const auto sealed = seal_snapshot(store_, ring_, desk_, SyncState(state), source_);
  ASSERT_TRUE(sealed) << sealed.error().reason;
  const auto* written = std::get_if<seal_outcome::Written>(&*sealed);
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->state.own);
  EXPECT_EQ(written->state.own->generation, 1u);

  const auto outcome = read(kMine);
  const auto* found = std::get_if<snapshot_read::Found>(&outcome);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->snapshot.device, desk_);
  EXPECT_EQ(found->snapshot.clock, (SyncClock{42, 7}));
  // One is the host, the other the secret, which the state kept sealed apart from its records.
  EXPECT_EQ(found->snapshot.records.size(), 2u);
  EXPECT_TRUE(found->snapshot.records.contains(key_of(record_of("secret.password", "p1"))));
  EXPECT_TRUE(etags_match(found->snapshot.etag, written->state.own->etag));

  // The written state now carries the file's etag, digest and key generation. The same generation
  // and an equal digest end the seal before the store is asked to write.
  const auto again = seal_snapshot(store_, ring_, desk_, SyncState(written->state), source_);
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::holds_alternative<seal_outcome::Unchanged>(*again));
  // A new description is a change; a file replaced behind our back is a conflict.
  ASSERT_TRUE(write_raw(kMine, "replaced"));
  // The description goes into the digest, so the new app text gets past the unchanged check. The
  // write then asks for the kept etag, which the replaced file no longer has.
  const auto conflict =
      seal_snapshot(store_, ring_, {"desk", "linux", "Korvane 2"}, SyncState(written->state), source_);
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(std::holds_alternative<seal_outcome::Conflict>(*conflict));
}

// When a snapshot cannot be packed, the seal fails and no file is written, both for a
// snapshot packed at once and for one packed in pieces on the helpers. Once memory is back,
// the same state seals and reads back.
TEST_F(SnapshotTest, ASnapshotThatDoesNotPackFailsAndWritesNothing) {
  // With 9000 more hosts there are 9002 records, counting the first host and the secret. In runs
  // of 512 that makes 18 runs, the last with 298 records.
  for (const int more : {0, 9000}) {
    SCOPED_TRACE(more);
    // Each pass has its own device, as the file written at the end of the first pass would
    // otherwise spoil the second one's check that no file exists.
    const DeviceId& device = more == 0 ? kMine : kTheirs;
    SyncState state = state_for(device);
    for (int i = 0; i < more; ++i) {
      const SyncRecord host = record_of("host", "host-" + std::to_string(i));
      state.records.emplace(key_of(host), host);
    }
    // The flag covers this one seal only; left set, it would make the seal further down fail too.
    zlib_out_of_memory = true;
    const auto failed = seal_snapshot(store_, ring_, desk_, SyncState(state), source_);
    zlib_out_of_memory = false;
    ASSERT_FALSE(failed) << "sealed what did not pack";
    EXPECT_EQ(failed.error().code, SyncErrorCase::compression);
    EXPECT_TRUE(std::holds_alternative<snapshot_read::NoFile>(read(device)));

    const auto sealed = seal_snapshot(store_, ring_, desk_, SyncState(state), source_);
    ASSERT_TRUE(sealed) << sealed.error().reason;
    ASSERT_TRUE(std::holds_alternative<seal_outcome::Written>(*sealed));
    const auto outcome = read(device);
    const auto* found = std::get_if<snapshot_read::Found>(&outcome);
    ASSERT_TRUE(found);
    // The one more is the secret, which the state does not count among its open records.
    EXPECT_EQ(found->snapshot.records.size(), state.records.size() + 1);
  }
}

// The sealed file holds the document in its fixed form, with the opened secrets among the
// records in key order (a sealed secret wins over a stale open copy of it), and the kept
// digest is the snapshot's. This holds for a few records, and for enough records to be
// written in many runs and packed in several pieces, with secrets falling among the runs.
// Sealing the same state again then finds it unchanged.
TEST_F(SnapshotTest, TheSealedTextIsTheSnapshotDocument) {
  for (const int more : {0, 9000}) {
    SyncState state = state_for(kMine);
    // The copy of p1 here has clock 0 and the sealed one below has clock 1, so the text shows
    // which of the two was written. p0 has no sealed counterpart and has to come out as it is.
    for (const SyncRecord& r : {record_of("group", "g"), record_of("secret.password", "p0"),
                                record_of("secret.password", "p1", 0), record_of("widget", "w")}) {
      state.records.emplace(key_of(r), r);
    }
    RecordMap secrets;
    for (const SyncRecord& r :
         {record_of("secret.password", "p1"), record_of("secret.password", "p2"), record_of("secret.key", "k")}) {
      secrets.emplace(key_of(r), r);
    }
    for (int i = 0; i < more; ++i) {
      const SyncRecord host = record_of("host", "host-" + std::to_string(i));
      state.records.emplace(key_of(host), host);
      // This holds for 13 values of i, from 0 to 8400. With the three secrets above there are 16,
      // and as p1 is in both maps the snapshot has 9005 + 16 - 1 = 9020 records.
      if (i % 700 == 0) {
        const SyncRecord r = record_of("secret.password", "p-" + std::to_string(i));
        secrets.emplace(key_of(r), r);
      }
    }
    state.secrets = **seal_secret_value(secrets, ring_, source_);
    // The texts hold a two-byte character, quotes, a newline, a control character and a byte that
    // is not UTF-8, so the writer's escaping is compared with the JSON library's for each of them.
    const DeviceInfo odd{"d\xc3\xa9sk \"one\"\n", "linux\x01", "Korvane \xff"};
    const auto sealed = seal_snapshot(store_, ring_, odd, SyncState(state), source_);
    ASSERT_TRUE(sealed) << sealed.error().reason;
    const auto* written = std::get_if<seal_outcome::Written>(&*sealed);
    ASSERT_TRUE(written);

    RecordMap all = state.records;
    // Overwriting gives the secret's value for a key in both maps, the same choice the writer
    // makes when it walks the two together.
    for (const auto& [key, r] : secrets) all.insert_or_assign(key, r);
    // The members are added in the order the writer puts them out, because the two texts are
    // compared byte for byte.
    Json expected = Json::object();
    expected["format"] = 1;
    expected["min_reader"] = 1;
    expected["device"] = Json{{"id", kMine.text}, {"name", odd.name}, {"platform", odd.platform}, {"app", odd.app}};
    expected["clock"] = Json::array({42, 7});
    expected["purged_before"] = 0;
    expected["records"] = Json::array();
    for (const auto& [key, r] : all) expected["records"].push_back(testing::canonical_record_json(r));
    const std::string file = store_.read(device_file_path(kMine), kSnapshotReadLimit)->bytes;
    const auto plain = open_envelope(byte_span(file), byte_span(kMine.text), ring_);
    ASSERT_TRUE(plain);
    const auto json = raw_inflate(*plain, kInflateLimit);
    ASSERT_TRUE(json);
    const std::string text(json->begin(), json->end());
    // If the records or the piece size change so that the text gets shorter than this, the packing
    // in several pieces would go untested.
    if (more > 0) {
      ASSERT_GT(text.size(), 2 * kDeflatePiece);
    }
    // The `replace` handler is needed for the invalid byte in the app text, on which a strict dump
    // throws. Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(text == expected.dump(-1, ' ', false, Json::error_handler_t::replace)) << more;
    // Here the digest is taken over the whole map at once, while the seal adds it up from the
    // parts of each run, so a run taken out of order or left out would show.
    EXPECT_EQ(written->state.own->digest, snapshot_digest(odd, all));
    // Sealed again, it is found unchanged, however far its packing had got.
    const auto again = seal_snapshot(store_, ring_, odd, SyncState(written->state), source_);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::holds_alternative<seal_outcome::Unchanged>(*again)) << more;
    // The next pass starts from a state that knows of no file, and would get a conflict if this
    // one stayed.
    ASSERT_TRUE(store_.remove(device_file_path(kMine)));
  }
}

// When nothing is written, a state handed over stays the caller's, for its next attempt.
TEST_F(SnapshotTest, AHandedOverStateSurvivesAConflictAndBecomesTheWrittenOne) {
  SyncState state = state_for(kMine);
  const SyncState before = state;
  ASSERT_TRUE(write_raw(kMine, "someone else's"));
  // std::move only offers the state: seal_snapshot moves from it after the file is written, so
  // reading `state` after a conflict is allowed here.
  const auto conflict = seal_snapshot(store_, ring_, desk_, std::move(state), source_);
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(std::holds_alternative<seal_outcome::Conflict>(*conflict));
  EXPECT_EQ(state, before);

  // Taking over the etag of the file in the way makes the `Matches` condition hold, so the next
  // seal replaces that file. The read limit of 100 is well above its 14 bytes.
  state.own = OwnFile{store_.read(device_file_path(kMine), 100)->etag, "", ring_.current};
  const auto sealed = seal_snapshot(store_, ring_, desk_, std::move(state), source_);
  ASSERT_TRUE(sealed) << sealed.error().reason;
  const auto* written = std::get_if<seal_outcome::Written>(&*sealed);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->state.records, before.records);
  EXPECT_EQ(written->state.secrets, before.secrets);
  ASSERT_TRUE(written->state.own);
  EXPECT_NE(written->state.own->digest, "");
}

TEST_F(SnapshotTest, AFirstSealBesideAnExistingFileIsAConflict) {
  ASSERT_TRUE(write_raw(kMine, "someone else's"));
  const auto sealed = seal_snapshot(store_, ring_, desk_, state_for(kMine), source_);
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(std::holds_alternative<seal_outcome::Conflict>(*sealed));
}

TEST_F(SnapshotTest, ASealThatCannotGoAheadWritesNothing) {
  SyncState read_only = state_for(kMine);
  // The number is carried into the error, and the seal stops before it opens the secrets.
  read_only.read_only = 2;
  EXPECT_EQ(seal_snapshot(store_, ring_, desk_, SyncState(read_only), source_).error(),
            SyncFormatError::numbered(SyncErrorCase::read_only, 2));
  SyncState locked = state_for(kMine);
  // One flipped bit keeps the sealed secrets from opening. The seal has to fail then, as a file
  // written without them would lack records this device knows.
  locked.secrets->sealed[0] ^= 1;
  EXPECT_EQ(seal_snapshot(store_, ring_, desk_, SyncState(locked), source_).error(),
            SyncFormatError::with_reason(SyncErrorCase::state_unreadable, "its secrets do not open"));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / device_file_path(kMine)));
}

TEST_F(SnapshotTest, BrokenOrForeignFilesAreOutcomesNotErrors) {
  EXPECT_TRUE(std::holds_alternative<snapshot_read::NoFile>(read(kTheirs)));
  ASSERT_TRUE(seal_snapshot(store_, ring_, desk_, state_for(kMine), source_));
  const std::string mine = store_.read(device_file_path(kMine), kSnapshotReadLimit)->bytes;
  // The envelope was sealed for the other id, so it already fails to open. The message about
  // another device's file needs an envelope that opens under this id with a different id in its
  // JSON.
  ASSERT_TRUE(write_raw(kTheirs, mine));
  EXPECT_EQ(bad_text(kTheirs), "does not decrypt");
  ASSERT_TRUE(write_raw(kTheirs, mine.substr(0, mine.size() - 1)));
  EXPECT_EQ(bad_text(kTheirs), "does not decrypt");

  const std::string device = R"("device":{"id":"bbbbbbbbbbbbbbbb","name":"n","platform":"p","app":"a"})";
  struct Case {
    std::string json;
    std::string message;
  };
  // After the first, the cases follow the order of the reader's checks: each has what the earlier
  // checks ask for and fails at the next. The counter 4294967296 is one more than 32 bits hold.
  // The clock 140737488355328 is the highest allowed, so that case gets as far as the missing
  // records, and one more is refused.
  const std::vector<Case> cases = {
      {"not json", "not JSON"},
      {R"({"format":1})", "no min_reader"},
      {R"({"min_reader":1})", "no format"},
      {R"({"min_reader":1,"format":1})", "no device"},
      {R"({"min_reader":1,"format":1,"device":{"id":"aaaaaaaaaaaaaaaa"}})", "another device's file"},
      {R"({"min_reader":1,"format":1,)" + device + R"(,"clock":[1]})", "no clock"},
      {R"({"min_reader":1,"format":1,)" + device + R"(,"clock":[1,4294967296]})", "bad clock"},
      {R"({"min_reader":1,"format":1,)" + device + R"(,"clock":[140737488355329,0]})", "a clock past any date"},
      {R"({"min_reader":1,"format":1,)" + device + R"(,"clock":[140737488355328,0]})", "no records"},
      {R"({"min_reader":1,"format":1,)" + device + R"(,"clock":[1,0],"records":[{"kind":"host"}]})",
       "a record has no valid id"},
      {R"({"min_reader":1,"format":1,"device":{"id":"bbbbbbbbbbbbbbbb"},"clock":[1,0],"records":[]})",
       "no device description"},
  };
  for (const auto& c : cases) {
    put_file(kTheirs, c.json);
    EXPECT_EQ(bad_text(kTheirs), c.message) << c.json;
  }
  // min_reader is judged before the rest, so a newer file needs none of the other members to be
  // told from a broken one.
  put_file(kTheirs, R"({"min_reader":2})");
  const auto newer = read(kTheirs);
  ASSERT_TRUE(std::holds_alternative<snapshot_read::NeedsFormat>(newer));
  EXPECT_EQ(std::get<snapshot_read::NeedsFormat>(newer).format, 2u);

  const auto packed = testing::raw_deflate(byte_span("{}")).value();
  // The envelope is good and opens, but what it holds was not deflated, so the failure comes from
  // inflating.
  auto not_deflated = seal_envelope(ring_, byte_span(kTheirs.text), byte_span("plain text"), source_);
  ASSERT_TRUE(write_raw(kTheirs, *not_deflated));
  EXPECT_EQ(bad_text(kTheirs), "not compressed as expected");
}

TEST_F(SnapshotTest, ANewerGenerationReloadsTheKeysOnceARound) {
  const auto added = add_data_key(store_, ring_, source_);
  ASSERT_TRUE(added);
  SyncState theirs = state_for(kTheirs);
  // The state's secrets were sealed with the first ring, and the ring with the added key still
  // opens them.
  ASSERT_TRUE(seal_snapshot(store_, *added, desk_, SyncState(theirs), source_));
  SyncKeyRing unknown = *added;
  // Generation 9 is made up in this ring alone and is not in the vault, so loading the keys again
  // cannot supply it.
  unknown.keys[9].bytes.fill(9);
  unknown.current = 9;
  const DeviceId third{"cccccccccccccccc"};
  put_file(third, "{}", &unknown);

  // Both reads share this reader. It starts with the ring from before the added key, so the first
  // file makes it load the vault's keys, and the second is tried with the ring that load gave.
  SnapshotReader reader{store_, ring_, std::nullopt, false};
  const auto found = read_device_snapshot(reader, kTheirs);
  ASSERT_TRUE(found);
  EXPECT_TRUE(std::holds_alternative<snapshot_read::Found>(*found));
  ASSERT_TRUE(reader.new_key_ring);
  EXPECT_EQ(reader.new_key_ring->current, 2u);
  const auto missing = read_device_snapshot(reader, third);
  ASSERT_TRUE(missing);
  const auto* bad = std::get_if<snapshot_read::BadFile>(&*missing);
  ASSERT_TRUE(bad);
  // The reload is used up by now, so the unknown generation becomes the outcome. The file's JSON
  // is not looked at, since the envelope does not open.
  EXPECT_EQ(bad->reason, BadFileReason{bad_file::UnknownGeneration{9}});
}

TEST(DeflateTest, InflatingStopsAtTheLimit) {
  const std::string text(100000, 'x');
  const auto packed = testing::raw_deflate(byte_span(text)).value();
  EXPECT_LT(packed.size(), text.size() / 10);
  // The limit itself is allowed: 100000 bytes come out under a limit of 100000, and a limit of
  // 99999 is too small.
  const auto exact = raw_inflate(packed, text.size());
  ASSERT_TRUE(exact);
  EXPECT_EQ(std::string(exact->begin(), exact->end()), text);
  EXPECT_EQ(raw_inflate(packed, text.size() - 1).error(), InflateFault::too_large);
  EXPECT_EQ(raw_inflate(byte_span("not deflate"), 100).error(), InflateFault::corrupt);
  // A stream that stops halfway is corrupt, not a shorter text.
  EXPECT_EQ(raw_inflate(std::span(packed).first(packed.size() / 2), text.size()).error(), InflateFault::corrupt);
}

// Input that packs poorly outgrows the first output buffer; every shape comes back whole.
TEST(DeflateTest, WhatPacksPoorlyOrNotAtAllComesBackWhole) {
  std::string noise(300000, '\0');
  // A fixed nonzero start gives the same noise in every run; from zero, the shifts and xors below
  // would give nothing but zeros.
  std::uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  for (const std::string& text : {std::string(), std::string("{}"), noise, noise.substr(0, 1000) + noise}) {
    const auto packed = testing::raw_deflate(byte_span(text)).value();
    // Even an empty text packs to some bytes, as a deflate stream needs a final block.
    ASSERT_FALSE(packed.empty());
    const auto back = raw_inflate(packed, text.size());
    ASSERT_TRUE(back) << text.size();
    EXPECT_EQ(std::string(back->begin(), back->end()), text);
  }
}

// A large input is packed in pieces at once; laid end to end they are one stream that the
// reader takes whole, at and around every cut.
TEST(DeflateTest, ALargeInputInPiecesIsOneStream) {
  std::string noise(4 * kDeflatePiece + 7, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::string records;
  for (int i = 0; records.size() < 10 * kDeflatePiece; ++i)
    records += "{\"id\":\"host-" + std::to_string(i) + "\",\"label\":\"web-" + std::to_string(i % 977) + ".prod\"},";
  // 20 KiB of noise over and over: each piece finds it in the 32 KiB it was given before its
  // cut, so the noise is written once, not once a piece.
  std::string repeated;
  while (repeated.size() < 4 * kDeflatePiece) repeated += noise.substr(0, 20000);
  const std::size_t piece = kDeflatePiece;
  // The first three lengths lie one byte below, at and one byte above a multiple of the piece
  // size, where a cut put one byte off would lose or repeat text.
  for (const std::string& text : {records.substr(0, 3 * piece - 1), records.substr(0, 3 * piece),
                                  records.substr(0, 3 * piece + 1), records, noise, repeated}) {
    const auto packed = testing::raw_deflate(byte_span(text)).value();
    ASSERT_FALSE(packed.empty()) << text.size();
    const auto back = raw_inflate(packed, text.size());
    ASSERT_TRUE(back) << text.size();
    EXPECT_TRUE(std::string(back->begin(), back->end()) == text) << text.size();
  }
  // The noise does not get smaller when packed, so a second copy of its 20000 bytes would already
  // reach this bound.
  EXPECT_LT(testing::raw_deflate(byte_span(repeated)).value().size(), 2 * 20000u);
  EXPECT_LT(testing::raw_deflate(byte_span(records)).value().size(), records.size() / 8);
}

// A text written in parts of any size, with a request to pack ready pieces after each part,
// packs to the same bytes as the whole text packed at once. A stream given up while the
// helpers hold pieces ends without them.
TEST(DeflateTest, AStreamWrittenInPartsPacksAsTheWholeText) {
  std::string text;
  for (int i = 0; text.size() < 5 * kDeflatePiece + 123; ++i)
    text += "{\"id\":\"host-" + std::to_string(i) + "\",\"label\":\"web-" + std::to_string(i * 7919 % 1009) + "\"},";
  const auto whole = testing::raw_deflate(byte_span(text)).value();
  // The parts run from many small ones within a piece to one that brings three pieces at a time.
  // The cuts must depend on the text alone, or the bytes would differ from those of the whole.
  for (const std::size_t part : {std::size_t{1000}, kDeflatePiece - 1, kDeflatePiece, 3 * kDeflatePiece}) {
    DeflateStream stream;
    for (std::size_t at = 0; at < text.size(); at += part) {
      // substr shortens the last part to what is left of the text.
      const std::string_view next = std::string_view(text).substr(at, part);
      stream.text().insert(stream.text().end(), next.begin(), next.end());
      stream.pack_ready();
    }
    const auto packed = stream.finish();
    EXPECT_TRUE(packed == whole) << part;
  }
  const auto back = raw_inflate(whole, text.size());
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::string(back->begin(), back->end()) == text);

  // Neither finish() nor abandon() is called, so the destructor has to end the stream by itself
  // while pieces may still be waiting or being packed. The test passes if that returns.
  DeflateStream abandoned;
  abandoned.text().assign(text.begin(), text.end());
  abandoned.pack_ready();
}

}  // namespace
}  // namespace korvane::sync
