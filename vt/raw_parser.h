#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "vt/params.h"
#include "vt/parser.h"

namespace korvane::vt {

// The escape-sequence parser on its own, for scanners that watch output beside the terminal: it
// reports complete control sequences (CSI) and OSC strings and nothing else.
class RawParser {
 public:
  // Returns true to stop advance() right after this sequence.
  using CsiCallback =
      std::function<bool(const Params& params, std::span<const uint8_t> intermediates, bool ignore, uint8_t final)>;
  using OscCallback = std::function<void(std::string_view data, bool bell_terminated)>;

  RawParser(CsiCallback csi, OscCallback osc);

  // Consumes bytes; returns how many, which is all of them unless the CSI callback asked to stop.
  size_t advance(const uint8_t* data, size_t len);

 private:
  struct Handler {
    RawParser* self;
    bool stop = false;
    void print_ascii(const uint8_t*, size_t) {}
    void print(char32_t) {}
    void print_run(const char32_t*, size_t) {}
    void execute(uint8_t) {}
    void esc_dispatch(std::span<const uint8_t>, bool, uint8_t) {}
    void csi_dispatch(const Params& p, std::span<const uint8_t> i, bool ignore, uint8_t f) {
      if (self->csi_) stop = self->csi_(p, i, ignore, f);
    }
    void osc_dispatch(std::string_view data, bool overflowed, bool bell) {
      if (self->osc_ && !overflowed) self->osc_(data, bell);
    }
    void dcs_hook(const Params&, std::span<const uint8_t>, bool, uint8_t) {}
    void dcs_put(uint8_t) {}
    void dcs_unhook() {}
    bool pause_requested() {
      bool s = stop;
      stop = false;
      return s;
    }
  };

  CsiCallback csi_;
  OscCallback osc_;
  Parser parser_;
};

}  // namespace korvane::vt
