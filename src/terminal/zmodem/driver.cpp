/*
 * Runs file transfers inside a terminal's byte stream: Driver::process takes each read and, by the
 * state held in state_, shows it, keeps it for the user's choice, drains it or hands it to a
 * Session. detect_header spots an opening header, after which a prepared upload starts at once or
 * the user is asked and control() brings the answer. A Session feeds a Receiver or a Sender, acts
 * on what they report and collects display text, events and bytes to send in one Output. Time
 * comes in as a parameter, so the owner has to call tick() once deadline() has passed. When a
 * session ends, the bytes left over go round process again in the new state.
 */
#include "terminal/zmodem/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

#include "base/unicode.h"
#include "terminal/translate.h"
#include "terminal/zmodem/download_name.h"
#include "terminal/zmodem/receiver.h"
#include "terminal/zmodem/sender.h"

namespace korvane::terminal::zmodem {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWriteBuffer = 65536;
// 2^32 bytes, the first size refused for upload: 4294967295 still passes, 4294967296 does not.
// File offsets in the protocol's headers are 32 bits wide.
constexpr std::uint64_t kTooLarge = std::uint64_t(1) << 32;
constexpr std::uint32_t kMaxRepositions = 7;
constexpr std::uint32_t kMaxWindow = 256;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// What may follow a session's last header: its line end and flow-control byte.
constexpr std::size_t kHeaderTail = 3;
// Line feed, carriage return and XON, and the first two again with the high bit set (0x0A | 0x80 =
// 0x8A).
bool is_header_tail(char c) {
  auto b = std::uint8_t(c);
  return b == 0x0A || b == 0x0D || b == 0x11 || b == 0x8A || b == 0x8D;
}

// ZDLE followed by 'h' to 'k' closes a data subpacket. A ZDLE as the last byte does not count,
// since its partner has not arrived.
bool is_subpacket_end(std::string_view b, std::size_t i) {
  return b[i] == '\x18' && i + 1 < b.size() && b[i + 1] >= 'h' && b[i + 1] <= 'k';
}

std::optional<std::size_t> last_subpacket_end(std::string_view b) {
  for (std::size_t i = b.size(); i-- > 0;)
    if (is_subpacket_end(b, i)) return i;
  return std::nullopt;
}

// `last` is the time of the latest report and is empty until the first one, so the first report
// goes out whatever the time. A total of 0 also stands for a size the sender did not give.
struct Progress {
  std::string name;
  Clock::time_point start;
  std::optional<Clock::time_point> last;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
};

// Bytes per second: 3000 bytes in 2 s give 1500. Under a millisecond the byte count itself is
// returned, which avoids dividing by nearly nothing.
std::uint64_t rate_of(std::uint64_t done, Clock::duration elapsed) {
  if (elapsed < 1ms) return done;
  double r = double(done) / std::chrono::duration<double>(elapsed).count();
  // Checked before the cast, as converting a double outside the integer's range is undefined.
  if (r >= double(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(r);
}

// Lets through at most one event per 100 ms: after a report at 0 ms, one at 50 ms is dropped and
// one at 100 ms goes out. A dropped report loses nothing, since `done` is a running total.
void report_progress(Progress& p, Clock::time_point now, Output& out) {
  if (p.last && (now < *p.last || now - *p.last < 100ms)) return;
  p.last = now;
  out.push(ev::Progress{p.name, p.done, p.total, rate_of(p.done, now - p.start)});
}

std::string display_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // A path that ends in a slash has an empty file name, so the whole path is shown instead.
  return base::utf8_lossy(name.empty() ? path.string() : name);
}

// There is no destructor here: whoever drops the object must first close fd, through abandon() or
// at the end of on_file_complete.
struct DownloadFile {
  int fd = -1;
  std::filesystem::path path;
  std::string buffer;
  std::optional<std::uint32_t> modified;
  Progress progress;

  // 0 or the errno of the failed write.
  int flush() {
    std::size_t at = 0;
    // A short write moves `at` forward and the loop writes the remainder; a signal just repeats
    // the call.
    while (at < buffer.size()) {
      ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      at += std::size_t(n);
    }
    buffer.clear();
    return 0;
  }
  // The flush result is ignored because the file is deleted right after. The caller must reset the
  // object afterwards, as fd is no longer open.
  void abandon() {
    flush();
    ::close(fd);
    ::unlink(path.c_str());
  }
};

// Owns fd and can only be moved, so every way out of start_next_file after the open closes the
// file.
struct UploadFile {
  int fd = -1;
  std::filesystem::path path;
  std::uint64_t size = 0;
  // Where the next read() will start; answer() seeks only when the wanted offset differs.
  std::uint64_t position = 0;
  bool repositioned = false;
  // The offset last asked for again, and below it how many times in a row that was the same one.
  std::optional<std::uint32_t> last_reposition;
  std::uint32_t repositions = 0;
  Progress progress;
  ~UploadFile() {
    if (fd >= 0) ::close(fd);
  }
  UploadFile() = default;
  UploadFile(UploadFile&& o) noexcept { *this = std::move(o); }
  UploadFile& operator=(UploadFile&& o) noexcept {
    // Swapping leaves the old descriptor, or -1, in the moved-from object, whose destructor then
    // closes it; each descriptor is closed once.
    std::swap(fd, o.fd);
    path = std::move(o.path);
    size = o.size;
    position = o.position;
    repositioned = o.repositioned;
    last_reposition = o.last_reposition;
    repositions = o.repositions;
    progress = std::move(o.progress);
    return *this;
  }
};

// A second layer over the sender's own escaping, so that no bare line feed or NUL (and
// on request no control character) goes out: line disciplines and telnet change them.
struct Escaper {
  bool control = false;
  // Whether the last byte put was a carriage return. It is kept between calls because a CR and its
  // LF may come in different pieces.
  bool after_cr = false;

  // Raw bytes pass unchanged, yet their last byte still updates after_cr. Otherwise a lone LF
  // becomes 0x18 0x4A and a NUL 0x18 0x40, while an LF right after a CR stays bare.
  void put(std::string& out, std::string_view bytes, bool raw) {
    if (raw || bytes.empty()) {
      out.append(bytes);
      if (!bytes.empty()) after_cr = bytes.back() == '\x0d';
      return;
    }
    // Runs of bytes that go out unchanged whatever precedes them are copied whole.
    static const auto kPlain = [] {
      // Built once, with one row for each value of `control`. LF is marked as not plain in both
      // rows, so it always reaches the check that looks at after_cr.
      std::array<std::array<bool, 256>, 2> t{};
      for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 256; ++b) t[c][b] = b != 0x0A && !needs_escape(std::uint8_t(b), c != 0);
      return t;
    }();
    const auto& plain = kPlain[control];
    out.reserve(out.size() + bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::size_t run = i;
      while (i < bytes.size() && plain[std::uint8_t(bytes[i])]) ++i;
      if (i > run) {
        out.append(bytes.substr(run, i - run));
        // CR counts as plain, so a run can end in one and the LF after it must know.
        after_cr = bytes[i - 1] == '\x0d';
      }
      if (i == bytes.size()) break;
      auto b = std::uint8_t(bytes[i++]);
      if (b == 0x0A ? !after_cr : needs_escape(b, control)) {
        out.push_back('\x18');
        out.push_back(char(b ^ 0x40));
      } else {
        out.push_back(char(b));
      }
      after_cr = b == 0x0D;
    }
  }

  // Everything but a line feed, whose escape depends on the byte before it.
  static bool needs_escape(std::uint8_t b, bool control) {
    // 0x18 has to pass: it is the sender's own escape byte, and escaping it again would change the
    // meaning of the byte after it.
    if (b == 0x0D || b == 0x11 || b == 0x18) return false;
    if (control) return b < 0x20 || (b >= 0x80 && b <= 0x9F);
    return b == 0x00;
  }
};

enum class End : std::uint8_t { Normal, Aborted };

}  // namespace

