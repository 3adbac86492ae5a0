#pragma once

// The telnet codec of one session (RFC 854 commands, RFC 855 negotiation, RFC 856
// binary, RFC 857 echo, RFC 858 go-ahead, RFC 1073 window size, RFC 1091 terminal
// type) and the local line editor that stands in for remote echo. Pure steps over
// state the session owns; no I/O.
//
// The client never speaks first: it answers what the server asks, and its own
// requests (NAWS, TTYPE, SGA both ways, remote ECHO) go out once, after the first
// chunk that held a negotiation. A server that never negotiates gets plain bytes
// and a session with every option off: lines edited here, ended by CR LF.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::telnet {

namespace wire {
inline constexpr unsigned char kIac = 255, kSe = 240, kBrk = 243, kSb = 250;
inline constexpr unsigned char kWill = 251, kWont = 252, kDo = 253, kDont = 254;
inline constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
inline constexpr unsigned char kTtypeIs = 0, kTtypeSend = 1;
}  // namespace wire

inline constexpr std::string_view kTerminalType = "XTERM-256COLOR";
inline constexpr std::size_t kMaxSubnegotiation = 1024;

enum class OptionState : std::uint8_t { Off, Asked, On };

struct TelnetProtocol {
  enum class Parser : std::uint8_t { Data, Command, Option, Subnegotiation, SubnegotiationIac };

  std::array<OptionState, 256> local{};   // what this client performs
  std::array<OptionState, 256> remote{};  // what the server performs
  Parser parser = Parser::Data;
  unsigned char verb = 0;
  std::string subnegotiation;
  std::uint16_t window_width = 80;
  std::uint16_t window_height = 24;
  bool cr_seen = false;
  bool bare_cr = false;  // the server sent CR without NUL or LF after it
  bool out_cr = false;
  bool offered = false;

  bool remote_on(unsigned char option) const { return remote[option] == OptionState::On; }
  bool local_on(unsigned char option) const { return local[option] == OptionState::On; }
};

struct Decoded {
  std::string data;     // for the terminal
  std::string replies;  // wire bytes for the server
};

Decoded decode_incoming(TelnetProtocol& state, std::string_view received);
std::string encode_outgoing(TelnetProtocol& state, std::string_view bytes);
std::string naws_report(std::uint16_t width, std::uint16_t height);

struct Edited {
  std::string send;  // to encode and send
  std::string echo;  // to show in the terminal
};

// The line typed while the server does not echo. A hidden line (the output ends in a
// password prompt) is edited and sent the same, but nothing of it is echoed.
class LineEditor {
 public:
  Edited edit(std::string_view input, bool hidden = false);
  // The pending line, as typed so far, without CR; the editor is empty after.
  std::string take_line();
  ~LineEditor();

 private:
  void erase_one(std::string& echo, bool hidden);
  std::string line_;
  bool after_cr_ = false;
};

}  // namespace korvane::telnet
