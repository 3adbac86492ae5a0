/*
 * Turns the server's bytes into text and replies, outgoing bytes into their wire form, and typed
 * keys into lines with their echo. Decoder, negotiation and encoder share one TelnetProtocol,
 * which keeps the parser's place, the options' states and the pending CRs, so a sequence may be
 * split between calls. Options agreed while decoding change what follows: in binary mode a NUL
 * after a received CR is kept, and a sent CR gets no LF. The line editor is separate and keeps its
 * own line.
 */
#include "telnet/protocol.h"

#include "base/secure.h"
#include "base/unicode.h"
#include "vt/width.h"

namespace korvane::telnet {
namespace {

using namespace wire;

void append_command(std::string& out, unsigned char verb, unsigned char option) {
  out.push_back(char(kIac));
  out.push_back(char(verb));
  out.push_back(char(option));
}

bool remote_accepted(unsigned char o) {
  return o == kBinary || o == kEcho || o == kSga;
}
bool local_accepted(unsigned char o) {
  return o == kBinary || o == kSga || o == kTtype || o == kNaws;
}

// WILL and WONT speak of the server's side, DO and DONT of ours, so the verb picks the table. An
// answer goes out only when a state changes or an option is refused: answering repeated or
// confirming commands could set both ends replying forever.
void negotiate(TelnetProtocol& s, unsigned char verb, unsigned char o, std::string& replies) {
  const bool remote_side = verb == kWill || verb == kWont;
  OptionState& state = remote_side ? s.remote[o] : s.local[o];
  const bool positive = verb == kWill || verb == kDo;
  if (!positive) {
    if (state == OptionState::On) append_command(replies, remote_side ? kDont : kWont, o);
    state = OptionState::Off;
    return;
  }
  if (state == OptionState::On) return;
  if (state == OptionState::Asked) {
    // Our request went out before and this is its answer, so it gets none; for NAWS the size
    // follows at once.
    state = OptionState::On;
    if (!remote_side && o == kNaws) replies += naws_report(s.window_width, s.window_height);
    return;
  }
  if (remote_side ? remote_accepted(o) : local_accepted(o)) {
    state = OptionState::On;
    append_command(replies, remote_side ? kDo : kWill, o);
    if (!remote_side && o == kNaws) replies += naws_report(s.window_width, s.window_height);
  } else {
    append_command(replies, remote_side ? kDont : kWont, o);
  }
}

// Our own requests, once, in a fixed order; an option already agreed is not asked.
void offer(TelnetProtocol& s, std::string& replies) {
  s.offered = true;
  auto ask_local = [&](unsigned char o) {
    if (s.local[o] != OptionState::Off) return;
    s.local[o] = OptionState::Asked;
    append_command(replies, kWill, o);
  };
  auto ask_remote = [&](unsigned char o) {
    if (s.remote[o] != OptionState::Off) return;
    s.remote[o] = OptionState::Asked;
    append_command(replies, kDo, o);
  };
  ask_local(kNaws);
  ask_local(kTtype);
  ask_remote(kSga);
  ask_local(kSga);
  ask_remote(kEcho);
}

void end_subnegotiation(TelnetProtocol& s, std::string& replies) {
  if (s.subnegotiation.size() != 2 || (unsigned char)s.subnegotiation[0] != kTtype ||
      (unsigned char)s.subnegotiation[1] != kTtypeSend || !s.local_on(kTtype))
    return;
  replies += std::string{char(kIac), char(kSb), char(kTtype), char(kTtypeIs)};
  replies += kTerminalType;
  replies += std::string{char(kIac), char(kSe)};
}

void keep_subnegotiation_byte(TelnetProtocol& s, char b) {
  // Bytes over the limit are dropped while the parser still runs on to the end of the
  // subnegotiation, so a long one takes no more memory.
  if (s.subnegotiation.size() < kMaxSubnegotiation) s.subnegotiation.push_back(b);
}

// NVT line ends: the NUL of CR NUL is dropped until the server shows it does not
// follow that rule.
void data_byte(TelnetProtocol& s, unsigned char b, std::string& data) {
  // CR NUL gives CR alone. After CR x the server is known to send bare CRs, and from then on a NUL
  // after a CR is kept as data.
  if (s.cr_seen) {
    s.cr_seen = false;
    if (b == 0 && !s.bare_cr && !s.remote_on(kBinary)) return;
    if (b != 0 && b != '\n') s.bare_cr = true;
  }
  s.cr_seen = b == '\r';
  data.push_back(char(b));
}

}  // namespace

Decoded decode_incoming(TelnetProtocol& s, std::string_view received) {
  Decoded out;
  bool negotiated = false;
  for (char ch : received) {
    const auto b = static_cast<unsigned char>(ch);
    switch (s.parser) {
      case TelnetProtocol::Parser::Data:
        if (b == kIac) {
          s.parser = TelnetProtocol::Parser::Command;
        } else {
          data_byte(s, b, out.data);
        }
        break;
      case TelnetProtocol::Parser::Command:
        if (b >= kWill && b <= kDont) {
          s.verb = b;
          s.parser = TelnetProtocol::Parser::Option;
        } else if (b == kSb) {
          s.subnegotiation.clear();
          s.parser = TelnetProtocol::Parser::Subnegotiation;
        } else if (b == kIac) {
          if (s.cr_seen) s.bare_cr = true;
          s.cr_seen = false;
          out.data.push_back(char(kIac));
          s.parser = TelnetProtocol::Parser::Data;
        } else {
          s.parser = TelnetProtocol::Parser::Data;
        }
        break;
      case TelnetProtocol::Parser::Option:
        s.parser = TelnetProtocol::Parser::Data;
        negotiate(s, s.verb, b, out.replies);
        negotiated = true;
        break;
      case TelnetProtocol::Parser::Subnegotiation:
        if (b == kIac) {
          s.parser = TelnetProtocol::Parser::SubnegotiationIac;
        } else {
          keep_subnegotiation_byte(s, ch);
        }
        break;
      case TelnetProtocol::Parser::SubnegotiationIac:
        if (b == kSe) {
          s.parser = TelnetProtocol::Parser::Data;
          end_subnegotiation(s, out.replies);
        } else if (b == kIac) {
          s.parser = TelnetProtocol::Parser::Subnegotiation;
          keep_subnegotiation_byte(s, ch);
        } else {
          s.parser = TelnetProtocol::Parser::Data;
        }
        break;
    }
  }
  // Comes after the loop so that options already agreed in these bytes are not asked for. A server
  // that never negotiates gets no requests.
  if (negotiated && !s.offered) offer(s, out.replies);
  return out;
}

std::string encode_outgoing(TelnetProtocol& s, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (s.out_cr) {
      s.out_cr = false;
      // The CR before already went out with an LF, so CR LF stays CR LF and does not become CR LF
      // LF. The flag lasts into the next call.
      if (b == 0 || b == '\n') continue;
    }
    if (b == '\r') {
      out.push_back('\r');
      if (!s.local_on(kBinary)) {
        out.push_back('\n');
        s.out_cr = true;
      }
    } else if (b == kIac) {
      out += std::string(2, char(kIac));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string naws_report(std::uint16_t width, std::uint16_t height) {
  std::string out{char(kIac), char(kSb), char(kNaws)};
  for (std::uint16_t v : {width, height}) {
    for (unsigned char b : {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xff)}) {
      out.push_back(char(b));
      // A size byte of 255 must be doubled or it would read as IAC: width 255 goes out as 0 255
      // 255.
      if (b == kIac) out.push_back(char(b));
    }
  }
  out += std::string{char(kIac), char(kSe)};
  return out;
}

LineEditor::~LineEditor() {
  base::secure_zero(line_.data(), line_.size());
}

std::string LineEditor::take_line() {
  std::string out = std::move(line_);
  line_.clear();
  return out;
}

void LineEditor::erase_one(std::string& echo, bool hidden) {
  if (line_.empty()) return;
  std::size_t start = line_.size();
  while (start > 0 && (static_cast<unsigned char>(line_[start - 1]) & 0xC0) == 0x80) --start;
  // start gets to 0 only if the first byte is a continuation byte too, so this also keeps the
  // decrement below from wrapping.
  if (start == 0 && (static_cast<unsigned char>(line_[0]) & 0xC0) == 0x80) {
    line_.clear();  // only continuation bytes: nothing that was drawn as a character
    return;
  }
  --start;  // the lead byte
  std::size_t pos = start;
  auto c = base::decode_utf8(line_, pos);
  int width = 1;
  // A broken sequence counts as one cell. A character two cells wide is erased with two
  // backspaces, two spaces and two backspaces.
  if (c && pos == line_.size() && *c >= 0xA0) width = vt::char_width(*c);
  line_.resize(start);
  if (hidden) return;
  echo.append(std::size_t(width), '\b');
  echo.append(std::size_t(width), ' ');
  echo.append(std::size_t(width), '\b');
}

Edited LineEditor::edit(std::string_view input, bool hidden) {
  Edited out;
  // Key sequences go out as they are; the line typed so far stays.
  if (!input.empty() && input.front() == '\x1b') {
    out.send = input;
    return out;
  }
  for (char ch : input) {
    const auto b = static_cast<unsigned char>(ch);
    const bool after_cr = after_cr_;
    // The flag holds for one byte only: CR LF ends one line, LF LF ends two.
    after_cr_ = false;
    if (b == 8 || b == 127) {
      erase_one(out.echo, hidden);
    } else if (b == '\t') {
      line_.push_back(ch);
      if (!hidden) out.echo.push_back(ch);
    } else if (b == '\n' && after_cr) {
      continue;
    } else if (b == '\r' || b == '\n') {
      out.send += take_line();
      out.send.push_back('\r');
      out.echo += "\r\n";
      after_cr_ = b == '\r';
    } else if (b == 21) {
      while (!line_.empty()) erase_one(out.echo, hidden);
    } else if (b < 32) {
      // Other control bytes do not wait for Enter: Ctrl+C after "ab" sends "ab" and byte 3 at
      // once, with no echo for that byte.
      out.send += take_line();
      out.send.push_back(ch);
    } else {
      line_.push_back(ch);
      if (!hidden) out.echo.push_back(ch);
    }
  }
  return out;
}

}  // namespace korvane::telnet
