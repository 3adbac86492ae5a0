/*
 * Exercises the JSON reading, the merge into a host draft and the reply form, each on its own and
 * then as a round trip. Request texts go through the strict parser first, as they would in real
 * use, so number types and repeated keys are handled the same way. The refusals are matched by a
 * part of their text, or by the exact text key when the draft is changed.
 */
#include "serial/serial_fields.h"

#include <gtest/gtest.h>

#include "app/startup/strict_json.h"

namespace korvane::serial {
namespace {

// A text that does not parse is reported as a failure, and the null returned in its place lets the
// test go on without reading an empty result.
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
    // The empty default is found in every string, so a case that leaves it out would check only
    // that the input is refused.
    const char* error_has = "";
  };
  // The number limits are tried one past the end: 4294967296 is 2^32, the first value too large
  // for the baud rate, and 256 the first too large for data bits. A null parity has to compare
  // equal to a parity left out.
  const Case cases[] = {
      {R"({"device": "/dev/ttyUSB0", "baud": 9600})", two},
      {R"({"device": "/dev/ttyUSB0", "baud": 9600, "parity": null})", two},
      {R"({"device": "COM3", "baud": 57600, "data_bits": 7, "parity": "even", "stop_bits": 2,
           "flow_control": "xon_xoff"})",
       full},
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
  // Two layers are checked: the read succeeds, and the optional inside it is empty because nothing
  // was given.
  auto none = read_serial_fields(Json());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // A key given twice never reaches the reader: the request's parser names it.
  auto twice = startup::parse_json_strict(R"({"baud": 1, "baud": 2})");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("baud"), std::string::npos);
}

TEST(SerialFields, RepliesAndProtocolWords) {
  // The baud rate is left alone, so the 115200 in the reply is the default of SerialSettings.
  hosts::SerialSettings line;
  line.data_bits = 7;
  line.parity = hosts::Parity::Even;
  line.stop_bits = 2;
  line.flow = hosts::FlowControl::Software;
  Json host = Json::object();
  host["protocol"] = protocol_name(line);
  write_serial_fields(host, line, "/dev/ttyS0");
  // Comparing the whole text also fixes the order of the keys, which a comparison of single values
  // would miss.
  EXPECT_EQ(host.dump(),
            R"({"protocol":"serial","serial":{"device":"/dev/ttyS0","baud":115200,"data_bits":7,"parity":"even",)"
            R"("stop_bits":2,"flow_control":"xon_xoff"}})");
  Json ssh = Json::object();
  // A host that is not serial gets no key at all, not a null one, even though a device text is
  // passed in.
  write_serial_fields(ssh, hosts::ProtocolSsh{}, "x");
  EXPECT_FALSE(ssh.contains("serial"));
  EXPECT_EQ(protocol_name(hosts::ProtocolTelnet{}), "telnet");

  EXPECT_EQ(read_protocol("telnet"), ProtocolWord::Telnet);
  auto rdp = read_protocol("rdp");
  ASSERT_FALSE(rdp);
  EXPECT_NE(rdp.error().find("`rdp`, expected one of `ssh`, `telnet` or `serial`"), std::string::npos);
}

TEST(SerialFields, GivenFieldsChangeOnlyTheirPartOfTheDraft) {
  hosts::HostInput existing;
  existing.address = "/dev/ttyS1";
  existing.protocol = hosts::SerialSettings{9600, 7, hosts::Parity::Odd, 2, hosts::FlowControl::Hardware};
  hosts::HostInput from_ssh;
  from_ssh.address = "example.host";
  struct Case {
    const char* json;
    const hosts::HostInput* draft;
    std::string address;          // after, when accepted
    hosts::SerialSettings line;   // after, when accepted
    const char* error = nullptr;  // the refusal's text key
  };
  // A complete line is expected in each accepted case, so a field that was not given but changed
  // anyway shows up. With data bits 4 and stop bits 3 both are wrong, and the data bits are
  // reported because they are checked first. A baud rate of 0 is accepted at this stage.
  const Case cases[] = {
      {R"({"baud": 57600})", &existing, "/dev/ttyS1", {57600, 7, hosts::Parity::Odd, 2, hosts::FlowControl::Hardware}},
      {R"({"device": "/dev/ttyUSB0", "parity": "none"})",
       &existing,
       "/dev/ttyUSB0",
       {9600, 7, hosts::Parity::None, 2, hosts::FlowControl::Hardware}},
      // A draft that was not serial starts from the new host's line.
      {R"({"device": "/dev/ttyACM0"})", &from_ssh, "/dev/ttyACM0", hosts::SerialSettings{}},
      {R"({"baud": 0, "data_bits": 5, "stop_bits": 1, "flow_control": "none"})",
       &existing,
       "/dev/ttyS1",
       {0, 5, hosts::Parity::Odd, 1, hosts::FlowControl::None}},
      {R"({"data_bits": 9})", &existing, "", {}, "cli.host.data_bits"},
      {R"({"data_bits": 4, "stop_bits": 3})", &existing, "", {}, "cli.host.data_bits"},
      {R"({"device": "/dev/ttyUSB9", "stop_bits": 0})", &existing, "", {}, "cli.host.stop_bits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto fields = read_serial_fields(parsed(c.json));
    ASSERT_TRUE(fields && *fields);
    // Each case works on its own copy, as several share the same starting draft and compare
    // against it afterwards.
    hosts::HostInput draft = *c.draft;
    auto applied = apply_serial_fields(draft, **fields);
    if (c.error) {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error(), c.error);
      // The case with a valid device and stop bits 0 matters most here: the new device must not
      // reach the draft when a later field is refused.
      EXPECT_EQ(draft, *c.draft) << "a refused change leaves the draft alone";
      continue;
    }
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(draft.address, c.address);
    // Wrapping the line in a Protocol compares the kind of host as well as the values, so a draft
    // that stayed SSH would fail.
    EXPECT_EQ(draft.protocol, hosts::Protocol(c.line));
  }
}

TEST(SerialFields, WhatARepliesShowsCanBeGivenBack) {
  hosts::HostInput host;
  host.address = "/dev/ttyUSB2";
  host.protocol = hosts::SerialSettings{230400, 6, hosts::Parity::Even, 2, hosts::FlowControl::Software};
  Json reply = Json::object();
  write_serial_fields(reply, host.protocol, host.address);
  // The reply goes through text and the strict parser instead of being handed over as it is, so
  // the numbers are read back with the types a real request would have.
  auto fields = read_serial_fields(parsed(reply["serial"].dump()));
  ASSERT_TRUE(fields && *fields);
  // Starts as a default host, so the address and the line can only match if they came through the
  // JSON.
  hosts::HostInput back;
  ASSERT_TRUE(apply_serial_fields(back, **fields));
  EXPECT_EQ(back.address, host.address);
  EXPECT_EQ(back.protocol, host.protocol);
}

}  // namespace
}  // namespace korvane::serial
