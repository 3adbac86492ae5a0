// Opening real ptys as serial ports: line settings, the open errors and their texts.
#include "serial/port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "i18n/lookup.h"
#include "serial/testing/line_baud_rate.h"
#include "serial/testing/pty_pair.h"
#include "serial/testing/serial_port_watch.h"

namespace korvane::serial {
namespace {

using testing::PtyPair;

// Works on a bare termios with no device behind it, so it can cover the 5, 6 and 7 bit sizes and
// the parity modes that a pty would not keep.
TEST(SerialOpen, LineSettingsInRawMode) {
  struct Case {
    hosts::SerialSettings settings;
    tcflag_t size;
    bool parity, odd, two_stop, rtscts, xon;
  };
  using hosts::FlowControl;
  using hosts::Parity;
  const Case cases[] = {
      {{115200, 8, Parity::None, 1, FlowControl::None}, CS8, false, false, false, false, false},
      {{9600, 7, Parity::Even, 2, FlowControl::Software}, CS7, true, false, true, false, true},
      {{19200, 5, Parity::Odd, 1, FlowControl::Hardware}, CS5, true, true, false, true, false},
      {{1200, 6, Parity::None, 1, FlowControl::None}, CS6, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    termios tio{};
    // The struct starts with the cooked-mode flags and the opposite control bits set, so a case
    // passes only if make_line_settings clears bits as well as setting them. The first case wants
    // one stop bit and no parity, yet begins with CSTOPB and PARENB on.
    tio.c_lflag = ICANON | ECHO | ISIG;
    tio.c_iflag = ICRNL | IXON;
    tio.c_oflag = OPOST;
    tio.c_cflag = CSTOPB | PARENB | HUPCL;
    make_line_settings(tio, c.settings);
    // The character size is a field of several bits, not a flag, so the masked value is compared
    // whole. CS5 is 0 on Linux, where a test for a set bit could not tell it from nothing set.
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(bool(tio.c_cflag & PARENB), c.parity);
    EXPECT_EQ(bool(tio.c_cflag & PARODD), c.odd);
    EXPECT_EQ(bool(tio.c_iflag & INPCK), c.parity);
    EXPECT_EQ(bool(tio.c_cflag & CSTOPB), c.two_stop);
    EXPECT_EQ(bool(tio.c_cflag & CRTSCTS), c.rtscts);
    EXPECT_EQ(bool(tio.c_iflag & IXON), c.xon);
    EXPECT_EQ(bool(tio.c_iflag & IXOFF), c.xon);
    // CLOCAL makes the line ignore the carrier signal, and without HUPCL the last close does not
    // drop the modem lines.
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_FALSE(tio.c_cflag & HUPCL);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_iflag & (ICRNL | INLCR | IGNCR));
    EXPECT_FALSE(tio.c_oflag & OPOST);
  }
}

TEST(SerialOpen, APtyTakesTheSpeedStopBitsAndFlowControl) {
  // A pty keeps 8 data bits and no parity whatever it is told; the rest sticks.
  const hosts::SerialSettings cases[] = {
      {115200, 8, hosts::Parity::None, 1, hosts::FlowControl::None},
      {9600, 8, hosts::Parity::None, 2, hosts::FlowControl::Software},
      {250000, 8, hosts::Parity::None, 1, hosts::FlowControl::Hardware},  // not a classic rate
  };
  // One pty serves all the cases: each port is destroyed at the end of its pass, and if it still
  // held the device then, the next open would be refused as Busy.
  PtyPair pair;
  for (const auto& c : cases) {
    auto port = open_serial_port(pair.port(), c);
    ASSERT_TRUE(port) << port.error().code;
    // 250000 has no classic speed constant, so the rate is asked of the line through a helper
    // instead of being read from the termios below.
    EXPECT_EQ(testing::line_baud_rate(testing::fd(*port)), c.baud);
    termios tio{};
    ASSERT_EQ(::tcgetattr(testing::fd(*port), &tio), 0);
    EXPECT_EQ(bool(tio.c_cflag & CSTOPB), c.stop_bits == 2);
    EXPECT_EQ(bool(tio.c_cflag & CRTSCTS), c.flow == hosts::FlowControl::Hardware);
    EXPECT_EQ(bool(tio.c_iflag & IXON), c.flow == hosts::FlowControl::Software);
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  }
  // A rate of 0 is turned down here, at the open; apply_serial_fields lets it through into a
  // host's settings.
  EXPECT_FALSE(open_serial_port(pair.port(), {0, 8, hosts::Parity::None, 1, hosts::FlowControl::None}));
}

// A device that holds its clear-to-send line low takes nothing more; a pty whose other
// end nobody reads holds the writer back the same way. The write gives up at its limit
// with ETIMEDOUT rather than blocking the terminal's transport thread.
TEST(SerialWrite, AHeldBackLineTimesOutAtTheWriteLimit) {
  // The test holds the master end itself and never reads from it, so whatever the port writes
  // stays in the pty's buffer until that is full.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  // The slave side cannot be opened before the master is unlocked, so this has to come before
  // open_serial_port.
  ASSERT_EQ(::unlockpt(master), 0);
  // ptsname may return a static buffer that a later call overwrites; the string keeps its own
  // copy.
  const std::string device = ::ptsname(master);
  auto port = open_serial_port(device, {115200, 8, hosts::Parity::None, 1, hosts::FlowControl::Hardware});
  ASSERT_TRUE(port) << describe_serial_open_error(device, port.error());
  // 1 MiB (1048576 bytes) is far more than a pty buffers, so the write cannot finish and has to
  // run into its limit.
  const std::string burst(std::size_t(1) << 20, 'x');
  // 300 ms stands in for the default of 10 s to keep the test short.
  auto written = port->write_all(burst, std::chrono::milliseconds(300));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), ETIMEDOUT);
  ::close(master);
}

