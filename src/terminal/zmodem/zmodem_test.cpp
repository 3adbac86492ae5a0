// The pieces of the ZMODEM driver that need no peer: naming, texts, detection, salvage,
// and two drivers carrying a file between them.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "i18n/lookup.h"
#include "terminal/testing/running_engine_fixture.h"
#include "terminal/zmodem/download_name.h"
#include "terminal/zmodem/driver.h"
#include "terminal/zmodem/frame_reader.h"
#include "terminal/zmodem/texts.h"
#include "terminal/zmodem/testing/peer_files.h"
#include "terminal/zmodem/sender.h"
#include "terminal/zmodem/wire.h"
#include "testsupport/temp_dir.h"

namespace korvane::terminal::zmodem {
namespace {

using namespace std::chrono_literals;

// Checks the parts of the ZMODEM driver without an outside program, from names and texts through
// the wire format up to whole transfers. Headers and subpackets are built with the append
// functions and read back by FrameReader, Sender or Driver, often cut into pieces of different
// sizes, because the result must not depend on how the terminal output was chunked. Time is passed
// in as an argument, so timeouts are tested without waiting. In the transfer tests, one driver's
// output is fed to another by hand or the frames of a sender are written out directly.
TEST(ZmodemNames, SenderNamesBecomePlainNamesInTheFolder) {
  struct Case {
    const char* given;
    const char* saved;
  } cases[] = {
      {"../../etc/passwd", "passwd"},
      {"C:\\temp\\a.txt", "a.txt"},
      {"a:b", "a_b"},
      {"   ", "file"},
      {".", "file"},
      {"..", "file"},
      {"x/..", "file"},
      {"li\nne", "line"},
      {"-rf", "_rf"},
      {" <a>|?*\" ", "_a_____"},
      {"\xff.txt", "\xEF\xBF\xBD.txt"},
  };
  // A backslash separates folders as a slash does, so "C:\temp\a.txt" loses its drive with its
  // path, while the colon of "a:b" becomes an underscore. A line break is dropped, not replaced.
  // What is left blank or as dots alone becomes "file", and a byte that is not valid UTF-8 becomes
  // U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.given), c.saved) << c.given;
}

// The number goes before the last dot, so "archive.tar.gz" keeps just ".gz" behind it. The leading
// dot of ".bashrc" does not start an extension. Number 0 gives the name unchanged.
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
  // 2048 << 50 is 2^61 bytes. PB is the largest unit used here, so the figure grows past 1024
  // instead of moving on to another unit.
  EXPECT_EQ(format_size(std::uint64_t(2048) << 50), "2048.00 PB");
  // An empty file counts as complete: 0 of 0 bytes is 100%, where a plain division would have no
  // result.
  EXPECT_EQ(progress_line({"a", 0, 0, 0}, 80), "\r\x1b[Ka  100%  0 B / 0 B  0 B/s");
  // 9 bytes of 3 still shows 100%. Column 7 is where the figure starts: one byte for \r, three for
  // the erase sequence, one for the name and two spaces.
  EXPECT_EQ(progress_line({"a", 9, 3, 0}, 80).find("100%"), 7u);
  // Figures of 29 columns: 40 leave room for a name of 10, 35 for four characters and "…".
  EXPECT_EQ(progress_line({"abcdefghij", 512, 1024, 0}, 40), "\r\x1b[Kabcdefghij  50%  512 B / 1.00 KB  0 B/s");
  // One column stays free: 4 + 1 + 29 = 34 of 35 here, and 10 + 29 = 39 of 40 above.
  EXPECT_EQ(progress_line({"abcdefghij", 512, 1024, 0}, 35), "\r\x1b[Kabcd\u2026  50%  512 B / 1.00 KB  0 B/s");
  // Wide characters are cut by width.
  EXPECT_EQ(progress_line({"日本語日本語", 512, 1024, 0}, 35), "\r\x1b[K日本\u2026  50%  512 B / 1.00 KB  0 B/s");
}

TEST(ZmodemWire, HeadersAndSubpacketsReadBackInAnyChunking) {
  // The stray "*" comes right before the header's own two, so the reader meets three pads in a row
  // and must still find the header.
  std::string bytes = "noise*";
  // 0x01020304 is 16909060 in decimal, the number expected below.
  append_hex_header(bytes, Header::at(Frame::RPos, 0x01020304));
  append_binary_header(bytes, Header::at(Frame::Data, 77), true, false);
  std::string data = "\x18\x11\x13\r\n\x00\x7f\xff@\r";
  append_subpacket(bytes, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), kCrcW, true,
                   false);
  for (std::size_t chunk : {std::size_t(1), std::size_t(3), bytes.size()}) {
    FrameReader r;
    std::vector<std::string> seen;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t n = std::min(chunk, bytes.size() - at), used = 0;
      auto item = r.read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n), used);
      ASSERT_TRUE(item) << item.error().text();
      // read() may stop after an item before the end of its input. Going on from `used` rather
      // than `n` keeps the bytes it has not taken.
      at += used;
      if (auto* h = std::get_if<FrameReader::HeaderRead>(&*item)) {
        seen.push_back("h" + std::to_string(int(h->header.type)) + ":" + std::to_string(h->header.position()));
        // Nothing in the bytes themselves says that data follows a header, so the reader is told
        // here, along with the kind of CRC the header came with.
        if (h->header.type == Frame::Data) r.expect_subpacket(h->crc32);
      } else if (std::holds_alternative<FrameReader::PacketRead>(*item)) {
        seen.push_back(std::string(r.packet().begin(), r.packet().end()));
      }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"h9:16909060", "h10:77", data})) << chunk;
  }
}

