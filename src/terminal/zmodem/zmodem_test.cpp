// The pieces of the ZMODEM driver that need no peer: naming, texts, detection, salvage.
#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "terminal/zmodem/download_name.h"
#include "terminal/zmodem/driver.h"
#include "terminal/zmodem/frame_reader.h"
#include "terminal/zmodem/texts.h"
#include "terminal/zmodem/wire.h"

namespace korvane::terminal::zmodem {
namespace {

using namespace std::chrono_literals;

TEST(ZmodemNames, SenderNamesBecomePlainNamesInTheFolder) {
  struct Case {
    const char* given;
    const char* saved;
  } cases[] = {
      {"../../etc/passwd", "passwd"}, {"C:\\temp\\a.txt", "a.txt"}, {"a:b", "a_b"},   {"   ", "file"},
      {".", "file"},                  {"..", "file"},               {"x/..", "file"}, {"li\nne", "line"},
      {"-rf", "_rf"},                 {" <a>|?*\" ", "_a_____"},    {"\xff.txt", "\xEF\xBF\xBD.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.given), c.saved) << c.given;
}

TEST(ZmodemNames, CandidatesNumberTheStem) {
  EXPECT_EQ(download_candidate("report.txt", 1), "report (1).txt");
  EXPECT_EQ(download_candidate(".bashrc", 1), ".bashrc (1)");
  EXPECT_EQ(download_candidate("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(download_candidate("report.txt", 0), "report.txt");
}

TEST(ZmodemTexts, SizesAndProgressLines) {
  EXPECT_EQ(format_size(1023), "1023 B");
  EXPECT_EQ(format_size(1024), "1.00 KB");
  EXPECT_EQ(format_size(1048576), "1.00 MB");
  EXPECT_EQ(format_size(std::uint64_t(2048) << 50), "2048.00 PB");
  EXPECT_EQ(progress_line({"a", 0, 0, 0}, 80), "\r\x1b[Ka  100%  0 B / 0 B  0 B/s");
  EXPECT_EQ(progress_line({"a", 9, 3, 0}, 80).find("100%"), 7u);
  // Figures of 29 columns: 40 leave room for a name of 10, 35 for four characters and "…".
  EXPECT_EQ(progress_line({"abcdefghij", 512, 1024, 0}, 40), "\r\x1b[Kabcdefghij  50%  512 B / 1.00 KB  0 B/s");
  EXPECT_EQ(progress_line({"abcdefghij", 512, 1024, 0}, 35), "\r\x1b[Kabcd\u2026  50%  512 B / 1.00 KB  0 B/s");
  // Wide characters are cut by width.
  EXPECT_EQ(progress_line({"日本語日本語", 512, 1024, 0}, 35), "\r\x1b[K日本\u2026  50%  512 B / 1.00 KB  0 B/s");
}

TEST(ZmodemWire, HeadersAndSubpacketsReadBackInAnyChunking) {
  std::string bytes = "noise*";
  append_hex_header(bytes, Header::at(Frame::RPos, 0x01020304));
  append_binary_header(bytes, Header::at(Frame::Data, 77), true, false);
  std::string data = "\x18\x11\x13\r\n\x00\x7f\xff@\r";
  append_subpacket(bytes, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), kCrcW, true, false);
  for (std::size_t chunk : {std::size_t(1), std::size_t(3), bytes.size()}) {
    FrameReader r;
    std::vector<std::string> seen;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t n = std::min(chunk, bytes.size() - at), used = 0;
      auto item = r.read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n), used);
      ASSERT_TRUE(item) << item.error().text();
      at += used;
      if (auto* h = std::get_if<FrameReader::HeaderRead>(&*item)) {
        seen.push_back("h" + std::to_string(int(h->header.type)) + ":" + std::to_string(h->header.position()));
        if (h->header.type == Frame::Data) r.expect_subpacket(h->crc32);
      } else if (std::holds_alternative<FrameReader::PacketRead>(*item)) {
        seen.push_back(std::string(r.packet().begin(), r.packet().end()));
      }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"h9:16909060", "h10:77", data})) << chunk;
  }
}