// One transfer. Exactly one of rx and tx is set by whoever creates the session, and the code tells
// the directions apart by testing it.
struct Driver::Session {
  Direction direction = Direction::Download;
  std::optional<Receiver> rx;
  std::optional<Sender> tx;
  Clock::time_point deadline;
  // Deadlines missed in a row; watch() sets it back to 0.
  std::uint32_t timeouts = 0;
  // Rejected inputs in a row; only data that gets through clears it, not a mere offer.
  std::uint32_t errors = 0;
  std::uint64_t cancel_run = 0;
  // The ending this side has decided on. It is held back until the receiver or sender reports the
  // abort, and finish() then pushes it.
  std::optional<Event> final_event;

  // Download.
  std::filesystem::path folder;
  std::optional<DownloadFile> file;

  // Upload.
  std::deque<std::filesystem::path> queue;
  // True at the start and after each finished file; start_next_file clears it, so files are
  // offered one at a time.
  bool next_wanted = true;
  // Set once the queue has run out and the closing Fin header is due, so that it is not written a
  // second time.
  bool no_more = false;
  std::optional<UploadFile> current;
  std::uint32_t window = 4;
  // Set when the sender has run out of work and waits for the other end. The next data request
  // then marks a full round, which answer() times.
  bool timing_armed = false;
  std::optional<Clock::time_point> last_timing;
  Escaper escaper;
  std::string scan;

  // What process() needs once the session is gone: unread input, how many header tail bytes may
  // still come, whether the sender's closing "OO" is to be dropped, and whether to drain.
  struct Over {
    std::string rest;
    std::size_t tail_left = 0;
    bool normal_receiver = false;
    bool drain = false;
  };

  void watch(Clock::time_point now) {
    timeouts = 0;
    deadline = now + kTimeout;
  }
  void data_progress(Clock::time_point now) {
    errors = 0;
    watch(now);
  }