// Straight from the polynomials, one bit at a time: what the table-driven CRCs must equal.
std::uint32_t bitwise_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // Works from the lowest bit up, so the register shifts right and the polynomial is in its
    // bit-reversed form. There is no final inversion, to match crc32_update.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

std::uint16_t bitwise_crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t b : bytes) {
    // CRC-16 works from the highest bit down: each byte enters at the top of the register.
    crc = std::uint16_t(crc ^ (b << 8));
    // The cast drops the bit that the shift pushes out above bit 15; it has been tested already.
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
  }
  return crc;
}

TEST(ZmodemWire, CrcsEqualTheBitwiseOnesAtEveryLengthAndSeed) {
  // Published check values for "123456789" guard against both versions sharing a mistake. The
  // inversion happens here, as crc32_update leaves it to its caller.
  EXPECT_EQ(~crc32_update(std::span(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xFFFFFFFFu), 0xCBF43926u);
  EXPECT_EQ(crc16(std::span(reinterpret_cast<const std::uint8_t*>("123456789"), 9)), 0x31C3);
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(4099);
  for (auto& b : bytes) b = std::uint8_t(random());
  // Lengths lie around 8, 16 and 64, where code that works on blocks changes over to its
  // remainder. The offsets move the start to other alignments.
  for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4096, 4099}) {
    for (std::size_t offset : {0, 1, 3}) {
      // The full 4099 bytes fit at offset 0 alone; 4096 still fits at offset 3, since 3 + 4096 =
      // 4099.
      if (offset + length > bytes.size()) continue;
      auto part = std::span(bytes).subspan(offset, length);
      auto seed32 = std::uint32_t(random());
      auto seed16 = std::uint16_t(random());
      EXPECT_EQ(crc32_update(part, seed32), bitwise_crc32(part, seed32)) << length << "+" << offset;
      EXPECT_EQ(crc16(part, seed16), bitwise_crc16(part, seed16)) << length << "+" << offset;
    }
  }
}

// Every item the reader yields, fed in pieces of `chunk` bytes (0: first piece `split`, then the rest).
std::vector<std::string> read_all(const std::string& bytes, std::size_t chunk, std::size_t split = 0) {
  FrameReader r;
  std::vector<std::string> seen;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // With chunk 0 and split 5, the pieces end at byte 5 and then at the end. If the reader stops
    // at byte 2, the next piece holds the 3 bytes up to the split, so the cut stays in place.
    std::size_t piece = chunk ? chunk : (at < split ? split - at : bytes.size() - at);
    std::size_t n = std::min(piece, bytes.size() - at), used = 0;
    auto item = r.read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n), used);
    // Advances before looking at the result, so reading goes on behind an error instead of meeting
    // the same bytes again.
    at += used;
    if (!item) {
      seen.push_back("error:" + item.error().text());
      continue;
    }
    if (auto* h = std::get_if<FrameReader::HeaderRead>(&*item)) {
      seen.push_back("h" + std::to_string(int(h->header.type)) + ":" + std::to_string(h->header.position()));
      if (h->header.type == Frame::Data || h->header.type == Frame::File) r.expect_subpacket(h->crc32);
    } else if (auto* p = std::get_if<FrameReader::PacketRead>(&*item)) {
      // The end byte is put in front of the data, so a subpacket with the right data but the wrong
      // end does not compare equal.
      seen.push_back(std::string(1, char(p->end)) + std::string(r.packet().begin(), r.packet().end()));
    }
  }
  return seen;
}

