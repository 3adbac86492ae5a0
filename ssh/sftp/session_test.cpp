// The session and the protocol start against a scripted peer that speaks the wire
// format: versions, silence, pieces, malformed packets and late replies.

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

#include "ssh/sftp/client.h"
#include "ssh/sftp/testing.h"
#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::ScriptedPeer;
using testing::SeenPacket;

ScriptedPeer::Script v3_then(std::function<std::vector<std::uint8_t>(const SeenPacket&)> rest) {
  return [rest](const SeenPacket& p) {
    if (p.type == fxp::kInit) return testing::version_packet(3);
    return rest(p);
  };
}

std::vector<std::uint8_t> no_reply(const SeenPacket&) { return {}; }

TEST(SftpStart, OnlyVersionThreeIsTaken) {
  for (std::uint32_t v : {2u, 6u}) {
    asio::io_context io;
    ScriptedPeer peer([v](const SeenPacket&) { return testing::version_packet(v); });
    auto c = testing::start_client(io, peer.take_fd());
    ASSERT_FALSE(c);
    ASSERT_NE(c.error().get<SftpError>(), nullptr);
    EXPECT_EQ(c.error().get<SftpError>()->kind, SftpError::Kind::NoV3);
  }
}

TEST(SftpStart, ASilentServerRunsIntoTheReplyLimit) {
  asio::io_context io;
  ScriptedPeer peer(no_reply);
  auto c = testing::start_client(io, peer.take_fd(), {.reply_limit = 200ms});
  ASSERT_FALSE(c);
  ASSERT_NE(c.error().get<SftpLibraryError>(), nullptr);
  EXPECT_EQ(c.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Timeout);
}

TEST(SftpStart, ARepliesInPiecesAreJoined) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) { return testing::name_packet(p.id, {"/home/x"}); }));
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
      ASSERT_NE(r.error().get<SftpError>(), nullptr);
      EXPECT_EQ(r.error().get<SftpError>()->kind, c.error);
    }
  }
}

TEST(SftpSession, AHugeLengthEndsTheSessionAsMalformed) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket&) {
    return std::vector<std::uint8_t>{0x7f, 0xff, 0xff, 0xff, fxp::kStatus};
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto r = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(r);
  const auto* cause = r.error().cause();
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Malformed);
  EXPECT_FALSE((*c)->session().is_open());
  auto after = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(after) << "nothing more goes over an ended session";
}

TEST(SftpSession, AFieldPastItsPacketEndsTheSession) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) {
    // A HANDLE whose string claims more bytes than the packet holds.
    return PacketWriter(fxp::kHandle).u32(p.id).u32(1000).u8('h').finish();
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto h = run(io, sftp_open_read(**c, "/x"));
  ASSERT_FALSE(h);
  EXPECT_FALSE((*c)->session().is_open());
}

TEST(SftpSession, AnUnexpectedReplyTypeFailsOnlyThatRequest) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) { return testing::handle_packet(p.id, "h"); }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  auto r = run(io, sftp_stat(**c, "/x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::UnexpectedPacket);
  EXPECT_TRUE((*c)->session().is_open());
}

TEST(SftpSession, ALateHandleOfAnAbandonedOpenIsClosed) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) -> std::vector<std::uint8_t> {
    if (p.type == fxp::kOpen) {
      std::this_thread::sleep_for(300ms);
      return testing::handle_packet(p.id, "late-handle");
    }
    if (p.type == fxp::kClose) return testing::status_packet(p.id, 0);
    return {};
  }));
  auto c = testing::start_client(io, peer.take_fd());
  ASSERT_TRUE(c);
  asio::cancellation_signal stop;
  bool finished = false;
  const std::string path = "/x";
  asio::co_spawn(io, sftp_open_read(**c, path),
                 asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr, Result<SftpHandle> r) {
                   finished = true;
                   EXPECT_FALSE(r);
                 }));
  testing::run_for(io, 50ms);
  stop.emit(asio::cancellation_type::terminal);
  testing::run_for(io, 50ms);
  EXPECT_TRUE(finished) << "the caller is not kept waiting";
  testing::run_for(io, 600ms);
  auto seen = peer.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].type, fxp::kClose);
  PacketReader r(seen[2].body);
  EXPECT_EQ(r.string(), "late-handle");
  EXPECT_EQ((*c)->session().open_handles.load(), 0u);
}

TEST(SftpSession, AReplyAfterTheLimitIsDropped) {
  asio::io_context io;
  ScriptedPeer peer(v3_then([](const SeenPacket& p) -> std::vector<std::uint8_t> {
    if (p.id == 2) std::this_thread::sleep_for(400ms);
    return testing::status_packet(p.id, 2);
  }));
  // The next request waits behind the late reply for 100 ms: well inside its limit.
  auto c = testing::start_client(io, peer.take_fd(), {.reply_limit = 300ms});
  ASSERT_TRUE(c);
  auto late = run(io, sftp_stat(**c, "/slow"));  // id 1 after INIT... the first request
  (void)late;
  auto slow = run(io, sftp_stat(**c, "/slow"));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().get<SftpLibraryError>()->kind, SftpLibraryError::Kind::Timeout);
  auto next = run(io, sftp_stat(**c, "/next"));
  ASSERT_TRUE(next) << "the late reply is not taken for the next request";
  EXPECT_FALSE(next->has_value());
}

}  // namespace
}  // namespace korvane::ssh::sftp
