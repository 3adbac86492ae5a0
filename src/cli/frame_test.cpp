/*
 * Runs the frame writers and FrameReader against each other over a connected pair of local
 * sockets, so the bytes pass through real blocking reads and writes. Short frames are written
 * first and then read on the same thread; the large ones come from a second thread while the test
 * reads. Closing the writing end gives the reader its end of stream, so the tests reset that end
 * before they expect one. Broken streams are written as raw bytes, past the frame writers.
 */
#include "cli/frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/instance_socket.h"

namespace korvane::cli {
namespace {

// A stream socket keeps no borders between writes, so the reader has to find each frame by its
// header alone.
struct Pair {
  UniqueFd a, b;
  Pair() {
    int fds[2];
    // A fatal ASSERT returns from the function, which a constructor does not allow, so this is an
    // EXPECT.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = UniqueFd(fds[0]);
    b = UniqueFd(fds[1]);
  }
};

std::string hex(std::string_view bytes) {
  // Each byte gives two digits and a space, so expected texts end with a space too; the buffer's
  // fourth place is for the closing zero.
  std::string out;
  char buf[4];
  // Read as unsigned: a negative char would widen to int and print as FFFFFF80 instead of 80.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

TEST(CliFrame, HeaderIsTagAndBigEndianLength) {
  // 300 is 1 * 256 + 44, so the length ends in 01 2C; 4A is 'J', and 31 below is '1'.
  EXPECT_EQ(hex(frame_header(FrameKind::Json, 300)), "4A 00 00 01 2C ");
  EXPECT_EQ(hex(frame_header(FrameKind::Stdout, 0)), "31 00 00 00 00 ");

  Pair p;
  ASSERT_TRUE(write_cli_data_frame(p.a.get(), 1, "err"));
  ASSERT_TRUE(write_cli_data_frame(p.a.get(), 0, ""));
  ASSERT_TRUE(write_cli_json_frame(p.a.get(), "{}"));
  // What was written stays readable after the close; without it the fourth read below would block
  // instead of seeing the end.
  p.a.reset();
  FrameReader reader(p.b.get());
  auto first = reader.read_frame();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->kind, FrameKind::Stderr);
  EXPECT_EQ(std::string((*first)->payload.begin(), (*first)->payload.end()), "err");
  // An empty output frame is still a frame: the optional is set and only the payload is empty,
  // unlike at the end of the stream.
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

// Output frames larger than the reader's buffer, an empty one and a JSON frame between
// them: the sink gets every output byte in order, by stream, and the JSON frame comes whole.
TEST(CliFrame, ReaderPassesOutputThroughAndKeepsJsonWhole) {
  std::string big(200 * 1024, '\0');
  // The letters repeat every 26 bytes, which does not divide 64 KiB (65536 leaves 16), so a buffer
  // lost or read twice would break the pattern.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  Pair p;
  // On its own thread, since 200 KiB may not fit the socket's buffer and the write would then wait
  // for a reader.
  std::thread writer([&] {
    EXPECT_TRUE(write_cli_data_frame(p.a.get(), 0, big));
    EXPECT_TRUE(write_cli_data_frame(p.a.get(), 1, "warning"));
    EXPECT_TRUE(write_cli_data_frame(p.a.get(), 0, ""));
    EXPECT_TRUE(write_cli_json_frame(p.a.get(), R"({"exit":0})"));
    EXPECT_TRUE(write_cli_data_frame(p.a.get(), 0, "tail"));
    p.a.reset();
  });
  std::string out, err;
  int pieces = 0;
  const FrameDataSink sink = [&](FrameKind kind, std::string_view bytes) {
    // The empty output frame must come back as a frame without a call to the sink.
    EXPECT_FALSE(bytes.empty());
    ++pieces;
    (kind == FrameKind::Stderr ? err : out).append(bytes);
  };
  FrameReader reader(p.b.get());
  std::vector<FrameKind> kinds;
  std::string json;
  for (;;) {
    auto frame = reader.read_frame(sink);
    ASSERT_TRUE(frame) << frame.error().message;
    if (!*frame) break;
    kinds.push_back((*frame)->kind);
    if ((*frame)->kind == FrameKind::Json)
      json.assign((*frame)->payload.begin(), (*frame)->payload.end());
    else
      EXPECT_TRUE((*frame)->payload.empty());
  }
  writer.join();
  EXPECT_EQ(kinds, (std::vector<FrameKind>{FrameKind::Stdout, FrameKind::Stderr, FrameKind::Stdout, FrameKind::Json,
                                           FrameKind::Stdout}));
  EXPECT_EQ(json, R"({"exit":0})");
  EXPECT_EQ(err, "warning");
  // The 4 bytes are "tail", the output after the JSON frame.
  ASSERT_EQ(out.size(), big.size() + 4);
  EXPECT_TRUE(out == big + "tail");
  // Three output frames hold bytes, so one call for each would give exactly 3.
  EXPECT_GT(pieces, 3);  // the large frame came in several pieces, not gathered first
}

// A stream cut inside an output frame is an error after the bytes that did come.
TEST(CliFrame, PassedOutputCutShortIsAnError) {
  using namespace std::string_literals;
  Pair p;
  // The header announces 10 bytes and 3 follow. The suffix keeps the zero bytes, and the literal
  // is split because \x would take "abc" as further hex digits.
  const std::string bytes =
      "1\0\0\0\x0a"
      "abc"s;
  ASSERT_EQ(::write(p.a.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  p.a.reset();
  std::string out;
  const FrameDataSink sink = [&](FrameKind, std::string_view b) { out.append(b); };
  FrameReader reader(p.b.get());
  auto frame = reader.read_frame(sink);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().kind, FrameError::Kind::UnexpectedEof);
  EXPECT_EQ(out, "abc");
}

TEST(CliFrame, ReaderRefusesBrokenInput) {
  struct Case {
    std::string bytes;
    const char* error;  // nullptr: a clean end
  };
  using namespace std::string_literals;
  // Cut headers, a cut payload, wrong tags and a wrong length. The last header announces
  // 0x01000001 bytes, one over 16 MiB, and must be refused with no payload behind it.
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
  // Joined before the asserts, which return when they fail: destroying a thread still joinable
  // would end the process.
  writer.join();
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->payload.size(), kMaxFramePayload);
  auto end = reader.read_frame();  // nothing of the refused frame was written
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

}  // namespace
}  // namespace korvane::cli