// Feeding one byte at a time gives the reference, and larger pieces must yield the same items,
// errors included. A fast path for long runs of data therefore cannot differ from the slow one.
TEST(ZmodemWire, BulkReadingYieldsWhatByteAtATimeFeedingYields) {
  std::mt19937 random(11);
  auto data_of = [&](std::size_t n) {
    std::string d(n, '\0');
    for (auto& c : d) c = char(random());
    return d;
  };
  // Returns a view, not a copy: the string passed in has to outlive the span.
  auto as_bytes = [](const std::string& d) {
    return std::span(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
  };
  struct Case {
    const char* name;
    bool crc32;
    bool escape_control;
    std::size_t data_size;
    bool damage;  // flip one byte in the middle of the data
  } cases[] = {
      {"crc32", true, false, 300, false},
      {"crc16", false, false, 300, false},
      {"escape control", true, true, 300, false},
      {"damaged", true, false, 300, true},
      {"oversized", true, false, FrameReader::kMaxSubpacket + 5, false},
  };
  for (const auto& c : cases) {
    std::string bytes = "echo*";
    append_hex_header(bytes, Header::at(Frame::RPos, 9));
    append_binary_header(bytes, Header::at(Frame::Data, 0), c.crc32, c.escape_control);
    // The second block ends in bytes that matter to the escaping: ZDLE itself, and XON and XOFF
    // with and without the high bit.
    std::string first = data_of(c.data_size), second = data_of(40) + "\x18\x11\x13\x91\x93\x7f\xff";
    append_subpacket(bytes, as_bytes(first), kCrcG, c.crc32, c.escape_control);
    // Counted back from the end while the first subpacket is still the last thing in `bytes`, so
    // the spot lies inside its data.
    std::size_t middle = bytes.size() - first.size() / 2;
    // Raw flow control between data bytes is dropped.
    std::size_t noise = bytes.size() - 20;
    while (bytes[noise - 1] == '\x18') --noise;
    // The loop above has stepped back past any ZDLE, as a byte inserted right after one would be
    // read as its escaped partner. The insertion lies behind `middle`, so that index stays valid.
    bytes.insert(noise, "\x11\x93");
    append_subpacket(bytes, as_bytes(second), kCrcE, c.crc32, c.escape_control);
    append_hex_header(bytes, Header::at(Frame::Eof, 77));
    // Picks a value that differs from the present one, so the byte changes in any case.
    if (c.damage) bytes[middle] = char(bytes[middle] == 'x' ? 'y' : 'x');
    auto expected = read_all(bytes, 1);
    // Stops here if there are fewer than three items, because expected[2] is read below.
    ASSERT_GE(expected.size(), 3u) << c.name;
    // An undamaged case must give exactly these five items. For the damaged and oversized ones the
    // third item has to be an error, and what follows it need only be the same for each way of
    // cutting.
    if (!c.damage && c.data_size < FrameReader::kMaxSubpacket)
      EXPECT_EQ(expected, (std::vector<std::string>{"h9:9", "h10:0", "i" + first, "h" + second, "h11:77"})) << c.name;
    else
      EXPECT_EQ(expected[2].rfind("error:", 0), 0u) << c.name;
    EXPECT_EQ(read_all(bytes, bytes.size()), expected) << c.name;
    EXPECT_EQ(read_all(bytes, 7), expected) << c.name;
    // Tries each place where a piece can end, including between a ZDLE and its partner and inside
    // a CRC.
    for (std::size_t split = 1; split < bytes.size(); ++split)
      ASSERT_EQ(read_all(bytes, 0, split), expected) << c.name << " split at " << split;
  }
}

TEST(ZmodemWire, DamageIsReportedAsItsKind) {
  std::string bytes;
  append_hex_header(bytes, Header::at(Frame::RPos, 5));
  // Flipping the lowest bit turns the digit into another valid one, so the header still decodes
  // and the CRC alone reveals the damage.
  bytes[6] ^= 1;  // a hex digit of the type
  FrameReader r;
  std::size_t used = 0;
  auto item = r.read(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), used);
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error().text(), "unexpected CRC-16");
  EXPECT_TRUE(item.error().tolerated());
  EXPECT_EQ((Error{Error::MalformedEncoding, 0x5a}).text(), "malformed encoding type: 0x5a");
  // An unsupported feature would fail again after a retransmission, so it does not count as line
  // noise.
  EXPECT_FALSE((Error{Error::Unsupported}).tolerated());
}

