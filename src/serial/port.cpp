/*
 * Opens a serial device for exclusive use, sets its line and moves bytes through it with time
 * limits. Opening takes the descriptor, a lock, the line settings and then the baud rate, in that
 * order; a failure on the way closes the port again and comes back as an error kind with its
 * errno, which can be turned into text for the user. The descriptor is non-blocking, so all
 * waiting is done in poll(): reads wait up to a fixed limit, writes up to the caller's, and the
 * wait for input until a second descriptor stops it.
 */
#include "serial/port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "serial/baud_rate.h"
#include "terminal/translate.h"

namespace korvane::serial {
namespace {

using terminal::os_error_text;
using terminal::tr;
using Clock = std::chrono::steady_clock;

OpenError::Kind kind_of(int err) {
  // Sorts the errno of a failed open(). EBUSY is what a tty gives when another holder has claimed
  // it with TIOCEXCL.
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenError::Kind::NotFound;
    case EACCES:
    case EPERM: return OpenError::Kind::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK: return OpenError::Kind::Busy;
    default: return OpenError::Kind::Other;
  }
}

tcflag_t character_size(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Eight bits also stand in for any value outside 5 to 8.
    default: return CS8;
  }
}

int apply_line(int fd, const hosts::SerialSettings& s) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return errno;
  make_line_settings(tio, s);
  // This must come before the baud rate: tio still holds the speed read above, and writing it
  // afterwards would put the old one back.
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
  if (s.baud == 0) return EINVAL;
  if (int err = apply_baud_rate(fd, s.baud)) return err;
  // Opening raised DTR and RTS; a device must not take that as "a terminal is here".
  // A pty has no modem lines, so a refusal is fine.
  int lines = TIOCM_DTR;
  // Under hardware flow control RTS belongs to the driver, so it is left alone and DTR alone is
  // dropped.
  if (s.flow != hosts::FlowControl::Hardware) lines |= TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIC, &lines);
  return 0;
}

// The device's group, when joining it would help: not root's, and named.
std::optional<std::string> owning_group(const std::string& device) {
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || st.st_gid == 0) return std::nullopt;
  // An entry too long for this buffer makes the lookup fail, which counts as having no group to
  // name.
  std::vector<char> buf(4096);
  group g{};
  group* found = nullptr;
  if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  // gr_name points into buf, so the name is copied out before the buffer goes.
  return std::string(found->gr_name);
}

}  // namespace

void make_line_settings(termios& tio, const hosts::SerialSettings& s) {
  ::cfmakeraw(&tio);
  // cfmakeraw leaves some flags as the last user of the port set them, such as IXOFF, CSTOPB and
  // CRTSCTS. Clearing them here makes the result depend on the settings alone.
  tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  // With HUPCL off, closing the port does not lower the modem lines.
  tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  // CLOCAL ignores the carrier line, so a device that does not drive it still works; CREAD turns
  // the receiver on.
  tio.c_cflag |= CREAD | CLOCAL | character_size(s.data_bits);
  if (s.parity != hosts::Parity::None) {
    tio.c_cflag |= PARENB;
    if (s.parity == hosts::Parity::Odd) tio.c_cflag |= PARODD;
    // With IGNPAR and PARMRK cleared, a byte that fails the parity check is read as a zero byte.
    tio.c_iflag |= INPCK;
  }
  if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
  if (s.flow == hosts::FlowControl::Hardware) tio.c_cflag |= CRTSCTS;
  if (s.flow == hosts::FlowControl::Software) tio.c_iflag |= IXON | IXOFF;
  // Reads never wait inside the driver: poll() carries the time limit.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

SerialPort::~SerialPort() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult SerialPort::read(char* buffer, std::size_t size) {
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, int(kReadLimit.count()));
  if (ready == 0) return {ReadResult::Kind::TimedOut};
  if (ready < 0) {
    // A signal is reported like a timeout, so the caller simply reads again.
    if (errno == EINTR) return {ReadResult::Kind::TimedOut};
    return {ReadResult::Kind::Failed, 0, errno};
  }
  ssize_t n = ::read(fd_, buffer, size);
  if (n > 0) return {ReadResult::Kind::Data, std::size_t(n)};
  // poll() had reported the port ready, so zero bytes are taken as the end and not as a lack of
  // data.
  if (n == 0) return {ReadResult::Kind::End};
  if (errno == EAGAIN || errno == EINTR) return {ReadResult::Kind::TimedOut};
  return {ReadResult::Kind::Failed, 0, errno};
}

