/*
 * Checks the telnet codec and the local line editor byte for byte, without a socket. The tables
 * build a new TelnetProtocol or LineEditor for each row, so rows cannot influence each other. The
 * other tests mostly keep one object across several calls, because what they check is the state
 * carried from one call to the next: a half-read command, an option already agreed, a CR still
 * waiting for its LF, a pending line.
 */
#include "telnet/protocol.h"

#include <gtest/gtest.h>

namespace korvane::telnet {
namespace {

// Appends byte by byte, so a 0 in the middle stays in the string, where a string literal converted
// to std::string would end at it.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
// What the client asks for itself, once, after the server's first negotiation.
const std::string kOffer = bytes({IAC, WILL, 31, IAC, WILL, 24, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 1});

// The offer leaves out what the reply has already asked: after WILL 1 the answer DO 1 stands in
// for the offer's last request, and after DO 24 the WILL 24 comes first and is not repeated. A
// refusal settles none of the five, so the full offer follows it. WONT for an option that is off
// gets no answer, yet still counts as the first negotiation.
TEST(TelnetDecode, NegotiationRepliesAndTheClientsOwnRequests) {
  struct Case {
    const char* name;
    std::string in;
    std::string replies;
  };
  const Case cases[] = {
      {"will echo", bytes({IAC, WILL, 1}),
       bytes({IAC, DO, 1}) + bytes({IAC, WILL, 31, IAC, WILL, 24, IAC, DO, 3, IAC, WILL, 3})},
      {"do ttype", bytes({IAC, DO, 24}), bytes({IAC, WILL, 24, IAC, WILL, 31, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 1})},
      {"will status refused", bytes({IAC, WILL, 5}), bytes({IAC, DONT, 5}) + kOffer},
      {"do echo refused", bytes({IAC, DO, 1}), bytes({IAC, WONT, 1}) + kOffer},
      {"wont while off", bytes({IAC, WONT, 3}),
       bytes({IAC, WILL, 31, IAC, WILL, 24, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 1})},
  };
  for (const auto& c : cases) {
    TelnetProtocol s;
    EXPECT_EQ(decode_incoming(s, c.in).replies, c.replies) << c.name;
  }
}

// The IAC that ends the first chunk must be held in the parser, neither shown as data nor dropped.
TEST(TelnetDecode, ACommandSplitAcrossChunks) {
  TelnetProtocol s;
  auto first = decode_incoming(s, bytes({'a', IAC}));
  EXPECT_EQ(first.data, "a");
  EXPECT_EQ(first.replies, "");
  auto second = decode_incoming(s, bytes({WILL, 1, 'b'}));
  EXPECT_EQ(second.data, "b");
  EXPECT_EQ(second.replies, bytes({IAC, DO, 1, IAC, WILL, 31, IAC, WILL, 24, IAC, DO, 3, IAC, WILL, 3}));
  EXPECT_TRUE(s.remote_on(1));
  // Asked options agreed later: no repeated WILL; NAWS reports the stored size.
  s.window_width = 132;
  s.window_height = 43;
  // WILL 31 already went out with the offer, so this DO 31 completes the agreement and is answered
  // with the size. The second one changes nothing and gets silence, which keeps two peers from
  // answering each other forever.
  EXPECT_EQ(decode_incoming(s, bytes({IAC, DO, 31})).replies, bytes({IAC, SB, 31, 0, 132, 0, 43, IAC, SE}));
  EXPECT_EQ(decode_incoming(s, bytes({IAC, DO, 31})).replies, "");
  // Turning an option off that is on is answered, once.
  EXPECT_EQ(decode_incoming(s, bytes({IAC, WONT, 1})).replies, bytes({IAC, DONT, 1}));
  EXPECT_EQ(decode_incoming(s, bytes({IAC, WONT, 1})).replies, "");
}

// A subnegotiation sets off no offer either: the first call's replies are wholly empty. In the
// dialogue, 1 asks for the type and 0 introduces the answer.
TEST(TelnetDecode, TerminalTypeOnlyOnceAgreed) {
  TelnetProtocol s;
  const std::string send = bytes({IAC, SB, 24, 1, IAC, SE});
  EXPECT_EQ(decode_incoming(s, send).replies, "");
  decode_incoming(s, bytes({IAC, DO, 24}));
  EXPECT_EQ(decode_incoming(s, send).replies, bytes({IAC, SB, 24, 0}) + "XTERM-256COLOR" + bytes({IAC, SE}));
}

// A CR followed by an ordinary byte marks the server as one that sends bare CRs, so a later NUL
// after CR is data. In the abandoned case, IAC with a byte other than IAC or SE ends the
// subnegotiation and swallows that byte: z is lost, q is data again.
TEST(TelnetDecode, DataBytesLineEndsAndDoubledIac) {
  struct Case {
    const char* name;
    std::string in;
    std::string data;
  };
  const Case cases[] = {
      {"cr nul", bytes({'a', '\r', 0, 'b'}), bytes({'a', '\r', 'b'})},
      {"cr lf kept", "a\r\nb", "a\r\nb"},
      {"after a bare cr, nul is kept", bytes({'a', '\r', 'x', '\r', 0}), bytes({'a', '\r', 'x', '\r', 0})},
      {"iac iac", bytes({'x', IAC, IAC, 'y'}), bytes({'x', 255, 'y'})},
      {"commands skipped", bytes({'x', IAC, 241, IAC, 249, 'y'}), "xy"},
      {"subnegotiation swallowed", bytes({'x', IAC, SB, 31, IAC, IAC, 1, IAC, SE, 'y'}), "xy"},
      {"abandoned subnegotiation", bytes({IAC, SB, 24, IAC, 'z', 'q'}), "q"},
  };
  for (const auto& c : cases) {
    TelnetProtocol s;
    EXPECT_EQ(decode_incoming(s, c.in).data, c.data) << c.name;
  }
}

// Bytes beyond the limit are dropped, but the parser must stay in the subnegotiation until IAC SE,
// or the rest of the 5000 would reach the terminal.
TEST(TelnetDecode, LongSubnegotiationIsCutAndSplitsAnywhere) {
  TelnetProtocol s;
  std::string in = bytes({IAC, SB}) + std::string(5000, 'x') + bytes({IAC, SE}) + "ok";
  std::string data;
  for (char c : in) data += decode_incoming(s, std::string(1, c)).data;
  EXPECT_EQ(data, "ok");
  EXPECT_LE(s.subnegotiation.size(), kMaxSubnegotiation);
}

TEST(TelnetEncode, LineEndsIacAndBinary) {
  TelnetProtocol s;
  EXPECT_EQ(encode_outgoing(s, "x\r\n"), "x\r\n");
  // CR is completed to CR LF at once, without waiting for the next byte; the encoder therefore has
  // to remember it and drop an LF or NUL that follows.
  EXPECT_EQ(encode_outgoing(s, "a\r"), "a\r\n");
  EXPECT_EQ(encode_outgoing(s, "\nb"), "b");  // the pair spans two calls
  EXPECT_EQ(encode_outgoing(s, std::string(1, char(255))), bytes({255, 255}));
  EXPECT_EQ(encode_outgoing(s, bytes({'\r', 0, 'c'})), "\r\nc");
  // With binary on in the sending direction, CR goes out as it is.
  s.local[0] = OptionState::On;
  EXPECT_EQ(encode_outgoing(s, "d\r"), "d\r");
}

// Sizes are two bytes, high byte first: 300 is 1 * 256 + 44. Doubling applies to each byte of 255,
// so 65535 takes four bytes.
TEST(TelnetNaws, ReportsAndDoublesIac) {
  EXPECT_EQ(naws_report(80, 24), bytes({IAC, SB, 31, 0, 80, 0, 24, IAC, SE}));
  EXPECT_EQ(naws_report(255, 24), bytes({IAC, SB, 31, 0, 255, 255, 0, 24, IAC, SE}));
  EXPECT_EQ(naws_report(65535, 300), bytes({IAC, SB, 31, 255, 255, 255, 255, 1, 44, IAC, SE}));
}

// Text is held until a line end, which is why the wide erase sends nothing. That character is
// three bytes but two columns, so one erase removes all three and steps back, blanks and steps
// back over two cells.
TEST(LineEditor, EditsEchoesAndSendsLines) {
  struct Case {
    const char* name;
    std::string typed;
    std::string send;
    std::string echo;
  };
  const Case cases[] = {
      {"erase", "ls\bs\r", "ls\r", "ls\b \bs\r\n"},
      {"wide erase", "日\x7f", "", "日\b\b  \b\b"},
      {"cr lf is one end", "a\r\nb\n", "a\rb\r", "a\r\nb\r\n"},
      {"ctrl-c flushes", "abc\x03", "abc\x03", "abc"},
      {"ctrl-u", "abc\x15x\r", "x\r", "abc\b \b\b \b\b \bx\r\n"},
      {"escape first goes as it is", "\x1b[A", "\x1b[A", ""},
      {"erase on empty", "\b\b", "", ""},
      {"tab", "a\tb\r", "a\tb\r", "a\tb\r\n"},
  };
  for (const auto& c : cases) {
    LineEditor e;
    Edited out = e.edit(c.typed);
    EXPECT_EQ(out.send, c.send) << c.name;
    EXPECT_EQ(out.echo, c.echo) << c.name;
  }
}

// The erase still works on the unseen line: it takes off the t that is then typed again. Only the
// line end is shown.
TEST(LineEditor, AHiddenLineIsSentButNeverEchoed) {
  LineEditor e;
  Edited out = e.edit("s3cret\bt\r", true);
  EXPECT_EQ(out.send, "s3cret\r");
  EXPECT_EQ(out.echo, "\r\n");
}

TEST(LineEditor, TakeLineHandsOverWhatWasTyped) {
  LineEditor e;
  e.edit("hal");
  EXPECT_EQ(e.take_line(), "hal");
  EXPECT_EQ(e.edit("\r").send, "\r");
}

}  // namespace
}  // namespace korvane::telnet