std::string shown(const Output& out) {
  std::string s;
  // Collects the bytes meant for the screen and passes over the events among the items.
  for (auto& item : out.items)
    if (auto* b = std::get_if<std::string>(&item)) s += *b;
  return s;
}

TEST(ZmodemDetection, HeadersSplitAcrossChunksAndNearMisses) {
  auto now = Clock::now();
  {
    Driver d;
    // Two stars may be ordinary text, so they are shown at once and not held back. The header is
    // still recognized when the rest comes in the next chunk.
    auto a = d.feed("ls**", now);
    EXPECT_EQ(shown(a), "ls**");
    // "\x18" is a literal of its own because a hex escape takes in all hex digits behind it, and
    // "B00" would be such digits.
    auto b = d.feed(
        "\x18"
        "B00000000000000\r\x8a",
        now);
    EXPECT_EQ(b.choose, Direction::Download);
    EXPECT_FALSE(d.idle());
  }
  {
    Driver d;
    // The two type digits are enough to decide: 01 is ZRINIT, a receiver's opening, so the choice
    // is an upload before the header is complete. Its bytes from the ZDLE on are not shown.
    auto a = d.feed(
        "***\x18"
        "B01",
        now);
    EXPECT_EQ(a.choose, Direction::Upload);
    EXPECT_EQ(shown(a), "***");
  }
  {
    Driver d;
    // Two near misses: "Bx" has no hex digit where the type belongs, and 09 is ZRPOS, which does
    // not open a session. All bytes held back meanwhile must come out again, in order.
    auto a = d.feed(
        "**\x18"
        "Bx and **\x18"
        "B09",
        now);
    EXPECT_EQ(shown(a),
              "**\x18"
              "Bx and **\x18"
              "B09");
    EXPECT_TRUE(d.idle());
  }
  {
    Driver d;
    // With false as the last argument even a proper opening passes through as text and the driver
    // stays idle.
    auto a = d.feed(
        "**\x18"
        "B00",
        now, false);
    EXPECT_EQ(shown(a),
              "**\x18"
              "B00");
    EXPECT_TRUE(d.idle());
  }
}

TEST(ZmodemDetection, APreparedUploadIsUsedForTenSecondsOnly) {
  auto now = Clock::now();
  for (auto [age, starts] : {std::pair{9s, true}, std::pair{11s, false}}) {
    Driver d;
    // The clock is moved instead of waiting: the files are given 9 or 11 seconds before the header
    // arrives.
    d.control(control::PrepareUpload{{"/nonexistent/x"}}, now - age);
    auto out = d.feed(
        "**\x18"
        "B0100000023be50\r\x8a\x11",
        now);
    // A chooser means that the prepared files were not used. The path need not exist, as the
    // question here is just whether the driver asks.
    EXPECT_EQ(out.choose.has_value(), !starts) << age.count();
  }
}

// The parser thread sleeps until output comes: the files given ahead and rz's first header
// then reach the driver in the same step, and the files must count as given before it.
class ZmodemEngineTest : public terminal::testing::RunningEngineTest {};

TEST_F(ZmodemEngineTest, FilesGivenAheadStartTheUploadWhenRzAnswersInTheFirstChunk) {
  bool chooser = false;
  engine->on_ui_event = [&](const TerminalUiEvent& e) {
    chooser |= std::holds_alternative<engine_event::ZmodemChoose>(e);
  };
  ASSERT_TRUE(engine->start_zmodem_upload({"/nonexistent/x"}));
  // The header comes in the first output of the session, behind ordinary text in the same chunk.
  factory->feed(0).send(
      event::Output{"rz\r\nrz waiting to receive.**\x18"
                    "B0100000023be50\r\x8a\x11"});
  ASSERT_TRUE(terminal::testing::pump_until(*engine, [&] {
    // Waits for either outcome, so a wrong chooser fails at once instead of running into the time
    // limit.
    return chooser || terminal::testing::all_text(*engine).find("Uploading with ZMODEM") != std::string::npos;
  }));
  EXPECT_FALSE(chooser) << terminal::testing::all_text(*engine);
}

