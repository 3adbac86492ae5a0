#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "vt/raw_parser.h"
#include "vt/testing/raw_parser_bytes.h"
#include "vt/testing/test_terminal.h"
#include "vt/utf8_blocks.h"

namespace korvane::vt {
namespace {

struct Seen {
  std::vector<std::string> csi;  // "<intermediates><groups with : and ;><final>" or "ignored"
  std::vector<std::string> osc;
};

std::string describe(const Params& p, std::span<const uint8_t> inter, bool ignore, uint8_t final) {
  if (ignore) return "ignored";
  std::string s(inter.begin(), inter.end());
  for (size_t g = 0; g < p.size(); ++g) {
    if (g) s += ';';
    auto vals = p.group(g);
    for (size_t k = 0; k < vals.size(); ++k) {
      if (k) s += ':';
      s += std::to_string(vals[k]);
    }
  }
  s += char(final);
  return s;
}

RawParser recorder(Seen& seen, bool stop_on_csi = false) {
  return RawParser(
      [&seen, stop_on_csi](const Params& p, std::span<const uint8_t> i, bool ignore, uint8_t f) {
        seen.csi.push_back(describe(p, i, ignore, f));
        return stop_on_csi;
      },
      [&seen](std::string_view data, bool bell) { seen.osc.push_back(std::string(data) + (bell ? "<BEL>" : "<ST>")); });
}

// What a parser records of `in` fed whole, a byte at a time, or in two feeds cut at `cut`.
Seen fed_whole(std::string_view in) {
  Seen seen;
  RawParser p = recorder(seen);
  testing::advance(p, in);
  return seen;
}
Seen fed_bytewise(std::string_view in) {
  Seen seen;
  RawParser p = recorder(seen);
  for (char ch : in) testing::advance(p, std::string_view(&ch, 1));
  return seen;
}
Seen fed_cut(std::string_view in, size_t cut) {
  Seen seen;
  RawParser p = recorder(seen);
  testing::advance(p, in.substr(0, cut));
  testing::advance(p, in.substr(cut));
  return seen;
}

TEST(RawParser, ControlSequencesWithSubParameters) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"\x1b[m", "m"},
      {"\x1b[1;31m", "1;31m"},
      {"\x1b[4:3m", "4:3m"},
      {"\x1b[38:2::10:20:30m", "38:2:0:10:20:30m"},
      {"\x1b[;5H", "0;5H"},
      {"\x1b[?1000;1006l", "?1000;1006l"},
      {"\x1b[>4;2m", ">4;2m"},
      {"\x1b[ q", " q"},
      {"\x1b[99999999A", "65535A"},
      {"\x1b[1;2?3h", "ignored"},
      {"\x1b[?$p", "?$p"},
      {"\x1b[1\x1b[2J", "2J"},  // ESC starts afresh
  };
  for (const auto& c : cases) {
    Seen seen;
    RawParser p = recorder(seen);
    testing::advance(p, c.in);
    ASSERT_EQ(seen.csi.size(), c.in == "\x1b[1;2?3h" ? 0u : 1u) << c.in;
    if (!seen.csi.empty()) {
      EXPECT_EQ(seen.csi[0], c.want) << c.in;
    }
  }
}

TEST(RawParser, ThirtyTwoGroupsAtMostThenIgnored) {
  std::string ok = "\x1b[";
  for (int i = 0; i < 32; ++i) ok += (i ? ";" : "") + std::to_string(i + 1);
  std::string over = ok + ";33";
  Seen seen;
  RawParser p = recorder(seen);
  testing::advance(p, ok + "m");
  testing::advance(p, over + "m");
  ASSERT_EQ(seen.csi.size(), 2u);
  EXPECT_NE(seen.csi[0], "ignored");
  EXPECT_EQ(seen.csi[1], "ignored");
}

TEST(RawParser, ResumesAtEveryByteAndStopsWhenAsked) {
  const std::string in = "ab\x1b[?1002lcd\x1b]0;title\x07\x1b]8;;http://x\x1b\\\x1b[5;6H";
  const Seen whole = fed_whole(in);
  const Seen split = fed_bytewise(in);
  EXPECT_EQ(whole.csi, split.csi);
  EXPECT_EQ(whole.osc, split.osc);
  EXPECT_EQ(whole.osc, (std::vector<std::string>{"0;title<BEL>", "8;;http://x<ST>"}));

  Seen stopped;
  RawParser c = recorder(stopped, true);
  size_t n = testing::advance(c, in);
  EXPECT_EQ(n, std::string("ab\x1b[?1002l").size());
}