  // The first reason wins, so a failure that follows from an earlier one does not hide it. The
  // session goes on until the abort is reported.
  void fail(Event e) {
    if (!final_event) final_event = std::move(e);
    if (rx)
      rx->abort(kAbortSequence);
    else
      tx->abort(kAbortSequence);
  }
  void fail(Failure f) { fail(Event{ev::Failed{std::move(f)}}); }

  void abandon_download() {
    // The destructor and connection_ended() call this for uploads too, where no file is set.
    if (!file) return;
    file->abandon();
    file.reset();
  }

  // --- download ---

  void on_offered(const FileOffer& offer, Clock::time_point now, Output& out) {
    // A new offer before the open file's end: that file was cut off, and goes as one
    // whose transfer broke off (closed, its part removed), never as if it were whole.
    abandon_download();
    // The cleaned name goes in, so "../../a.txt" becomes "a.txt"; if that exists, the file is
    // created as "a (1).txt", and events carry this final name.
    auto created = create_download(folder, safe_download_name(offer.name));
    if (!created) {
      fail(Failure{Failure::WriteFailed, base::utf8_lossy(created.error().path.string()),
                   os_error_text(created.error().error)});
      return;
    }
    file.emplace();
    file->fd = created->fd;
    file->path = std::move(created->path);
    file->buffer.reserve(kWriteBuffer);
    file->modified = offer.modified;
    file->progress = Progress{created->name, now, std::nullopt, offer.size.value_or(0), 0};
    report_progress(file->progress, now, out);
    watch(now);
  }

  void on_data(std::span<const std::uint8_t> data, Clock::time_point now, Output& out) {
    if (!file) {
      fail(Failure{Failure::Protocol, {}, Error{Error::InvalidState}.text()});
      return;
    }
    // Flushes first when the new bytes would not fit: 65000 held plus 1024 is 66024, over 65536,
    // so the 65000 are written and the 1024 start a fresh buffer.
    if (file->buffer.size() + data.size() > kWriteBuffer) {
      if (int err = file->flush()) {
        fail(Failure{Failure::WriteFailed, base::utf8_lossy(file->path.string()), os_error_text(err)});
        return;
      }
    }
    file->buffer.append(reinterpret_cast<const char*>(data.data()), data.size());
    file->progress.done += data.size();
    report_progress(file->progress, now, out);
    // Reported only once the bytes have been copied into the buffer.
    if (auto ok = rx->mark_consumed(data.size()); !ok) {
      fail(Failure{Failure::Protocol, {}, ok.error().text()});
      return;
    }
    data_progress(now);
  }

  void on_file_complete(Clock::time_point now, Output& out) {
    if (!file) return;
    int err = file->flush();
    // EINVAL means this kind of file cannot be synced, which is not a lost write. Any other error
    // fails the download, since Done must mean that the data was written out.
    if (err == 0 && ::fsync(file->fd) != 0 && errno != EINVAL) err = errno;
    if (err) {
      // Copied first, because abandon_download destroys the file that holds the path.
      std::string path = base::utf8_lossy(file->path.string());
      abandon_download();
      fail(Failure{Failure::WriteFailed, std::move(path), os_error_text(err)});
      return;
    }
    if (file->modified) {
      // The access time is left alone. The modification time is set after the last write, which
      // would otherwise replace it with the current time.
      timespec times[2] = {{0, UTIME_OMIT}, {time_t(*file->modified), 0}};
      ::futimens(file->fd, times);
    }
    ::close(file->fd);
    const Progress& p = file->progress;
    out.push(ev::Done{p.name, p.done, rate_of(p.done, now - p.start), Direction::Download});
    file.reset();
    watch(now);
  }

  // Handles events until none is left. A handler that fails does not leave the loop; the abort
  // comes back as an event of its own.
  std::optional<End> receiver_turn(Clock::time_point now, Output& out) {
    for (;;) {
      auto e = rx->poll();
      if (std::holds_alternative<receiver_event::Nothing>(e)) return std::nullopt;
      if (auto* s = std::get_if<receiver_event::Send>(&e))
        out.send += s->bytes;
      else if (auto* o = std::get_if<receiver_event::Offered>(&e))
        on_offered(o->file, now, out);
      else if (auto* d = std::get_if<receiver_event::Data>(&e))
        on_data(d->bytes, now, out);
      else if (std::holds_alternative<receiver_event::FileComplete>(e))
        on_file_complete(now, out);
      else if (std::holds_alternative<receiver_event::SessionComplete>(e))
        return End::Normal;
      else if (std::holds_alternative<receiver_event::SessionAborted>(e))
        return End::Aborted;
    }
  }

  // --- upload ---

