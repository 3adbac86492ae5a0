// libFuzzer target for the instance socket's frame reader: any bytes as the stream a peer
// sends. The frames read, written out again, must be exactly the bytes they came from.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/frame.h"

namespace {

#define check(cond)                                                               \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::cli;
  const int fd = ::memfd_create("korvane-frame-fuzz", MFD_CLOEXEC);
  check(fd >= 0);
  check(::write(fd, data, size) == static_cast<ssize_t>(size));
  check(::lseek(fd, 0, SEEK_SET) == 0);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string again;
  FrameReader reader(fd);
  for (;;) {
    auto frame = reader.read_frame();
    if (!frame) {
      check(!frame.error().message.empty());
      break;
    }
    if (!*frame) {
      check(again.size() == size);
      break;
    }
    check((*frame)->payload.size() <= kMaxFramePayload);
    again += frame_header((*frame)->kind, static_cast<std::uint32_t>((*frame)->payload.size()));
    again.append((*frame)->payload.begin(), (*frame)->payload.end());
    check(input.starts_with(again));
  }
  ::close(fd);
  return 0;
}
