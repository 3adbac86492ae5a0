// The session and the protocol start against a scripted peer that speaks the wire
// format: versions, silence, pieces, malformed packets and late replies.

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "ssh/sftp/client.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/testing/session_watch.h"
#include "ssh/sftp/wire.h"
#include "testsupport/wait.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::ScriptedPeer;
using testing::SeenPacket;

// Answers INIT with version 3, so that the client's start succeeds, and leaves what any later
// packet gets to `rest`.
ScriptedPeer::Script v3_then(std::function<std::vector<std::uint8_t>(const SeenPacket&)> rest) {
  return [rest](const SeenPacket& p) {
    if (p.type == fxp::kInit) return testing::version_packet(3);
    return rest(p);
  };
}

// Used as a whole script it leaves even INIT unanswered, unlike a script wrapped in v3_then.
std::vector<std::uint8_t> no_reply(const SeenPacket&) {
  return {};
}

TEST(SftpStart, OnlyVersionThreeIsTaken) {
  // One version below 3 and one above it: a check for a minimum or a maximum alone would let one
  // of them through.
  for (std::uint32_t v : {2u, 6u}) {
    asio::io_context io;
    ScriptedPeer peer([v](const SeenPacket&) { return testing::version_packet(v); });
    auto c = testing::start_client(io, peer.take_fd());
    ASSERT_FALSE(c);
    const auto* const error = c.error().get<SftpError>();
    ASSERT_NE(error, nullptr) << c.error().full_text();
    EXPECT_EQ(error->kind, SftpError::Kind::NoV3);
  }
}

TEST(SftpStart, ASilentServerRunsIntoTheReplyLimit) {
  asio::io_context io;
  ScriptedPeer peer(no_reply);
  // INIT waits in the pending table under its own key with a deadline like any request, so
  // deadline_loop fails it once 200 ms pass. The default limit of 10 s would make the test wait
  // that long.
  auto c = testing::start_client(io, peer.take_fd(), {.reply_limit = 200ms});
  ASSERT_FALSE(c);
  ASSERT_NE(c.error().get<SftpLibraryError>(), nullptr);
  EXPECT_EQ(c.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Timeout);
}

TEST(SftpStart, ARepliesInPiecesAreJoined) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) { return testing::name_packet(p.id, {"/home/x"}); }));
  // Set before the client starts, so the VERSION reply is covered as well as the NAME.
  // take_packets leaves a partial packet in the buffer until its four length bytes, and then all
  // the bytes they count, have come.
  peer.dribble = true;
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c) << c.error().full_text();
  auto home = run(io, sftp_realpath(**c, "."));
  ASSERT_TRUE(home);
  EXPECT_EQ(*home, "/home/x");
}

TEST(SftpRealpath, WhatTheNameReplyHolds) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::string> path;
    SftpError::Kind error = SftpError::Kind::NoPath;
  };
  // No name at all, a byte that UTF-8 never contains, and an empty name each fail in their own
  // way; of two names the first is taken. `error` is not looked at where `path` is set.
  const Case cases[] = {
      {{}, std::nullopt, SftpError::Kind::NoPath},
      {{"/bad\xff"}, std::nullopt, SftpError::Kind::AmbiguousName},
      {{""}, std::nullopt, SftpError::Kind::RemotePathInvalid},
      {{"/first", "/second"}, "/first"},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    ScriptedPeer peer(v3_then([&](const SeenPacket& p) { return testing::name_packet(p.id, c.names); }));
    auto client = testing::start_client(io, peer.take_fd());
    ASSERT_TRUE(client);
    auto r = run(io, sftp_realpath(**client, "."));
    if (c.path) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, *c.path);
    } else {
      ASSERT_FALSE(r);
      const auto* const error = r.error().get<SftpError>();
      ASSERT_NE(error, nullptr) << r.error().full_text();
      EXPECT_EQ(error->kind, c.error);
    }
  }
}

