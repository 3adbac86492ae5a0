/*
 * Checks the sorting of port names and the search for ports, mostly against a made-up tty class
 * folder and device folder in a temporary directory. FakeTtys lays out the entries,
 * list_serial_ports gets both folders as arguments, and an inotify watch on the device folder
 * proves that listing opens nothing. The last test runs on the real folders of the machine.
 */
#include "serial/ports.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/temp_dir.h"

namespace korvane::serial {
namespace {

namespace fs = std::filesystem;

TEST(SerialPortList, SortsAsPlainTextAndDropsRepeats) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // Digits are compared as characters and never read as numbers: COM10 comes before COM3 because
  // '1' is less than '3', and the twenty-digit name cannot overflow. Upper case sorts before lower
  // case.
  const Case cases[] = {
      {{"COM3", "COM10", "COM1"}, {"COM1", "COM10", "COM3"}},
      {{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB1"}, {"/dev/ttyACM0", "/dev/ttyUSB1"}},
      {{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyAMA0"}, {"/dev/ttyAMA0", "/dev/ttyS10", "/dev/ttyS2"}},
      {{"COM1", "COM", "COM01", "USB0", "COM9"}, {"COM", "COM01", "COM1", "COM9", "USB0"}},
      {{"x99999999999999999999", "x1"}, {"x1", "x99999999999999999999"}},
      {{"b", "B", "a"}, {"B", "a", "b"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sort_port_names(c.in), c.out);
}

// A tty class folder as the kernel lays it out: a port has a device behind it; a ttyS of
// the serial core says with its type whether a UART answered (0: none).
struct FakeTtys {
  // Has to stay the first member: the two paths below are initialised from it, in order of
  // declaration.
  testsupport::TempDir dir{"korvane-ttys"};
  fs::path class_folder = dir.path() / "class";
  fs::path dev_folder = dir.path() / "dev";

  FakeTtys() {
    fs::create_directories(class_folder);
    fs::create_directories(dir.path() / "devices" / "port");
    fs::create_directories(dev_folder);
  }
  // Without a `type` no such file is written, as for a USB tty, and the port still counts; `node`
  // false leaves out the entry in the device folder.
  void add(const std::string& name, bool device, std::optional<int> type, bool node = true) {
    const fs::path tty = class_folder / name;
    fs::create_directories(tty);
    if (device) fs::create_directory_symlink(dir.path() / "devices" / "port", tty / "device");
    if (type) std::ofstream(tty / "type") << *type << "\n";
    if (node) std::ofstream(dev_folder / name);
  }
};

TEST(SerialPortList, ListsTheTtysWithADeviceWithoutOpeningAny) {
  FakeTtys ttys;
  ttys.add("ttyS0", true, 4);
  ttys.add("ttyS1", true, 0);  // made by the kernel, no UART
  ttys.add("ttyS10", true, 4);
  ttys.add("ttyUSB0", true, std::nullopt);
  ttys.add("ttyACM3", true, std::nullopt);
  ttys.add("ttyACM10", true, std::nullopt);
  ttys.add("tty0", false, std::nullopt);  // a virtual terminal
  ttys.add("ptmx", false, std::nullopt);
  ttys.add("ttyUSB9", true, std::nullopt, false);  // no node here

  // Every open of a node in the folder would show here.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch starts after the nodes have been created, because creating them opens them and would
  // be counted.
  ASSERT_GE(::inotify_add_watch(watch, ttys.dev_folder.c_str(), IN_OPEN), 0);
  const std::string dev = ttys.dev_folder.string() + "/";
  EXPECT_EQ(
      list_serial_ports(ttys.class_folder, ttys.dev_folder),
      (std::vector<std::string>{dev + "ttyACM10", dev + "ttyACM3", dev + "ttyS0", dev + "ttyS10", dev + "ttyUSB0"}));
  char events[4096];
  // The descriptor does not block, so an empty queue gives -1 at once; a result above 0 would mean
  // an open was recorded.
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_LT(got, 0) << "a port was opened";
  ::close(watch);
}

TEST(SerialPortList, NoFolderNoPorts) {
  testsupport::TempDir dir{"korvane-ttys"};
  EXPECT_TRUE(list_serial_ports(dir.path() / "missing", dir.path()).empty());
  EXPECT_TRUE(list_serial_ports(dir.path(), dir.path()).empty());
}

TEST(SerialPortList, ListsOnlyDevicePathsThatExist) {
  // The result depends on the machine; with no serial ports the loop has nothing to check and the
  // test passes.
  for (const auto& name : list_serial_ports()) {
    EXPECT_TRUE(name.starts_with("/dev/")) << name;
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
}

}  // namespace
}  // namespace korvane::serial