// A control sequence that lies whole in the chunk is read in one pass; whatever it holds, it must
// give what byte-by-byte input gives, and so must every cut of it into two chunks. Text follows
// each, so that the whole sequence is in view.
TEST(RawParser, WholeSequencesReadAsByteByByte) {
  std::string zeros = "0";  // 32 empty groups, the most a sequence may have
  for (int i = 0; i < 31; ++i) zeros += ";0";
  struct Case {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"\x1b[m", {"m"}},
      {"\x1b[5;192H\x1b[38;2;255;0;17m", {"5;192H", "38;2;255;0;17m"}},
      {"\x1b[;m\x1b[1;m\x1b[;;5H", {"0;0m", "1;0m", "0;0;5H"}},
      {"\x1b[38;2;255;255;255m\x1b[1;22;333;4444;1;22;333;4444;123m",
       {"38;2;255;255;255m", "1;22;333;4444;1;22;333;4444;123m"}},
      {"\x1b[0001;0020H\x1b[9999;10000H", {"1;20H", "9999;10000H"}},
      {"\x1b[65535;65536;0000099999A\x1b[70000B", {"65535;65535;65535A", "65535B"}},
      {"\x1b[" + std::string(31, ';') + "m", {zeros + "m"}},
      {"\x1b[" + std::string(32, ';') + "m", {"ignored"}},
      {"\x1b[1:2m\x1b[38:5:3m", {"1:2m", "38:5:3m"}},
      {"\x1b[?25h\x1b[<1;2M\x1b[>4;2m", {"?25h", "<1;2M", ">4;2m"}},
      {"\x1b[1;2?3h\x1b[4 q\x1b[1$p", {" 4q", "$1p"}},
      {"\x1b[1\r2H\x1b[3\x7f;4H\x1b[5;6\x80H", {"12H", "3;4H", "5;6H"}},
      {"\x1b[1\x18\x1b[2\x1a\x1b[3\x1b[4J", {"4J"}},
      {"\x1b[12;34\x1b[5m\x1b[3~", {"5m", "3~"}},
      {"\x1b[" + std::string(40, '1') + "X", {"65535X"}},
  };
  const std::string text = "text after the sequence, long enough to see it whole";
  for (const auto& c : cases) {
    const std::string in = c.in + text;
    const Seen bytes = fed_bytewise(in);
    EXPECT_EQ(bytes.csi, c.want) << c.in;
    for (size_t cut = 0; cut <= in.size(); ++cut) {
      ASSERT_EQ(fed_cut(in, cut).csi, bytes.csi) << c.in << " cut at " << cut;
    }
  }
  // A handler's request to stop is heard after a sequence read in one pass, too.
  Seen stopped;
  RawParser p = recorder(stopped, true);
  EXPECT_EQ(testing::advance(p, "ab\x1b[5;6H" + text), 8u);
  EXPECT_EQ(stopped.csi, (std::vector<std::string>{"5;6H"}));
}

// Random control sequences, mostly of digits and ';' with now and then a byte that makes them
// unusual, read as byte-by-byte input reads them.
TEST(RawParser, RandomSequencesReadAsByteByByte) {
  const std::string odd = ":?< $\r\x1b\x18\x7f\x80xH";
  std::mt19937 rng(13);
  for (int text = 0; text < 2000; ++text) {
    std::string in;
    for (int k = 0, n = 1 + int(rng() % 6); k < n; ++k) {
      in += "\x1b[";
      for (int i = 0, len = int(rng() % 36); i < len; ++i) {
        const uint32_t r = rng() % 100;
        in += r < 60 ? char('0' + rng() % 10) : r < 85 ? ';' : odd[rng() % odd.size()];
      }
      in += "Hm~@A"[rng() % 5] + std::string(rng() % 20, 'x');
    }
    const Seen whole = fed_whole(in);
    const Seen bytes = fed_bytewise(in);
    ASSERT_EQ(whole.csi, bytes.csi) << "text " << text;
  }
}

// The same through the terminal: controls inside a sequence act where they stand.
TEST(Parser, WholeSequencesActAsByteByByte) {
  const std::string in =
      "abc\x1b[2;3Hx\x1b[1\r;5Hy\x1b[3;1\x08Hz\x1b[38;2;1;2;3mc\x1b[1\x1b"
      "7\x1b[4;4Hd\x1b"
      "8e\x1b[?7l\x1b[1;60Hfgh"
      "\x1b[4;1H" +
      std::string(30, '-');
  testing::Vt bytes(60, 5);
  for (char b : in) bytes.feed(std::string_view(&b, 1));
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    testing::Vt split(60, 5);
    split.feed(in.substr(0, cut)).feed(in.substr(cut));
    ASSERT_EQ(split.screen(), bytes.screen()) << cut;
    ASSERT_EQ(split.term.cursor().point, bytes.term.cursor().point) << cut;
    ASSERT_EQ(split.term.cell({0, 0}).fg, bytes.term.cell({0, 0}).fg) << cut;
    ASSERT_EQ(split.term.cell({2, 1}).fg, bytes.term.cell({2, 1}).fg) << cut;
  }
  EXPECT_EQ(bytes.term.cell({2, 1}).fg, Color::rgb(1, 2, 3));
}

