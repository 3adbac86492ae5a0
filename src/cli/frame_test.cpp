#include "cli/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "cli/instance_socket.h"

namespace korvane::cli {
namespace {

struct Pair {
  UniqueFd a, b;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = UniqueFd(fds[0]);
    b = UniqueFd(fds[1]);
  }
};

std::string hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

TEST(CliFrame, HeaderIsTagAndBigEndianLength) {
  EXPECT_EQ(hex(frame_header(FrameKind::Json, 300)), "4A 00 00 01 2C ");
  EXPECT_EQ(hex(frame_header(FrameKind::Stdout, 0)), "31 00 00 00 00 ");

  Pair p;
  ASSERT_TRUE(write_cli_data_frame(p.a.get(), 1, "err"));
  ASSERT_TRUE(write_cli_data_frame(p.a.get(), 0, ""));
  ASSERT_TRUE(write_cli_json_frame(p.a.get(), "{}"));
  p.a.reset();
  FrameReader reader(p.b.get());
  auto first = reader.read_frame();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->kind, FrameKind::Stderr);
  EXPECT_EQ(std::string((*first)->payload.begin(), (*first)->payload.end()), "err");
  auto idle = reader.read_frame();
  ASSERT_TRUE(idle && *idle);
  EXPECT_EQ((*idle)->kind, FrameKind::Stdout);
  EXPECT_TRUE((*idle)->payload.empty());
  auto json = reader.read_frame();
  ASSERT_TRUE(json && *json);
  EXPECT_EQ((*json)->kind, FrameKind::Json);
  auto end = reader.read_frame();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);  // clean close between frames
}

TEST(CliFrame, ReaderRefusesBrokenInput) {
  struct Case {
    std::string bytes;
    const char* error;  // nullptr: a clean end
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"", nullptr},
      {"J", "unexpected end"},
      {"J\0\0"s, "unexpected end"},
      {"J\0\0\0\x05"
       "abc"s,
       "unexpected end"},
      {"j\0\0\0\0"s, "unknown frame"},
      {"0\0\0\0\0"s, "unknown frame"},
      {"J\x01\0\0\x01"s, "frame too large"},
  };
  for (const auto& c : cases) {
    Pair p;
    ASSERT_EQ(::write(p.a.get(), c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    p.a.reset();
    FrameReader reader(p.b.get());
    auto frame = reader.read_frame();
    if (!c.error) {
      ASSERT_TRUE(frame);
      EXPECT_FALSE(*frame);
    } else {
      ASSERT_FALSE(frame) << hex(c.bytes);
      EXPECT_NE(frame.error().message.find(c.error), std::string::npos) << frame.error().message;
    }
  }
}

TEST(CliFrame, SixteenMebibytesIsTheLimit) {
  const std::string largest(kMaxFramePayload, 'x');
  const std::string too_large(kMaxFramePayload + 1, 'x');
  Pair p;
  auto refused = write_cli_data_frame(p.a.get(), 0, too_large);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "frame too large");
  EXPECT_EQ(refused.error().kind, FrameError::Kind::InvalidInput);

  std::thread writer([&] {
    EXPECT_TRUE(write_cli_json_frame(p.a.get(), largest));
    p.a.reset();
  });
  FrameReader reader(p.b.get());
  auto frame = reader.read_frame();
  writer.join();
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->payload.size(), kMaxFramePayload);
  auto end = reader.read_frame();  // nothing of the refused frame was written
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

}  // namespace
}  // namespace korvane::cli