TEST(SerialOpen, FailuresSayWhatWentWrong) {
  // The expected texts below are the English ones, so the locale is set before any error is
  // described.
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::TempDir dir;
  auto plain = dir.write("plain-file", "x");
  const std::string missing = (dir.path() / "ttyUSB9").string();

  auto none = open_serial_port(missing, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, OpenError::Kind::NotFound);
  EXPECT_EQ(describe_serial_open_error(missing, none.error()), "Couldn’t find the serial port " + missing);

  // An ordinary file can be opened but refuses terminal calls with ENOTTY, which is error 25 on
  // Linux; the system's own words and the number end up in the text.
  auto file = open_serial_port(plain.string(), {});
  ASSERT_FALSE(file);
  EXPECT_EQ(describe_serial_open_error(plain.string(), file.error()),
            "Couldn’t open the serial port " + plain.string() + ": Inappropriate ioctl for device (os error 25)");

  // A port this program (another tab) holds.
  PtyPair pair;
  // `first` has to stay alive to the end of the test, as it is what keeps the port taken for both
  // attempts below.
  auto first = open_serial_port(pair.port(), {});
  ASSERT_TRUE(first);
  auto second = open_serial_port(pair.port(), {});
  ASSERT_FALSE(second);
  EXPECT_EQ(describe_serial_open_error(pair.port(), second.error()),
            "The serial port " + pair.port() + " is in use by another tab or program");
  EXPECT_EQ(test_serial_port(pair.port(), {}).error(), describe_serial_open_error(pair.port(), second.error()));
}

TEST(SerialOpen, ATestLeavesThePortFreeForTheTerminal) {
  PtyPair pair;
  // The port has to be closed again before test_serial_port returns, or the open on the next line
  // would be Busy.
  EXPECT_TRUE(test_serial_port(pair.port(), {}));
  EXPECT_TRUE(open_serial_port(pair.port(), {}));
}

TEST(SerialOpen, PermissionDeniedNamesTheGroupToJoinNotABusyPort) {
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::TempDir dir;
  auto device = dir.write("ttyACM0", "", 0660).string();
  // The error is made by hand: the group is looked up from the device file when the text is built,
  // so no failed open is needed to check the wording.
  const OpenError denied{OpenError::Kind::PermissionDenied, EACCES};
  const std::string plain = "You don’t have permission to open the serial port " + device;
  // Permission bits do not stop root, so the refused open further down cannot be staged; root can
  // change the file's group instead, and checks both wordings here.
  if (::geteuid() == 0) {
    // A device of root's group: joining it is no advice.
    EXPECT_EQ(describe_serial_open_error(device, denied), plain);
    ASSERT_EQ(::chown(device.c_str(), 0, 20), 0);  // Debian's dialout
    EXPECT_EQ(describe_serial_open_error(device, denied),
              plain + ". Add your user to the dialout group, then log in again.");
    GTEST_SKIP() << "root opens any device";
  }
  ::chmod(device.c_str(), 0);
  // Mode 0 denies even the file's owner, so the open fails with EACCES for any user without root's
  // rights.
  auto refused = open_serial_port(device, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OpenError::Kind::PermissionDenied);
  // Only the first sentence is looked for, since whether a group is suggested depends on the group
  // of the user who runs the tests.
  EXPECT_NE(describe_serial_open_error(device, refused.error()).find(plain), std::string::npos);
}

}  // namespace
}  // namespace korvane::serial