  void scan_for_escctl(std::string_view input) {
    scan.append(input);
    // Split in two because "\x18B01" would take the B and the digits as part of the hex escape.
    constexpr std::string_view kRinit =
        "**\x18"
        "B01";
    for (std::size_t at = scan.find(kRinit); at != std::string::npos; at = scan.find(kRinit, at + 1)) {
      // Six bytes of prefix and eight hex digits must be there. Later matches would be cut off as
      // well, so the search stops.
      if (at + 6 + 8 > scan.size()) break;
      std::string_view digits(scan.data() + at + 6, 8);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(std::uint8_t(c)); })) continue;
      // The last two digits are the flag byte: "00000040" gives 0x40.
      auto zf0 = std::uint8_t(std::stoul(std::string(digits.substr(6, 2)), nullptr, 16));
      if (zf0 & kEscCtl) escaper.control = true;
    }
    // Keeps one byte less than the 14 of a full match, so a header split between reads is still
    // found and a complete one is not kept.
    if (scan.size() > 13) scan.erase(0, scan.size() - 13);
  }

  void send_outgoing(Output& out) {
    // Asked before take_outgoing, as the answer describes the bytes still waiting.
    bool raw = tx->outgoing_raw();
    escaper.put(out.send, tx->take_outgoing(), raw);
  }

  void finish_file(Clock::time_point now, Output& out) {
    if (current) {
      const Progress& p = current->progress;
      // The file ended before all of it was sent, so the other end did not want the rest. An empty
      // file has 0 of 0 and counts as done.
      if (p.done < current->size)
        out.push(ev::Skipped{p.name});
      else
        out.push(ev::Done{p.name, p.done, rate_of(p.done, now - p.start), Direction::Upload});
      current.reset();
    }
    // The pause between two files must not be measured as a slow round.
    timing_armed = false;
    last_timing.reset();
    next_wanted = true;
    watch(now);
  }

  void set_window(std::uint32_t w) {
    // Halving 1 gives 0 and is raised to 1; doubling 256 gives 512 and is cut to 256.
    window = std::clamp<std::uint32_t>(w, 1, kMaxWindow);
    tx->set_window(window);
  }

  // Serves one data request: adjusts the window, reads the piece and supplies it. `current` must
  // be set, which sender_turn checks.
  void answer(const Sender::Want& want, Clock::time_point now, Output& out) {
    UploadFile& f = *current;
    // Texts are made only for a failure, as this runs for every subpacket; the error
    // number is taken first.
    const auto read_failed = [this, &f](int error) {
      fail(Failure{Failure::ReadFailed, base::utf8_lossy(f.path.string()), os_error_text(error)});
    };
    // An offset behind the read position means the other end lost data and goes back. Seven
    // requests in a row for the same offset are served and the eighth fails; another offset starts
    // again at 1.
    if (want.offset < f.position) {
      f.repositions = f.last_reposition == want.offset ? f.repositions + 1 : 1;
      f.last_reposition = want.offset;
      f.repositioned = true;
      if (f.repositions > kMaxRepositions) {
        fail(Failure::of(Failure::Garbled));
        return;
      }
      // The round being timed was broken by the error, so it is discarded and the window is halved
      // instead.
      timing_armed = false;
      last_timing.reset();
      set_window(window / 2);
    } else if (timing_armed) {
      timing_armed = false;
      // The first armed request only sets the starting time. After that a round under 1 s doubles
      // the window, one over 3 s halves it, and anything between leaves it alone.
      if (last_timing) {
        auto took = now - *last_timing;
        if (took < 1s)
          set_window(window * 2);
        else if (took > 3s)
          set_window(window / 2);
      }
      last_timing = now;
    }
    // Limited to what the file has left: offset 9216 of 10000 with 1024 wanted gives 784. An
    // offset at or past the end gives 0, which fails below.
    std::size_t n = want.offset < f.size ? std::size_t(std::min<std::uint64_t>(want.most, f.size - want.offset)) : 0;
    if (want.offset != f.position) {
      if (::lseek(f.fd, off_t(want.offset), SEEK_SET) < 0) {
        read_failed(errno);
        return;
      }
      f.position = want.offset;
    }
    // Holds a single packet, so want.most must not exceed Sender::kPacket.
    std::uint8_t buffer[Sender::kPacket];
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(f.fd, buffer + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        read_failed(errno);
        return;
      }
      // The file has become shorter since it was offered; what was read still goes out, and a read
      // of nothing is the failure.
      if (r == 0) break;
      got += std::size_t(r);
    }
    f.position += got;
    if (got == 0) {
      fail(Failure{Failure::ReadFailed, base::utf8_lossy(f.path.string()), "unexpected end of file"});
      return;
    }
    if (auto ok = tx->supply(std::span(buffer, got)); !ok) {
      fail(Failure{Failure::Protocol, {}, ok.error().text()});
      return;
    }
    // Set from the offset, not added up, so progress moves back when data is sent again.
    f.progress.done = want.offset + got;
    report_progress(f.progress, now, out);
    data_progress(now);
  }

  // Offers the first file in the queue that can be sent and reports those that cannot be opened or
  // are too large. With none left it writes Fin to close the session.
  void start_next_file(Clock::time_point now, Output& out) {
    next_wanted = false;
    while (!queue.empty()) {
      std::filesystem::path path = std::move(queue.front());
      queue.pop_front();
      std::string name = display_name(path);
      // O_NONBLOCK keeps a named pipe without a writer from blocking the open, and O_NOCTTY keeps
      // a terminal device from becoming the controlling one.
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) {
        out.push(ev::FileFailed{name, os_error_text(errno)});
        continue;
      }
      UploadFile f;
      f.fd = fd;
      f.path = path;
      struct stat st {
      }, lst{};
      // open() follows symbolic links, so only lstat can show that the path itself is one.
      if (::fstat(fd, &st) != 0 || ::lstat(path.c_str(), &lst) != 0) {
        out.push(ev::FileFailed{name, os_error_text(errno)});
        continue;
      }
      // Folders, links and special files are passed over without an event.
      if (S_ISDIR(st.st_mode) || S_ISLNK(lst.st_mode) || !S_ISREG(st.st_mode)) continue;
      if (std::uint64_t(st.st_size) >= kTooLarge) {
        out.push(ev::FileFailed{name, tr("terminal.zmodem.too_large")});
        continue;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      // The mode sent is a fixed one, a regular file with rw-r--r--, not the file's own.
      FileInfo info{name, std::uint64_t(st.st_size), std::nullopt, 0100644};
      // A time outside 1 to 2^32 - 1 does not fit the field and is left out.
      if (st.st_mtime > 0 && std::uint64_t(st.st_mtime) <= 0xFFFFFFFFu) info.modified = std::uint32_t(st.st_mtime);
      if (auto ok = tx->offer_file(info); !ok) {
        out.push(ev::FileFailed{name, ok.error().text()});
        continue;
      }
      f.size = info.size;
      f.progress = Progress{name, now, std::nullopt, info.size, 0};
      report_progress(f.progress, now, out);
      current.emplace(std::move(f));
      watch(now);
      return;
    }
    no_more = true;
    if (auto ok = tx->write_hex_header(Header{Frame::Fin, {}}); !ok)
      fail(Failure{Failure::Protocol, {}, ok.error().text()});
  }

  // The order matters: raw bytes first, then notices, other output, data, and last a new file.
  // Every step that did something starts over, so it returns only when the session ends or must
  // wait for the other end.
  std::optional<End> sender_turn(Clock::time_point now, Output& out) {
    for (;;) {
      if (tx->has_outgoing() && tx->outgoing_raw()) send_outgoing(out);
      switch (tx->report()) {
        case Sender::Notice::SessionAborted: return End::Aborted;
        case Sender::Notice::SessionEnded:
          if (tx->has_outgoing()) send_outgoing(out);
          return End::Normal;
        case Sender::Notice::FileFinished: finish_file(now, out); break;
        case Sender::Notice::None: break;
      }
      if (tx->has_outgoing()) {
        send_outgoing(out);
        continue;
      }
      if (auto want = tx->data_wanted()) {
        if (!current)
          fail(Failure{Failure::Protocol, {}, Error{Error::InvalidState}.text()});
        else
          answer(*want, now, out);
        continue;
      }
      if (next_wanted && !no_more && tx->ready_for_file()) {
        start_next_file(now, out);
        continue;
      }
      if (current) timing_armed = true;
      return std::nullopt;
    }
  }

  // --- both ---

  std::optional<Over> finish(End end, std::string_view rest, Output& out) {
    if (rx)
      out.send += rx->take_outgoing();
    else if (tx->has_outgoing())
      send_outgoing(out);
    Over over;
    if (end == End::Aborted) {
      abandon_download();
      // Only a download that this side broke off is drained, as its sender may still have data on
      // the way.
      over.drain = rx && final_event;
      // With no reason of our own, the abort came from the other end.
      out.push(final_event ? std::move(*final_event) : Event{ev::Failed{Failure::of(Failure::PeerCancelled)}});
    }
    over.normal_receiver = end == End::Normal && rx;
    // With "\r\n$ " two bytes are skipped and "$ " goes on to the terminal. With just "\r" the
    // read is used up and two more tail bytes may follow.
    std::size_t skip = 0;
    while (skip < kHeaderTail && skip < rest.size() && is_header_tail(rest[skip])) ++skip;
    // A read that ended inside the last header's tail leaves the rest of it to the next.
    if (skip == rest.size()) over.tail_left = kHeaderTail - skip;
    over.rest = std::string(rest.substr(skip));
    return over;
  }

  std::optional<Over> step(std::string_view input, Clock::time_point now, Output& out) {
    // Five CAN in a row, also across chunks, is the other end's abort. The data holds
    // a ZDLE (a CAN) every few dozen bytes, so the look jumps from one to the next.
    for (std::size_t i = 0; i < input.size();) {
      const void* can = std::memchr(input.data() + i, '\x18', input.size() - i);
      if (!can) {
        cancel_run = 0;
        break;
      }
      const auto at = std::size_t(static_cast<const char*>(can) - input.data());
      // Other bytes between two CANs end the run. Three at the end of one read and two at the
      // start of the next still make five.
      if (at > i) cancel_run = 0;
      i = at + 1;
      if (++cancel_run < 5) continue;
      std::size_t after = i;
      while (after < input.size() && input[after] == '\x18') ++after;
      abandon_download();
      // The other end's abort replaces a reason still waiting here, so the session reports one
      // ending.
      final_event.reset();
      out.push(ev::Failed{Failure::of(Failure::PeerCancelled)});
      return Over{std::string(input.substr(after)), false, false};
    }
    // Done before the input is fed, so the escaping asked for already applies to the answer to
    // that header.
    if (tx) scan_for_escctl(input);
    std::span<const std::uint8_t> in = bytes_of(input);
    for (;;) {
      auto end = rx ? receiver_turn(now, out) : sender_turn(now, out);
      if (end) return finish(*end, std::string_view(reinterpret_cast<const char*>(in.data()), in.size()), out);
      if (in.empty()) return std::nullopt;
      auto used = rx ? rx->feed(in) : tx->feed(in);
      if (!used) {
        // The rest of this input is dropped after an error. The loop goes round once more so that
        // a resulting abort or repeat request is sent now.
        ++errors;
        if (!used.error().tolerated() || errors > kMaxErrors) fail(Failure::of(Failure::Corrupt));
        in = {};
        continue;
      }
      if (*used == 0) return std::nullopt;
      in = in.subspan(*used);
    }
  }
};