TEST(ZmodemDetection, CancelWhileChoosingSendsTheAbortAndIgnoresALaterPick) {
  i18n::set_current_locale_value(i18n::Locale::En);
  auto now = Clock::now();
  Driver d;
  d.feed(
      "**\x18"
      "B00000000000000\r\x8a\x11",
      now);
  // The other end is already waiting for an answer, so cancelling must send it the abort sequence
  // as well as end the session here.
  auto out = d.control(control::Cancel{}, now);
  EXPECT_EQ(out.send, std::string(kAbortSequence));
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::Cancelled>(std::get<Event>(out.items[0])));
  EXPECT_TRUE(d.idle());
  // The chooser can still be open when the session is cancelled. Its late answer must neither
  // start a download nor send anything.
  auto later = d.control(control::Chosen{control::Download{"/tmp"}}, now);
  EXPECT_TRUE(later.items.empty());
  EXPECT_TRUE(later.send.empty());
}

// The window is 4 subpackets. The sender may be two windows ahead, so it stops after 8 unanswered
// ones, and each acknowledgement moves that limit on.
TEST(ZmodemSender, AStreamingUploadRunsAtMostTwoWindowsAheadOfTheLastAcknowledgement) {
  Sender tx;
  tx.set_window(4);
  auto hear = [&](const Header& h) {
    std::string bytes;
    append_hex_header(bytes, h);
    ASSERT_TRUE(tx.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  };
  // Subpackets sent until the sender waits, and how many of them asked for an answer.
  auto send_until_it_waits = [&](int& asking) {
    const std::vector<std::uint8_t> zeros(Sender::kPacket, 0);
    int sent = 0;
    asking = 0;
    // data_wanted() gives nothing while the sender waits for an answer, which ends the loop.
    for (std::optional<Sender::Want> want; (want = tx.data_wanted()); ++sent) {
      EXPECT_TRUE(tx.supply(std::span(zeros.data(), want->most)));
      // ZDLE "j" is the end that asks for an answer. The outgoing bytes are taken after each
      // subpacket, so each one is looked at by itself, and zeros as data cannot contain the pair.
      asking += int(tx.take_outgoing().find("\x18j") != std::string::npos);
    }
    return sent;
  };
  hear(Header{Frame::RInit, {0, 0, 0, kCanFdx | kCanOvio | kCanFc32}});
  ASSERT_TRUE(tx.offer_file({"f.bin", 100 * Sender::kPacket, std::nullopt, 0100644}));
  // The file offer and, below, the data header are thrown away so that they are not searched
  // together with the subpackets.
  tx.take_outgoing();
  hear(Header::at(Frame::RPos, 0));
  tx.take_outgoing();
  int asking = 0;
  EXPECT_EQ(send_until_it_waits(asking), 8);
  // 8 subpackets sent with one request per window of 4 make two requests.
  EXPECT_EQ(asking, 2);
  hear(Header::at(Frame::Ack, 4 * Sender::kPacket));  // the first window arrived
  // The limit is now 4 + 8 = 12 subpackets and 8 are out, so 4 more may go.
  EXPECT_EQ(send_until_it_waits(asking), 4);
  // An answer older than the last one frees nothing; one beyond what was sent counts as
  // all of it.
  hear(Header::at(Frame::Ack, 2 * Sender::kPacket));
  EXPECT_EQ(send_until_it_waits(asking), 0);
  hear(Header::at(Frame::Ack, 1000 * Sender::kPacket));
  // 12 subpackets were out, so the answer counts as 12, not 1000. The limit becomes 12 + 8 = 20,
  // still well inside the file's 100.
  EXPECT_EQ(send_until_it_waits(asking), 8);
}

// Two drivers carry `file` into `folder`: sz's opening starts the downloader, whose
// answer starts the uploader. What the uploader sends reaches the downloader in pieces
// of `cut` bytes; once the uploader is done, `after` (the shell's next output) follows
// its last bytes at once, in the same piece when they fit. Gives what the downloader
// showed; `done` counts its finished files.
std::string carry(const std::filesystem::path& file, const std::filesystem::path& folder, std::size_t cut,
                  std::string after, int& done) {
  // One moment serves for the whole transfer, so no timeout can run out however long the test
  // takes.
  const auto now = Clock::now();
  Driver up, down;
  std::string shown, to_up;
  auto take = [&](Output o) {
    for (auto& item : o.items) {
      if (auto* b = std::get_if<std::string>(&item))
        shown += *b;
      else if (std::holds_alternative<ev::Done>(std::get<Event>(item)))
        ++done;
    }
    to_up += o.send;
  };
  // Given ahead, so the uploader starts on the downloader's first answer without asking.
  up.control(control::PrepareUpload{{file}}, now);
  std::string to_down =
      "**\x18"
      "B00000000000000\r\x8a\x11";
  bool up_ran = false;
  // The bound ends the test if the two sides keep answering each other without finishing; the
  // check after the loop then fails.
  for (int round = 0; round < 100000 && !to_down.empty(); ++round) {
    // The largest cut gives a single piece: `at` goes from 0 to the maximum, which ends the loop
    // without wrapping around.
    for (std::size_t at = 0; at < to_down.size(); at += cut) {
      Output o = down.feed(std::string_view(to_down).substr(at, cut), now);
      const bool choose = o.choose.has_value();
      take(std::move(o));
      // The choice is answered before the next piece is fed, so later bytes of the same round
      // already meet a driver with a folder.
      if (choose) take(down.control(control::Chosen{control::Download{folder}}, now));
    }
    to_down = up.feed(std::exchange(to_up, {}), now).send;
    // The uploader is idle before its first header as well as after its last, so being idle counts
    // as finished only once it has been seen running.
    up_ran = up_ran || !up.idle();
    // exchange leaves `after` empty, so the shell's output is added once even if more rounds
    // follow.
    if (up_ran && up.idle()) to_down += std::exchange(after, {});
  }
  EXPECT_TRUE(up_ran && up.idle() && down.idle() && to_up.empty());
  return shown;
}

TEST(ZmodemDriver, AFileCutAnyWayArrivesWholeAndWhatFollowsItShows) {
  testsupport::TempDir from("korvane-zm-up"), into("korvane-zm-down");
  const auto file = from.write("data.bin", testing::random_bytes(300000, 11));
  const std::string after = "\r\n$ next\r\n";
  for (std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(65536),
                          std::numeric_limits<std::size_t>::max()}) {
    int done = 0;
    // The opening's "**" shows, as it might be text; the closing "OO" never does.
    EXPECT_EQ(carry(file, into.path(), cut, after, done), "**" + after) << cut;
    EXPECT_EQ(done, 1) << cut;
    EXPECT_EQ(testing::file_digest(into.path() / "data.bin"), testing::file_digest(file)) << cut;
    // Otherwise the next cut would find the name taken and save its file under a numbered one.
    std::filesystem::remove(into.path() / "data.bin");
  }
}

