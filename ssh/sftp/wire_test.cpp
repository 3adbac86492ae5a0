// A WRITE whose data was read into its packet must be the very packet that
// PacketWriter builds, for handles that fit the room in front and one that does not.

#include <gtest/gtest.h>

#include <numeric>

#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {
namespace {

TEST(SftpWire, AWriteChunkFramesAsPacketWriterDoes) {
  struct Case {
    std::size_t handle, data, truncated_to;
    std::uint64_t offset;
  };
  for (const Case c : {Case{4, 32768, 32768, 0}, Case{0, 1, 1, 1}, Case{256, 100, 100, 0x1'0000'0001ull},
                       Case{257, 100, 100, 7}, Case{600, 5, 5, 0}, Case{4, 32768, 1000, 0xffff'ffff'ffff'0000ull}}) {
    SCOPED_TRACE(::testing::Message() << "handle " << c.handle << ", data " << c.data << " to " << c.truncated_to);
    const std::string handle(c.handle, 'h');
    WriteChunk chunk(c.data);
    ASSERT_EQ(chunk.size(), c.data);
    std::iota(chunk.data().begin(), chunk.data().end(), std::uint8_t{3});
    chunk.truncate(c.truncated_to);
    ASSERT_EQ(chunk.size(), c.truncated_to);
    const std::vector<std::uint8_t> data(chunk.data().begin(), chunk.data().end());

    FramedPacket framed = std::move(chunk).into_write(handle, c.offset);
    framed.set_id(0x01020304);
    auto expected = PacketWriter::request(fxp::kWrite).string(handle).u64(c.offset).bytes(data);
    expected.set_id(0x01020304);
    const std::vector<std::uint8_t> want = expected.finish();
    const auto got = framed.bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), want);
  }
}

}  // namespace
}  // namespace korvane::ssh::sftp