TEST(Parser, Utf8SplitAcrossChunksAndInvalidBytes) {
  // Every split point of a text with 2-, 3- and 4-byte characters gives the same screen.
  const std::string text = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z";
  testing::Vt whole(20, 2);
  whole.feed(text);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    testing::Vt split(20, 2);
    split.feed(text.substr(0, cut)).feed(text.substr(cut));
    EXPECT_EQ(split.screen(), whole.screen()) << cut;
  }
  EXPECT_EQ(whole.row(0), "a\u00e9\u4e2d\U0001F600z");

  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"\xff", "\uFFFD"},
      {"\xc3(", "\uFFFD("},
      {"\xe4\xb8\r", "\uFFFD"},      // a control ends a cut-off character
      {"\xed\xa0\x80", "\uFFFD"},    // surrogate
      {"\xc0\xaf", "\uFFFD\uFFFD"},  // overlong lead is invalid, then a stray continuation
      {"\x80x", "\uFFFDx"},
      {"a\xc2\x9b"
       "b\xc2\x85"
       "c\xc2\x80\xc2\x9f",
       "abc"},  // C1 controls take no cell
  };
  for (const auto& c : cases) {
    testing::Vt vt(20, 2);
    vt.feed(c.in);
    EXPECT_EQ(vt.row(0), c.want) << c.in;
  }
}

// Long runs of characters are decoded many bytes at a time: a flaw anywhere in one, at every place
// in the run, gives what byte-by-byte input gives.
TEST(Parser, Utf8FlawsInLongRunsDecodeAsByteByByte) {
  std::string mixed;
  for (int i = 0; i < 4; ++i) mixed += "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xc4\x80\xe3\x81\x82";
  std::string narrow;  // the most characters a window can hold
  for (int i = 0; i < 28; ++i) narrow += "\xc3\xa9";
  const char* flaws[] = {
      "\xff",              // leads nothing
      "\x80",              // stray continuation
      "\xc0\xaf",          // overlong lead
      "\xe0\x80\x80",      // overlong three-byte form
      "\xf0\x80\x80\x80",  // overlong four-byte form
      "\xed\xa0\x80",      // surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xf5\x80\x80\x80",
      "\xc2\x85",      // C1 control
      "\xe4\xb8",      // cut off by what follows
      "\xc3\xa9\xa9",  // one continuation too many
      "\xc1\xbf",      // overlong two-byte form
      "\xc2\x9f",      // the last C1 control
      "x",
      "",
      // Well-formed at the edges of what a lead refuses: decoded like any other character.
      "\xc2\xa0",
      "\xe0\xa0\x80",
      "\xed\x9f\xbf",
      "\xee\x80\x80",
      "\xf0\x90\x80\x80",
      "\xf4\x8f\xbf\xbf",
  };
  for (const std::string& base : {mixed, narrow}) {
    for (size_t k = 0; k < std::size(flaws); ++k) {
      for (size_t at = 0; at <= base.size(); ++at) {
        const std::string in = base.substr(0, at) + flaws[k] + base.substr(at) + base;
        testing::Vt whole(200, 2);
        whole.feed(in);
        testing::Vt bytes(200, 2);
        for (char b : in) bytes.feed(std::string_view(&b, 1));
        ASSERT_EQ(whole.screen(), bytes.screen()) << "flaw " << k << " at " << at;
      }
    }
  }
}

