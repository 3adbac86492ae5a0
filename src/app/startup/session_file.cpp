#include "app/startup/session_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#include "app/startup/link_password.h"
#include "app/startup/letter_case.h"
#include "base/unicode.h"

namespace korvane::startup {
namespace {

constexpr std::size_t kMaxSessionBytes = 1024 * 1024;

std::string decode_with(QStringConverter::Encoding encoding, std::string_view bytes) {
  QStringDecoder decoder(encoding);
  return QString(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))).toStdString();
}

std::string decode_gb18030(std::string_view bytes) {
  QStringDecoder decoder("GB18030");
  if (!decoder.isValid()) return base::utf8_lossy(bytes);
  return QString(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))).toStdString();
}

}  // namespace

std::string decode_session_bytes(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return base::utf8_lossy(bytes.substr(3));
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
    return decode_with(QStringConverter::Utf16LE, bytes.substr(2));
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
    return decode_with(QStringConverter::Utf16BE, bytes.substr(2));
  if (bytes.size() >= 2 && at(0) != 0 && at(1) == 0) return decode_with(QStringConverter::Utf16LE, bytes);
  if (bytes.size() >= 2 && at(0) == 0 && at(1) != 0) return decode_with(QStringConverter::Utf16BE, bytes);
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  return decode_gb18030(bytes);
}

SessionFile read_session_file(const std::string& path) {
  SessionFile file{path, SessionMissing{}};
  // Without blocking: a FIFO or a terminal named here must not hold the start for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) file.text = SessionFailed{std::strerror(errno)};
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    file.text = SessionFailed{S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                              : st.st_mode != 0   ? std::string("not a regular file")
                                                  : std::strerror(err)};
    ::close(fd);
    return file;
  }
  std::string bytes;
  bytes.resize(kMaxSessionBytes);
  std::size_t filled = 0;
  while (filled < kMaxSessionBytes) {
    const ssize_t n = ::read(fd, bytes.data() + filled, kMaxSessionBytes - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.text = SessionFailed{std::strerror(errno)};
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  file.text = decode_session_bytes(bytes);
  return file;
}

}  // namespace korvane::startup