TEST(SftpSession, AHugeLengthEndsTheSessionAsMalformed) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket&) {
    // The length reads as 0x7fffffff, about 2 GiB. take_packets judges it as soon as the four
    // length bytes are in, so the session ends without waiting for a body that never comes.
    return std::vector<std::uint8_t>{0x7f, 0xff, 0xff, 0xff, fxp::kStatus};
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto r = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(r);
  // closed_error puts "session closed" on top and the reason for the end beneath it, so Malformed
  // is found in the cause and not in the error itself.
  const auto* cause = r.error().cause();
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Malformed);
  EXPECT_FALSE(testing::is_open((*c)->session()));
  // With the session ended, send_and_wait fails before it queues anything, so this returns at once
  // instead of running into the reply limit.
  auto after = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(after) << "nothing more goes over an ended session";
}

TEST(SftpSession, AFieldPastItsPacketEndsTheSession) {
  asio::io_context io;
  // The packet's own length is right, so the framing check in take_packets passes it on to the
  // waiting request. The fault shows when the string is read: it claims 1000 bytes and 1 is there.
  ScriptedPeer peer(v3_then([](const SeenPacket& p) {
    // A HANDLE whose string claims more bytes than the packet holds.
    return PacketWriter(fxp::kHandle).u32(p.id).u32(1000).bytes(std::array<std::uint8_t, 1>{'h'}).finish();
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto h = run(io, sftp_open_read(**c, "/x"));
  ASSERT_FALSE(h);
  EXPECT_FALSE(testing::is_open((*c)->session()));
}

TEST(SftpSession, AnUnexpectedReplyTypeFailsOnlyThatRequest) {
  asio::io_context io;
  // A HANDLE is no answer to a stat, but its framing and id are good: the session still knows
  // where the next packet starts, and other requests can go on.
  ScriptedPeer peer(v3_then([](const SeenPacket& p) { return testing::handle_packet(p.id, "h"); }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto r = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::UnexpectedPacket);
  EXPECT_TRUE(testing::is_open((*c)->session()));
}

TEST(SftpSession, ALateHandleOfAnAbandonedOpenIsClosed) {
  asio::io_context io;
  // The script blocks on this flag while the test goes on running `io`, so the two are on
  // different threads and the flag has to be atomic.
  std::atomic<bool> abandoned{false};
  ScriptedPeer peer(v3_then([&abandoned](const SeenPacket& p) -> std::vector<std::uint8_t> {
    if (p.type == fxp::kOpen) {
      testsupport::wait_until([&] { return abandoned.load(); });  // the handle comes after the caller left
      return testing::handle_packet(p.id, "late-handle");
    }
    if (p.type == fxp::kClose) return testing::status_packet(p.id, 0);
    return {};
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  asio::cancellation_signal stop;
  bool finished = false;
  // The coroutine first runs after the co_spawn statement has ended. A named string is still there
  // then; a temporary made from a literal would be gone if the parameter is a reference.
  const std::string path = "/x";
  asio::co_spawn(io, sftp_open_read(**c, path),
                 asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr, Result<SftpHandle> r) {
                   finished = true;
                   EXPECT_FALSE(r);
                 }));
  // Gives the OPEN time to go out and the caller time to reach its wait. Without a sent OPEN there
  // would be no late handle to close.
  testing::run_for(io, 50ms);
  // Ends the timer wait in send_and_wait, which finds no result, marks the request abandoned and
  // returns Cancelled. Its entry stays in the pending table, so that the late reply can still be
  // recognised.
  stop.emit(asio::cancellation_type::terminal);
  testing::run_for(io, 50ms);
  EXPECT_TRUE(finished) << "the caller is not kept waiting";
  // Lets the peer send the HANDLE. deliver finds the abandoned entry, which the 10 s limit has not
  // yet removed, and queues a CLOSE for the handle it carries.
  abandoned = true;
  testing::run_for(io, 600ms);
  auto seen = peer.seen();
  // INIT, OPEN and the CLOSE that the session sent by itself. The STATUS answering that CLOSE has
  // an id that nobody waits on and is dropped.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].type, fxp::kClose);
  PacketReader r(seen[2].body);
  EXPECT_EQ(r.string(), "late-handle");
  EXPECT_EQ((*c)->session().open_handles.load(), 0u);
}

TEST(SftpSession, AReplyAfterTheLimitIsDropped) {
  asio::io_context io;
  std::atomic<bool> given_up{false};
  ScriptedPeer peer(v3_then([&given_up](const SeenPacket& p) -> std::vector<std::uint8_t> {
    // INIT takes no number from the id counter, so the two stats of "/slow" get ids 1 and 2. The
    // first is answered at once and the second is held.
    if (p.id == 2) testsupport::wait_until([&] { return given_up.load(); });  // answered past the limit
    return testing::status_packet(p.id, 2);
  }));
  // The next request waits behind the late reply only briefly: well inside its limit.
  auto c = testing::start_client(io, peer.take_fd(), {.reply_limit = 300ms});
  ASSERT_TRUE(c);
  auto late = run(io, sftp_stat(**c, "/slow"));  // id 1 after INIT... the first request
  (void)late;
  auto slow = run(io, sftp_stat(**c, "/slow"));
  // Set after the stat has returned: set any earlier, it would let the reply arrive within the
  // limit.
  given_up = true;
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Timeout);
  // This request has id 3. The reply to id 2 comes ahead of it, but deadline_loop has already
  // erased that entry, so deliver drops it. Status 2 means no such file, which stat gives as a
  // success holding no value.
  auto next = run(io, sftp_stat(**c, "/next"));
  ASSERT_TRUE(next) << "the late reply is not taken for the next request";
  EXPECT_FALSE(next->has_value());
}

// A session over a socket pair whose far end the test writes by hand, so that
// replies reach the session cut exactly where the test wants.
struct HandFedSession {
  // Declared before `client` and so destroyed after it: the session's timers and stream are built
  // on this context.
  asio::io_context io;
  int far = -1;
  SharedClient client;

  HandFedSession() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The far end is made non-blocking because one thread plays both sides. A blocking read of an
    // empty pair, or a write to a full one, would stop the session that has to fill or drain it.
    far = fds[1];
    ::fcntl(far, F_SETFL, O_NONBLOCK);
    // No INIT is exchanged: the client is built straight over the running session, so ids start at
    // 1 and no VERSION reply need be fed.
    auto session =
        SftpSession::start(io.get_executor(), std::make_unique<SocketStream>(io.get_executor(), fds[0], fds[0]));
    client = std::make_shared<SftpClient>(session, nullptr, "test-host-key");
  }
  ~HandFedSession() { ::close(far); }

  // Runs handlers until three polls in a row find nothing ready; any handler that runs starts the
  // count again, since it may have made others ready.
  void settle() {
    for (int idle = 0; idle < 3;) idle = io.poll() > 0 ? 0 : idle + 1;
  }
  // The ids of the requests that reached the far end since the last call, in order.
  std::vector<std::uint32_t> request_ids() {
    settle();
    std::vector<std::uint8_t> got(1 << 20);
    std::size_t n = 0;
    for (ssize_t r; (r = ::read(far, got.data() + n, got.size() - n)) > 0;) n += static_cast<std::size_t>(r);
    std::vector<std::uint32_t> ids;
    // Nine bytes are the length (4), the type (1) and the id (4). The length leaves out its own
    // four bytes: a READ of handle "h" has length 22, so the next packet starts 26 bytes on.
    for (std::size_t at = 0; at + 9 <= n;) {
      const std::uint32_t len = (std::uint32_t{got[at]} << 24) | (got[at + 1] << 16) | (got[at + 2] << 8) | got[at + 3];
      ids.push_back((std::uint32_t{got[at + 5]} << 24) | (got[at + 6] << 16) | (got[at + 7] << 8) | got[at + 8]);
      at += 4 + len;
    }
    return ids;
  }
  // Writes all of `bytes`, letting the session read whenever the pair is full.
  void feed(std::span<const std::uint8_t> bytes) {
    // A write may take part of the bytes, or none when the pair is full. The rest is tried again
    // after the session has had its turn to read.
    while (!bytes.empty()) {
      const ssize_t w = ::write(far, bytes.data(), bytes.size());
      if (w > 0) bytes = bytes.subspan(static_cast<std::size_t>(w));
      settle();
    }
  }
};

using ReadResult = std::optional<Result<std::optional<SftpData>>>;

// The coroutine keeps a reference to `into` and fills it when the reply comes, so the caller must
// neither move nor destroy it before then.
void start_read(HandFedSession& s, ReadResult& into) {
  asio::co_spawn(
      s.io, [&s, &into]() -> asio::awaitable<void> { into = co_await sftp_read(*s.client, "h", 0, 32768); },
      asio::detached);
}

std::string text_of(const ReadResult& r) {
  if (!r || !*r || !**r) return "<none>";
  return std::string((***r).bytes.begin(), (***r).bytes.end());
}

TEST(SftpSession, RepliesCutAtAnyByteArriveWhole) {
  const std::string a = "x", b = testing::pattern_bytes(300, 1);
  // The cut moves on by one byte, with a new session each time, until it reaches the replies' full
  // length. Cut 2 splits the first length field; cut 14 falls right behind the first reply (4 + 1
  // + 4 + 4 bytes and "x").
  for (std::size_t cut = 1;; ++cut) {
    HandFedSession s;
    ReadResult first, second, third;
    start_read(s, first);
    start_read(s, second);
    start_read(s, third);
    const auto ids = s.request_ids();
    ASSERT_EQ(ids.size(), 3u);
    std::vector<std::uint8_t> replies = testing::data_packet(ids[0], a);
    for (auto part : {testing::status_packet(ids[1], fx::kEof), testing::data_packet(ids[2], b)})
      replies.insert(replies.end(), part.begin(), part.end());
    if (cut >= replies.size()) break;
    // feed lets the session read before it returns, so the first part is taken in by itself and
    // not joined with the second in the socket.
    s.feed(std::span(replies).first(cut));
    s.feed(std::span(replies).subspan(cut));
    ASSERT_TRUE(first && second && third) << "cut at " << cut;
    EXPECT_EQ(text_of(first), a) << "cut at " << cut;
    ASSERT_TRUE(*second) << "cut at " << cut;
    EXPECT_FALSE(**second) << "the end of the file, cut at " << cut;
    EXPECT_EQ(text_of(third), b) << "cut at " << cut;
  }
}

// Replies that the caller keeps point into the session's read buffer: what the
// session reads after them, many buffers' worth, never lands on their bytes.
TEST(SftpSession, AKeptReplyHoldsItsBytesWhileTheSessionReadsOn) {
  HandFedSession s;
  constexpr std::size_t kRounds = 40, kBatch = 16, kPiece = 32768;  // 20 MiB, buffers of 4
  std::vector<ReadResult> kept;
  // Reads in flight hold references to these elements, which growing the vector would move.
  kept.reserve(kRounds * kBatch);
  std::vector<std::string> sent;
  for (std::size_t round = 0; round < kRounds; ++round) {
    const std::size_t from = kept.size();
    for (std::size_t i = 0; i < kBatch; ++i) start_read(s, kept.emplace_back());
    const auto ids = s.request_ids();
    ASSERT_EQ(ids.size(), kBatch);
    std::vector<std::uint8_t> replies;
    for (auto id : ids) {
      // Sizes that leave packets across the ends of buffers and of reads.
      sent.push_back(testing::pattern_bytes(kPiece - 7 * (sent.size() % 5), static_cast<unsigned>(sent.size())));
      auto packet = testing::data_packet(id, sent.back());
      replies.insert(replies.end(), packet.begin(), packet.end());
    }
    // Pieces of 7919 bytes are smaller than a packet, so a reply of about 32 KiB is spread over at
    // least five of them.
    for (std::size_t at = 0; at < replies.size(); at += 7919)
      s.feed(std::span(replies).subspan(at, std::min<std::size_t>(7919, replies.size() - at)));
    for (std::size_t i = from; i < kept.size(); ++i) {
      ASSERT_TRUE(text_of(kept[i]) == sent[i]) << "reply " << i << " as it came";
      // Most are let go at once, as a download lets go what it wrote; every
      // fourth of the first quarter stays to the end and holds its buffer,
      // while the buffers after it are let go and taken again.
      if (i % 4 != 0 || round >= kRounds / 4) kept[i].reset();
    }
  }
  // The replies kept are 0, 4, 8 and so on up to 156: 40 of the 160 from the first ten rounds,
  // held while the other thirty rounds, about 15 MiB, were read.
  for (std::size_t i = 0; i < kRounds / 4 * kBatch; i += 4)
    EXPECT_TRUE(text_of(kept[i]) == sent[i]) << "reply " << i << " kept";
}

}  // namespace
}  // namespace korvane::ssh::sftp