// --- Output ---

void Output::push_display_bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  // Text joins the item before it only when that is text too, so events keep their place between
  // pieces of output.
  if (!items.empty())
    if (auto* s = std::get_if<std::string>(&items.back())) {
      s->append(bytes);
      return;
    }
  items.emplace_back(std::string(bytes));
}

// --- salvage ---

std::string salvage_text(std::string_view b) {
  // Looks for terminal text behind the remains of a broken-off transfer, such as a shell prompt.
  // Returns an empty string if there is none.
  std::size_t start = 0;
  if (auto end = last_subpacket_end(b)) {
    std::size_t i = *end + 2;
    // Passes the four checksum bytes after the subpacket end, each of which may have a ZDLE before
    // it. A buffer that ends among them holds no text yet.
    for (int crc = 0; crc < 4; ++crc) {
      if (i < b.size() && b[i] == '\x18') ++i;
      if (i >= b.size()) return {};
      ++i;
    }
    start = i;
  }
  auto readable = [](std::uint8_t c) { return (c >= 0x07 && c <= 0x0A) || c == 0x0D || c == 0x1B || c >= 0x20; };
  // An abort sequence is a run of CANs and backspaces, which must not reach the screen.
  auto skip_abort = [](std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == '\x08' || s[i] == '\x18')) ++i;
    return s.substr(i);
  };
  std::string_view rest = skip_abort(b.substr(start));
  if (base::is_valid_utf8(rest) &&
      std::all_of(rest.begin(), rest.end(), [&](char c) { return readable(std::uint8_t(c)); }))
    return std::string(rest);
  // Mixed with binary data, only the longest readable stretch at the end is kept.
  std::size_t tail = rest.size();
  while (tail > 0 && readable(std::uint8_t(rest[tail - 1]))) --tail;
  std::string_view run = rest.substr(tail);
  // An incomplete sequence at the very end is cut off.
  for (std::size_t k = 1; k <= 3 && k <= run.size(); ++k) {
    auto c = std::uint8_t(run[run.size() - k]);
    // A lead byte tells how long its sequence should be: for E2 82 at the end, E2 needs 3 bytes
    // and only 2 are there, so both go.
    if ((c & 0xC0) == 0xC0) {
      std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (need > k) run = run.substr(0, run.size() - k);
      break;
    }
    if ((c & 0xC0) != 0x80) break;
  }
  while (!run.empty() && !base::is_valid_utf8(run)) run.remove_prefix(base::utf8_step(run, 0).size);
  // Backspace counts as readable, so the stretch may begin with those of an abort sequence.
  return std::string(skip_abort(run));
}