// The other end's abort, five CAN in a row or more, is seen wherever the chunks cut it
// and only once; runs of four with anything between them are no abort.
TEST(ZmodemDriver, FiveCansInARowAbortAtAnyCutAndRunsOfFourDoNot) {
  testsupport::TempDir into("korvane-zm-down");
  struct Case {
    std::string bytes;
    bool aborts;
  };
  const Case cases[] = {
      {"noise" + std::string(kAbortSequence) + "$ ", true},
      {"\x18\x18\x18\x18\x18", true},
      {"\x18\x18\x18\x18"
       "A\x18\x18\x18\x18"
       "\x11\x18\x18\x18\x18",
       false},
  };
  // `pieces` of the bytes, one after another, into a download that is under way.
  const auto aborts = [&](const std::vector<std::string_view>& pieces) {
    const auto now = Clock::now();
    Driver down;
    if (!down.feed("**\x18"
                   "B00000000000000\r\x8a\x11",
                   now)
             .choose)
      return -1;
    down.control(control::Chosen{control::Download{into.path()}}, now);
    int cancelled = 0;
    for (std::string_view piece : pieces)
      for (auto& item : down.feed(piece, now).items)
        if (auto* e = std::get_if<Event>(&item))
          if (auto* f = std::get_if<ev::Failed>(e)) cancelled += f->failure.kind == Failure::PeerCancelled;
    // Adding up rather than setting a flag shows that ten CANs in a row are reported once, not
    // twice.
    return cancelled;
  };
  for (const Case& c : cases) {
    const std::string_view all(c.bytes);
    // Cuts at 0 and at the full length feed an empty piece, which must change nothing.
    for (std::size_t cut = 0; cut <= all.size(); ++cut)
      EXPECT_EQ(aborts({all.substr(0, cut), all.substr(cut)}), c.aborts ? 1 : 0) << c.bytes << " cut at " << cut;
    std::vector<std::string_view> bytewise;
    for (std::size_t i = 0; i < all.size(); ++i) bytewise.push_back(all.substr(i, 1));
    // One byte at a time, no chunk holds two CANs, so the run is counted entirely across calls.
    EXPECT_EQ(aborts(bytewise), c.aborts ? 1 : 0) << c.bytes << " byte by byte";
  }
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Listing the folder opens a descriptor itself, and that one is counted too. It is the same in
// each call, so two results can be compared.
std::size_t open_descriptors() {
  return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The frames a sender writes: a ZFILE with its file information, and a ZDATA whose one
// subpacket ends the frame.
std::string file_frames(std::string_view name, std::size_t size) {
  std::string out, info(name);
  // The file information is the name and the size in decimal, each ended by a zero byte:
  // "first.bin", 0, "10", 0. The zeros are added as characters, since a string literal would end
  // at them.
  info += '\0';
  info += std::to_string(size);
  info += '\0';
  append_binary_header(out, Header{Frame::File, {0, 0, 0, 0}}, true, false);
  append_subpacket(out, bytes_of(info), kCrcW, true, false);
  return out;
}
std::string data_frames(std::uint32_t at, std::string_view data) {
  std::string out;
  append_binary_header(out, Header::at(Frame::Data, at), true, false);
  // kCrcE ends the frame without asking for an answer, so further frames can follow directly.
  append_subpacket(out, bytes_of(data), kCrcE, true, false);
  return out;
}

// A sender that offers the next file before ending the one it was sending: the cut-off
// file is closed and its part removed, as after a broken transfer, and the next one
// arrives whole.
TEST(ZmodemDriver, AnOfferDuringAFileEndsThatFileAsBrokenOff) {
  testsupport::TempDir into("korvane-zm-down");
  const auto now = Clock::now();
  Driver down;
  ASSERT_TRUE(down.feed("**\x18"
                        "B00000000000000\r\x8a\x11",
                        now)
                  .choose);
  down.control(control::Chosen{control::Download{into.path()}}, now);
  // Taken once the download is under way but before a file is offered, so a file left open would
  // show as one more.
  const std::size_t descriptors = open_descriptors();

  // first.bin announces 10 bytes, but just 5 arrive before the next offer, and it gets no ZEOF.
  std::string frames = file_frames("first.bin", 10) + data_frames(0, "hello");
  frames += file_frames("second.bin", 3) + data_frames(0, "abc");
  // The position in ZEOF is the length of the file, here the 3 bytes of "abc".
  append_hex_header(frames, Header::at(Frame::Eof, 3));
  append_hex_header(frames, Header{Frame::Fin, {}});
  std::vector<std::string> done;
  for (auto& item : down.feed(frames, now).items)
    if (auto* e = std::get_if<Event>(&item))
      if (auto* d = std::get_if<ev::Done>(e)) done.push_back(d->name);

  EXPECT_EQ(done, std::vector<std::string>{"second.bin"});
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(into.path())) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"second.bin"}) << "no part of the cut-off file is left";
  EXPECT_EQ(testing::file_digest(into.path() / "second.bin"), base::sha256_hex("abc"));
  EXPECT_EQ(open_descriptors(), descriptors) << "the cut-off file was closed";
}

TEST(ZmodemSalvage, OnlyTheReadableTailAfterTheLastSubpacketShows) {
  // "ABCD" stands where the CRC of the subpacket belongs, so it is not shown, although it is
  // readable. The cancel bytes and backspaces behind it are dropped as well.
  EXPECT_EQ(salvage_text("garbage\x18hABCD\x18\x18\x08\x08$ prompt"), "$ prompt");
  EXPECT_EQ(salvage_text("\x18h\x18"
                         "AB"),
            "");
  // No subpacket here: the text starts after the last unreadable byte.
  EXPECT_EQ(salvage_text("\x01\x02\xffplain"), "plain");
  // A carriage return and a line feed count as readable, so ordinary output comes through
  // unchanged.
  EXPECT_EQ(salvage_text("all text\r\n"), "all text\r\n");
}

}  // namespace
}  // namespace korvane::terminal::zmodem
