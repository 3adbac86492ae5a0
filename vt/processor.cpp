/*
 * Decides for each stretch of input whether it is parsed into the terminal now or held in
 * sync_buf_. feed loops because either path may consume only part of its input, and syncing_ is
 * looked at again before the rest. stop_sync plays the held bytes, closing sequence included,
 * through the same parser_, so a sequence cut off before the update still continues correctly.
 */
#include "vt/processor.h"

#include <cstring>

#include "vt/terminal.h"

namespace korvane::vt {
namespace {
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
}

size_t Processor::feed_parsed(Terminal& term, const uint8_t* data, size_t len) {
  size_t n = parser_.advance(term, data, len);
  if (term.take_sync_request()) {
    syncing_ = true;
    deadline_ = Clock::now() + kSyncTimeout;
    end_match_ = 0;
  }
  return n;
}

size_t Processor::feed_synced(Terminal& term, const uint8_t* data, size_t len) {
  size_t i = 0;
  while (i < len) {
    if (end_match_ == 0) {
      // Skip to the next ESC at once.
      const void* esc = std::memchr(data + i, 0x1b, len - i);
      size_t upto = esc ? size_t(static_cast<const uint8_t*>(esc) - data) : len;
      size_t room = kMaxSyncBytes - sync_buf_.size();
      if (upto - i >= room) {
        sync_buf_.append(reinterpret_cast<const char*>(data + i), room);
        stop_sync(term);
        return i + room;
      }
      sync_buf_.append(reinterpret_cast<const char*>(data + i), upto - i);
      i = upto;
      if (i == len) break;
    }
    uint8_t b = data[i++];
    sync_buf_.push_back(char(b));
    if (b == uint8_t(kSyncEnd[end_match_])) {
      if (++end_match_ == kSyncEnd.size()) {
        stop_sync(term);
        return i;
      }
    } else {
      // ESC occurs only at the start of kSyncEnd, so a mismatch falls back to one matched byte or
      // none: after ESC [ ? a second ESC counts as a new first byte.
      end_match_ = b == 0x1b ? 1 : 0;
    }
    if (sync_buf_.size() >= kMaxSyncBytes) {
      stop_sync(term);
      return i;
    }
  }
  return len;
}

void Processor::feed(Terminal& term, const uint8_t* data, size_t len) {
  while (len > 0) {
    size_t n = syncing_ ? feed_synced(term, data, len) : feed_parsed(term, data, len);
    data += n;
    len -= n;
  }
  if (!syncing_) term.notify_changes();
}

void Processor::stop_sync(Terminal& term) {
  if (!syncing_) return;
  syncing_ = false;
  end_match_ = 0;
  std::string held;
  held.swap(sync_buf_);
  // An update opened inside the held bytes is applied along with them, so updates never nest and
  // this never recurses.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(held.data());
  size_t len = held.size();
  while (len > 0) {
    size_t n = parser_.advance(term, p, len);
    term.take_sync_request();
    p += n;
    len -= n;
  }
  // A buffer of up to 64 KiB is kept for the next update; a larger one is freed with held.
  if (held.capacity() <= 65536) {
    held.clear();
    sync_buf_.swap(held);
  }
  term.notify_changes();
}

}  // namespace korvane::vt