// --- Driver ---

Driver::Driver() = default;
// A download still open is incomplete, so its file is removed.
Driver::~Driver() {
  if (auto* a = std::get_if<Active>(&state_)) a->session->abandon_download();
}

bool Driver::idle() const {
  return std::holds_alternative<Idle>(state_);
}

// Nothing is due while idle or while the user is choosing, so that choice has no time limit.
std::optional<Clock::time_point> Driver::deadline() const {
  if (auto* a = std::get_if<Active>(&state_)) return a->session->deadline;
  if (auto* d = std::get_if<Draining>(&state_)) return d->quiet;
  return std::nullopt;
}

Output Driver::feed(std::string_view bytes, Clock::time_point now, bool detect) {
  Output out;
  process(out, std::string(bytes), now, detect);
  return out;
}

// Matches the opening pattern byte by byte, with matched_ and held_ carrying over between reads.
// Returns true when the state has changed and `input` now holds the header for it; otherwise the
// text is in `out`.
bool Driver::detect_header(Output& out, std::string& input, Clock::time_point now) {
  std::string shown;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char b = input[i];
    if (matched_ == kOpeningPattern.size() && (b == '0' || b == '1')) {
      out.push_display_bytes(shown);
      // The pattern is put back in front, since parts of it may have come in earlier reads.
      std::string data = std::string(kOpeningPattern) + input.substr(i);
      matched_ = 0;
      held_.clear();
      // Any header found uses up the prepared files, even one that starts a download.
      auto prepared = std::exchange(prepared_, std::nullopt);
      const Direction direction = b == '0' ? Direction::Download : Direction::Upload;
      if (direction == Direction::Upload && prepared && now >= prepared->second &&
          now - prepared->second <= kPreparedFor) {
        start_upload(out, std::move(prepared->first), now);
        input = std::move(data);
        return true;
      }
      out.choose = direction;
      state_ = Awaiting{{}, direction};
      input = std::move(data);
      return true;
    }
    if (matched_ < kOpeningPattern.size() && b == kOpeningPattern[matched_]) {
      // The first two matched bytes are shown at once, so ordinary asterisks are not delayed;
      // later ones wait in held_ until the match completes or breaks.
      if (++matched_ <= 2)
        shown.push_back(b);
      else
        held_.push_back(b);
      continue;
    }
    shown += held_;
    held_.clear();
    // In "***" the last two asterisks can still open a header, so the count stays at 2; after any
    // other break a '*' counts as 1.
    matched_ = b == '*' ? (matched_ == 2 ? 2 : 1) : 0;
    shown.push_back(b);
  }
  out.push_display_bytes(shown);
  return false;
}