TEST(ZmodemWire, DamageIsReportedAsItsKind) {
  std::string bytes;
  append_hex_header(bytes, Header::at(Frame::RPos, 5));
  bytes[6] ^= 1;  // a hex digit of the type
  FrameReader r;
  std::size_t used = 0;
  auto item = r.read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), used);
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().text(), "unexpected CRC-16");
  EXPECT_TRUE(item.error().tolerated());
  EXPECT_EQ((Error{Error::MalformedEncoding, 0x5a}).text(), "malformed encoding type: 0x5a");
  EXPECT_FALSE((Error{Error::Unsupported}).tolerated());
}

std::string shown(const Output& out) {
  std::string s;
  for (auto& item : out.items)
    if (auto* b = std::get_if<std::string>(&item)) s += *b;
  return s;
}

TEST(ZmodemDetection, HeadersSplitAcrossChunksAndNearMisses) {
  auto now = Clock::now();
  {
    Driver d;
    auto a = d.feed("ls**", now);
    EXPECT_EQ(shown(a), "ls**");
    auto b = d.feed("\x18" "B00000000000000\r\x8a", now);
    EXPECT_EQ(b.choose, Direction::Download);
    EXPECT_FALSE(d.idle());
  }
  {
    Driver d;
    auto a = d.feed("***\x18" "B01", now);
    EXPECT_EQ(a.choose, Direction::Upload);
    EXPECT_EQ(shown(a), "***");
  }
  {
    Driver d;
    auto a = d.feed("**\x18" "Bx and **\x18" "B09", now);
    EXPECT_EQ(shown(a), "**\x18" "Bx and **\x18" "B09");
    EXPECT_TRUE(d.idle());
  }
  {
    Driver d;
    auto a = d.feed("**\x18" "B00", now, false);
    EXPECT_EQ(shown(a), "**\x18" "B00");
    EXPECT_TRUE(d.idle());
  }
}

TEST(ZmodemDetection, APreparedUploadIsUsedForTenSecondsOnly) {
  auto now = Clock::now();
  for (auto [age, starts] : {std::pair{9s, true}, std::pair{11s, false}}) {
    Driver d;
    d.control(control::PrepareUpload{{"/nonexistent/x"}}, now - age);
    auto out = d.feed("**\x18" "B0100000023be50\r\x8a\x11", now);
    EXPECT_EQ(out.choose.has_value(), !starts) << age.count();
  }
}

TEST(ZmodemDetection, CancelWhileChoosingSendsTheAbortAndIgnoresALaterPick) {
  i18n::set_current_locale_value(i18n::Locale::En);
  auto now = Clock::now();
  Driver d;
  d.feed("**\x18" "B00000000000000\r\x8a\x11", now);
  auto out = d.control(control::Cancel{}, now);
  EXPECT_EQ(out.send, std::string(kAbortSequence));
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::Cancelled>(std::get<Event>(out.items[0])));
  EXPECT_TRUE(d.idle());
  auto later = d.control(control::Chosen{control::Download{"/tmp"}}, now);
  EXPECT_TRUE(later.items.empty());
  EXPECT_TRUE(later.send.empty());
}

TEST(ZmodemSalvage, OnlyTheReadableTailAfterTheLastSubpacketShows) {
  EXPECT_EQ(salvage_text("garbage\x18hABCD\x18\x18\x08\x08$ prompt"), "$ prompt");
  EXPECT_EQ(salvage_text("\x18h\x18" "AB"), "");
  EXPECT_EQ(salvage_text("\x01\x02\xffplain"), "plain");
  EXPECT_EQ(salvage_text("all text\r\n"), "all text\r\n");
}

}  // namespace
}  // namespace korvane::terminal::zmodem
