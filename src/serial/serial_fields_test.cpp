#include "serial/serial_fields.h"

#include <gtest/gtest.h>

#include "app/startup/strict_json.h"

namespace korvane::serial {
namespace {

Json parsed(std::string_view text) {
  auto json = startup::parse_json_strict(text);
  EXPECT_TRUE(json) << text;
  return json ? *json : Json();
}

TEST(SerialFields, RequestsReadWhatIsGivenAndRefuseTheRest) {
  SerialFields two;
  two.device = "/dev/ttyUSB0";
  two.baud = 9600;
  SerialFields full{"COM3", 57600, 7, hosts::Parity::Even, 2, hosts::FlowControl::Software};
  struct Case {
    const char* json;
    std::optional<SerialFields> fields;  // none: refused
    const char* error_has = "";
  };
  const Case cases[] = {
      {R"({"device": "/dev/ttyUSB0", "baud": 9600})", two},
      {R"({"device": "/dev/ttyUSB0", "baud": 9600, "parity": null})", two},
      {R"({"device": "COM3", "baud": 57600, "data_bits": 7, "parity": "even", "stop_bits": 2,
           "flow_control": "xon_xoff"})", full},
      {R"({"speed": 9600})", std::nullopt, "`speed`, expected one of `device`, `baud`, `data_bits`"},
      {R"({"parity": "mark"})", std::nullopt, "`mark`, expected one of `none`, `odd` or `even`"},
      {R"({"flow_control": "rts-cts"})", std::nullopt, "`rts-cts`"},
      {R"({"baud": -1})", std::nullopt, "serial.baud"},
      {R"({"baud": 4294967296})", std::nullopt, "serial.baud"},
      {R"({"data_bits": 256})", std::nullopt, "serial.data_bits"},
      {R"({"stop_bits": "1"})", std::nullopt, "invalid type: string \"1\""},
      {R"("serial")", std::nullopt, "an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = read_serial_fields(parsed(c.json));
    if (c.fields) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, c.fields);
    } else {
      ASSERT_FALSE(read);
      EXPECT_NE(read.error().find(c.error_has), std::string::npos) << read.error();
    }
  }
  auto none = read_serial_fields(Json());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A key given twice never reaches the reader: the request's parser names it.
  auto twice = startup::parse_json_strict(R"({"baud": 1, "baud": 2})");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("baud"), std::string::npos);
}

TEST(SerialFields, RepliesAndProtocolWords) {
  hosts::SerialSettings line;
  line.data_bits = 7;
  line.parity = hosts::Parity::Even;
  line.stop_bits = 2;
  line.flow = hosts::FlowControl::Software;
  Json host = Json::object();
  host["protocol"] = protocol_name(line);
  write_serial_fields(host, line, "/dev/ttyS0");
  EXPECT_EQ(host.dump(),
            R"({"protocol":"serial","serial":{"device":"/dev/ttyS0","baud":115200,"data_bits":7,"parity":"even",)"
            R"("stop_bits":2,"flow_control":"xon_xoff"}})");
  Json ssh = Json::object();
  write_serial_fields(ssh, hosts::ProtocolSsh{}, "x");
  EXPECT_FALSE(ssh.contains("serial"));
  EXPECT_EQ(protocol_name(hosts::ProtocolTelnet{}), "telnet");

  EXPECT_EQ(read_protocol("telnet"), ProtocolWord::Telnet);
  auto rdp = read_protocol("rdp");
  ASSERT_FALSE(rdp);
  EXPECT_NE(rdp.error().find("`rdp`, expected one of `ssh`, `telnet` or `serial`"), std::string::npos);
}

}  // namespace
}  // namespace korvane::serial