void Driver::process(Output& out, std::string input, Clock::time_point now, bool detect) {
  for (;;) {
    if (std::holds_alternative<Idle>(state_)) {
      if (drop_tail_ > 0 || drop_o_ > 0) {
        // What a session left behind, in whatever reads it comes: its tail, then "OO".
        std::size_t n = 0;
        // With two tail bytes due, reads of "\n" and then "OO$ " show only "$ ": the LF is
        // dropped, the first O ends the tail and both Os go.
        for (; drop_tail_ > 0 && n < input.size() && is_header_tail(input[n]); ++n) --drop_tail_;
        if (n < input.size()) drop_tail_ = 0;
        for (; drop_o_ > 0 && n < input.size() && input[n] == 'O'; ++n) --drop_o_;
        if (n == input.size()) return;
        drop_tail_ = drop_o_ = 0;
        input.erase(0, n);
      }
      if (!detect) {
        out.push_display_bytes(input);
        return;
      }
      if (!detect_header(out, input, now)) return;
      continue;
    }
    if (auto* w = std::get_if<Awaiting>(&state_)) {
      // The size is tested before adding, so one read may take it past kMaxHeld; what comes later
      // is dropped.
      if (w->held.size() < kMaxHeld) w->held += input;
      return;
    }
    if (auto* d = std::get_if<Draining>(&state_)) {
      d->buffer += input;
      // A sender that does not stop cannot keep the terminal waiting for ever: after kMaxDrain the
      // buffer is treated as ordinary input.
      if (now - d->start >= kMaxDrain) {
        input = std::move(d->buffer);
        state_ = Idle{};
        continue;
      }
      // salvage_text starts from the last subpacket end, so all before it can go and the buffer
      // stays small.
      if (auto end = last_subpacket_end(d->buffer))
        d->buffer.erase(0, *end);
      else if (d->buffer.size() > kMaxHeld)
        d->buffer.clear();
      // Each read restarts the quiet period; tick() ends the drain once it has run out.
      d->quiet = now + kQuiet;
      return;
    }
    // Changing state_ below destroys the session and leaves this reference dangling; from there on
    // only `over` is used.
    auto& active = std::get<Active>(state_);
    auto over = active.session->step(input, now, out);
    if (!over) return;
    const bool normal_receiver = over->normal_receiver;
    if (over->drain)
      state_ = Draining{{}, now + kQuiet, now};
    else
      state_ = Idle{};
    drop_tail_ = over->drain ? 0 : over->tail_left;
    if (normal_receiver) drop_o_ = 2;
    input = std::move(over->rest);
    if (input.empty()) return;
  }
}

void Driver::run_session(Output& out, std::string_view input, Clock::time_point now) {
  process(out, std::string(input), now, true);
}