// Each block decoder this processor has, not only the one chosen, takes only characters it
// decodes whole and well-formed, as the byte-wise decoder would give them, and takes long clean
// runs.
TEST(Parser, Utf8BlockDecodersTakeOnlyWhatTheyDecodeWhole) {
  std::string clean;
  for (int i = 0; i < 8; ++i) clean += "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xc4\x80\xe3\x81\x82";
  const char* flaws[] = {
      "\xff",     "\x80",     "\xc0\xaf", "\xe0\x80\x80", "\xf0\x80\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
      "\xc2\x85", "\xe4\xb8", "x",        "\xc2\xa0",     "\xf4\x8f\xbf\xbf"};
  for (Utf8BlockDecoder decode : utf8_block_decoders()) {
    for (const char* flaw : flaws) {
      for (size_t at = 0; at <= 40; ++at) {
        const std::string in = clean.substr(0, at) + flaw + clean.substr(at);
        // From every character start, as the parser may call it.
        for (size_t from = 0; from < in.size(); ++from) {
          if ((uint8_t(in[from]) & 0xc0) == 0x80 || uint8_t(in[from]) < 0x80) continue;
          const auto* p = reinterpret_cast<const uint8_t*>(in.data());
          char32_t out[128];
          const Utf8Blocks got = decode(p + from, p + in.size(), out, std::size(out));
          std::u32string want;
          std::string_view taken(in.data() + from, size_t(got.next - (p + from)));
          for (size_t pos = 0; pos < taken.size();) {
            const std::optional<char32_t> c = base::decode_utf8(taken, pos);
            ASSERT_TRUE(c && *c >= 0xa0) << "took what is not plain, from " << from << " of " << in.size();
            want += *c;
          }
          ASSERT_EQ(std::u32string(out, got.chars), want) << "from " << from << " of " << in.size();
        }
      }
    }
    const auto* p = reinterpret_cast<const uint8_t*>(clean.data());
    char32_t out[128];
    EXPECT_GE(decode(p, p + clean.size(), out, std::size(out)).next - p, 64) << "a clean run";
  }
}

// Random text of characters of every length, ASCII, C1 controls and flaws, many of each in one
// window of the block decoder, decodes as byte-by-byte input does.
TEST(Parser, Utf8RandomMixesDecodeAsByteByByte) {
  const char* tokens[] = {"\xc3\xa9",
                          "\xc2\xa0",
                          "\xdf\xbf",
                          "\xe4\xb8\xad",
                          "\xe0\xa0\x80",
                          "\xed\x9f\xbf",
                          "\xef\xbf\xbd",
                          "\xe3\x82\x99",
                          "\xf0\x9f\x98\x80",
                          "\xf0\x90\x80\x80",
                          "\xf4\x8f\xbf\xbf",
                          "a",
                          " ",
                          "\xc2\x85",
                          "\x80",
                          "\xbf",
                          "\xc0\xaf",
                          "\xe0\x9f\xbf",
                          "\xed\xa0\x80",
                          "\xf0\x8f\xbf\xbf",
                          "\xf4\x90\x80\x80",
                          "\xf8",
                          "\xff",
                          "\xe4\xb8",
                          "\xf0\x9f\x98"};
  std::mt19937 rng(11);
  for (int text = 0; text < 100; ++text) {
    std::string in;
    // Mostly well-formed characters, so that long runs reach the block decoder between flaws.
    const size_t count = 50 + rng() % 250;
    for (size_t i = 0; i < count; ++i) in += tokens[rng() % 16 == 0 ? rng() % std::size(tokens) : rng() % 11];
    testing::Vt whole(200, 6);
    whole.feed(in);
    testing::Vt bytes(200, 6);
    for (char b : in) bytes.feed(std::string_view(&b, 1));
    ASSERT_EQ(whole.screen(), bytes.screen()) << "text " << text;
  }
}

// Runs of printable text are scanned many bytes at a time: a byte that ends one, at any place in a
// long run, is seen as byte-by-byte input sees it.
TEST(Parser, PrintableRunEndsWhereverTheStopperIs) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
  for (const std::string stopper : {"\x7f", "\r", "\xc3\xa9", "\x1b[1m", "\x80"}) {
    for (size_t at = 0; at <= text.size(); ++at) {
      const std::string in = text.substr(0, at) + stopper + text.substr(at);
      testing::Vt whole(60, 2);
      whole.feed(in);
      testing::Vt bytes(60, 2);
      for (char b : in) bytes.feed(std::string_view(&b, 1));
      EXPECT_EQ(whole.screen(), bytes.screen()) << at;
      EXPECT_EQ(whole.term.cursor().point, bytes.term.cursor().point) << at;
    }
  }
}

TEST(RawParser, CancelledStringIsNotDispatched) {
  Seen seen;
  RawParser p = recorder(seen);
  testing::advance(p, "\x1b]2;gone\x18\x1b]2;kept\x1b\\");
  EXPECT_EQ(seen.osc, (std::vector<std::string>{"2;kept<ST>"}));
}

TEST(Parser, OscLongerThanTheCapIsDroppedAndParsingGoesOn) {
  testing::Vt vt(20, 2);
  std::string big = "\x1b]2;" + std::string(Parser::kMaxOscBytes + 10, 'x') + "\x07";
  vt.feed(big).feed("after");
  EXPECT_TRUE(vt.listener.of<event::Title>().empty());
  EXPECT_EQ(vt.row(0), "after");
  // A DCS of any length leaves nothing behind either.
  vt.feed("\r\x1bP1$q" + std::string(3 << 20, 'y') + "\x1b\\ok");
  EXPECT_EQ(vt.row(0), "okter");
}

}  // namespace
}  // namespace korvane::vt