// Waits without a limit. True means a read is worth trying, false that stop became readable.
bool SerialPort::wait_readable(int stop) {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return true;  // the read that follows reports the failure
    }
    // Stop is looked at first, so it wins when both are ready. Anything else, a hang-up of the
    // port included, goes to the read, which reports it.
    if (fds[1].revents & POLLIN) return false;
    return true;
  }
}

std::expected<void, int> SerialPort::write_all(std::string_view bytes, std::chrono::milliseconds limit) {
  // One deadline for the whole call, looked at when the driver accepts no more. After a timeout
  // the bytes already accepted stay sent.
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
      continue;
    }
    // Zero for a non-empty write would otherwise repeat forever.
    if (n == 0) return std::unexpected(EIO);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::unexpected(errno);
    // Recomputed on each round: with a limit of 100 ms and a wake-up after 60, the next wait gets
    // 40. Less than a whole millisecond counts as none.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(ETIMEDOUT);
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR) return std::unexpected(errno);
  }
  return {};
}

// The break lasts until clear_break(); the caller decides how long.
bool SerialPort::set_break() {
  return ::ioctl(fd_, TIOCSBRK) == 0;
}
bool SerialPort::clear_break() {
  return ::ioctl(fd_, TIOCCBRK) == 0;
}

std::expected<SerialPort, OpenError> open_serial_port(const std::string& device,
                                                      const hosts::SerialSettings& settings) {
  // O_NONBLOCK keeps the open from waiting for a carrier and gives write_all its EAGAIN. O_NOCTTY
  // keeps the port from becoming the controlling terminal, and O_CLOEXEC keeps programs started
  // later from holding it open.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OpenError{kind_of(errno), errno});
  // From here the port owns the descriptor, so every early return below closes it, which also
  // gives up the lock.
  SerialPort port(fd);
  // Tabs and programs that lock ports see it taken; TIOCEXCL stops plain opens too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(OpenError{OpenError::Kind::Busy, errno});
  if (!::isatty(fd)) return std::unexpected(OpenError{OpenError::Kind::Other, ENOTTY});
  (void)::ioctl(fd, TIOCEXCL);
  if (int err = apply_line(fd, settings)) return std::unexpected(OpenError{OpenError::Kind::Other, err});
  return port;
}

std::string describe_serial_open_error(const std::string& device, const OpenError& error) {
  switch (error.kind) {
    case OpenError::Kind::NotFound: return tr("serial.open.not_found", {{"device", device}});
    case OpenError::Kind::Busy: return tr("serial.open.busy", {{"device", device}});
    case OpenError::Kind::PermissionDenied:
      // Names the group to join when there is a useful one; otherwise the plain refusal follows.
      if (auto group = owning_group(device))
        return tr("serial.open.denied_group", {{"device", device}, {"group", *group}});
      return tr("serial.open.denied", {{"device", device}});
    case OpenError::Kind::Other: break;
  }
  return tr("serial.open.failed", {{"device", device}, {"error", os_error_text(error.code)}});
}

std::expected<void, std::string> test_serial_port(const std::string& device, const hosts::SerialSettings& settings) {
  // A full open, settings included; the port closes again on return.
  auto port = open_serial_port(device, settings);
  if (!port) return std::unexpected(describe_serial_open_error(device, port.error()));
  return {};
}

}  // namespace korvane::serial