// Queues the opening header but sends nothing yet: the caller must run process() afterwards. On
// failure the state is Idle, which the caller can test.
void Driver::start_upload(Output& out, std::vector<std::filesystem::path> files, Clock::time_point now) {
  auto s = std::make_unique<Session>();
  s->direction = Direction::Upload;
  s->tx.emplace();
  s->queue.assign(files.begin(), files.end());
  s->tx->set_window(s->window);
  if (auto ok = s->tx->write_hex_header(Header{Frame::RqInit, {}}); !ok) {
    out.push(ev::Failed{Failure{Failure::Protocol, {}, ok.error().text()}});
    out.send += kAbortSequence;
    state_ = Idle{};
    return;
  }
  out.push(ev::Started{std::nullopt, Direction::Upload});
  s->watch(now);
  state_ = Active{std::move(s)};
}

void Driver::cancel_waiting(Output& out) {
  out.send += kAbortSequence;
  out.push(ev::Cancelled{});
  state_ = Idle{};
}

Output Driver::control(ZmodemControl message, Clock::time_point now) {
  Output out;
  if (auto* chosen = std::get_if<control::Chosen>(&message)) {
    auto* waiting = std::get_if<Awaiting>(&state_);
    // An answer that comes after the wait has ended is ignored.
    if (!waiting) return out;
    if (auto* up = std::get_if<control::Upload>(&chosen->choice); up && waiting->direction == Direction::Upload) {
      // Taken out first, because start_upload replaces the state that holds it.
      std::string held = std::move(waiting->held);
      start_upload(out, std::move(up->files), now);
      if (!idle()) run_session(out, held, now);
      return out;
    }
    if (auto* down = std::get_if<control::Download>(&chosen->choice);
        down && waiting->direction == Direction::Download) {
      auto s = std::make_unique<Session>();
      s->rx.emplace();
      s->folder = down->folder;
      // The capability flags go in the fourth header byte, the same place scan_for_escctl reads
      // them from.
      if (auto ok = s->rx->write_hex_header(Header{Frame::RInit, {0, 0, 0, kCanFdx | kCanOvio | kCanFc32}}); !ok) {
        out.push(ev::Failed{Failure{Failure::Protocol, {}, ok.error().text()}});
        out.send += kAbortSequence;
        state_ = Idle{};
        return out;
      }
      out.push(ev::Started{down->folder, Direction::Download});
      s->watch(now);
      state_ = Active{std::move(s)};
      run_session(out, {}, now);
      return out;
    }
    // Any other choice, or one for the wrong direction, calls the transfer off.
    cancel_waiting(out);
    return out;
  }
  if (std::holds_alternative<control::Cancel>(message)) {
    if (std::holds_alternative<Awaiting>(state_)) {
      cancel_waiting(out);
    } else if (auto* a = std::get_if<Active>(&state_)) {
      // With an ending already waiting, a further cancel changes nothing and only runs the session
      // again.
      if (!a->session->final_event) a->session->fail(Event{ev::Cancelled{}});
      run_session(out, {}, now);
    } else if (auto* d = std::get_if<Draining>(&state_)) {
      // Cancelling a drain ends the wait early and shows the text found so far.
      std::string text = salvage_text(d->buffer);
      state_ = Idle{};
      process(out, std::move(text), now, true);
    }
    return out;
  }
  auto& prepare = std::get<control::PrepareUpload>(message);
  // An empty list withdraws an earlier one. Otherwise the time is noted, as detect_header uses the
  // files only within kPreparedFor.
  if (prepare.files.empty())
    prepared_.reset();
  else
    prepared_.emplace(std::move(prepare.files), now);
  return out;
}

Output Driver::tick(Clock::time_point now) {
  Output out;
  if (auto* a = std::get_if<Active>(&state_)) {
    Session& s = *a->session;
    if (now < s.deadline) return out;
    // After too many missed deadlines in a row the session fails. Before that a download repeats
    // its request, while an upload repeats its opening header only until the first answer.
    ++s.timeouts;
    s.deadline = now + kTimeout;
    if (s.timeouts > kMaxTimeouts) {
      if (!s.final_event) s.fail(Failure::of(Failure::NoAnswer));
    } else if (s.rx) {
      s.rx->repeat_request();
    } else if (s.tx->awaiting_first_rinit() && !s.tx->has_outgoing()) {
      (void)s.tx->write_hex_header(Header{Frame::RqInit, {}});
    }
    run_session(out, {}, now);
  } else if (auto* d = std::get_if<Draining>(&state_)) {
    if (now < d->quiet) return out;
    std::string text = salvage_text(d->buffer);
    state_ = Idle{};
    process(out, std::move(text), now, true);
  }
  return out;
}

Output Driver::connection_ended() {
  Output out;
  // A drain gets no event here, since its session has already reported how it ended.
  if (std::holds_alternative<Awaiting>(state_)) {
    out.push(ev::Failed{Failure::of(Failure::Disconnected)});
  } else if (auto* a = std::get_if<Active>(&state_)) {
    a->session->abandon_download();
    out.push(ev::Failed{Failure::of(Failure::Disconnected)});
  }
  state_ = Idle{};
  prepared_.reset();
  // Half a pattern from this connection must not be completed by the first bytes of the next.
  matched_ = 0;
  held_.clear();
  return out;
}

}  // namespace korvane::terminal::zmodem
