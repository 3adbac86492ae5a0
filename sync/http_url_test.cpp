// How an http or https address the user typed is read: its host as a browser reads it.
#include "sync/http_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "sync/store_url.h"

namespace korvane::sync {
namespace {

using namespace std::string_view_literals;

struct HostCase {
  std::string_view text;
  std::optional<std::string_view> host;  // none: refused
};

TEST(HttpUrl, HostsAreReadAsTheUrlStandardReadsThem) {
  for (const HostCase& c : std::vector<HostCase>{
           // What worked before keeps working.
           {"https://Dav.Example/remote.php", "dav.example"},
           {"http://[::1]:8080/dav", "::1"},
           {"http://[0:0:0:0:0:0:0:1]/", "::1"},
           {"http://0x7f.1", "127.0.0.1"},
           {"http://1.2.3.4.", "1.2.3.4"},
           {"http://ex%41mple.com", "example.com"},
           {"http://a-.b_c.example", "a-.b_c.example"},
           {"http://xn--bcher-kva.example", "xn--bcher-kva.example"},
           // An IPv6 address is checked over its whole length, a NUL or a zone included.
           {"http://[::1\0zz.evil]:8080/x"sv, std::nullopt},
           {"http://[::1%25eth0]/", std::nullopt},
           {"http://[::1%eth0]/", std::nullopt},
           {"http://[::1 ]/", std::nullopt},
           {"http://[::g]/", std::nullopt},
           // A name past ASCII, typed or percent-encoded, is sent in its ASCII form.
           {"http://Bücher.example/", "xn--bcher-kva.example"},
           {"http://b%C3%BCcher.example/", "xn--bcher-kva.example"},
           {"http://%C3%A9/", "xn--9ca"},
           {"http://ＥＸ.com/", "ex.com"},
           {"http://１２７.0.0.1/", "127.0.0.1"},
           {"http://example。com/", "example.com"},
           // Bytes that are not UTF-8, and names IDNA refuses, are refused.
           {"http://%FF/", std::nullopt},
           {"http://\xff/", std::nullopt},
           {"http://caf%C3/", std::nullopt},
           {"http://a\u200Db.example/", std::nullopt},  // a joiner between letters
           {"http://\u00AD/", std::nullopt},            // maps to nothing
           {"http://xn--abc-.example/", std::nullopt},  // Punycode of plain ASCII
           {"http://\uFFFD.example/", std::nullopt},
           // So are the forbidden characters, however they arrive.
           {"http://%00.example"sv, std::nullopt},
           {"http://a\0b.example"sv, std::nullopt},
           {"http://a%2Fb.example", std::nullopt},
           {"http://a%25b.example", std::nullopt},
           {"http://a%b.example", std::nullopt},
           {"http://\uFF0541/", std::nullopt},  // a full-width "%"
           {"http://a\x7f/", std::nullopt},
           {"http://a^b/", std::nullopt},
           {"http://a|b/", std::nullopt},
       }) {
    const auto parsed = parse_http_url(c.text);
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text << " -> " << (parsed ? parsed->host : "refused");
    if (parsed) {
      EXPECT_EQ(parsed->host, *c.host) << c.text;
    }
  }
}

// The conversion takes time in the square of the labels: a name of a megabyte's worth of them,
// which no DNS name can be, is refused at once instead of holding the reader for minutes.
TEST(HttpUrl, AHostTooLongForAnyNameIsRefusedBeforeItsConversion) {
  std::string many;
  for (int i = 0; i < 333'000; ++i) many += "\u00e9.";
  EXPECT_FALSE(parse_http_url("http://" + many + "example/").has_value());
  std::string longest_resolvable;
  for (int i = 0; i < 4; ++i) longest_resolvable += std::string(56, 'a') + "\u00e9.";
  const auto parsed = parse_http_url("http://" + longest_resolvable + "example/");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->host.starts_with("xn--")) << parsed->host;
}

TEST(HttpUrl, TheAddressSentCarriesTheAsciiHost) {
  const auto parsed = parse_http_url(" HTTP://me@Bücher.example:8443\\dav\\My Sync?x#y ");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text, "http://me@xn--bcher-kva.example:8443/dav/My%20Sync?x#y");
  const auto v6 = parse_http_url("https://[0::1]/dav");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->text, "https://[::1]/dav");
}

// A store opened from an address the Standard refuses does not fall back on libcurl's more
// lenient reading.
TEST(HttpUrl, StoresRefuseWhatTheReaderRefuses) {
  for (std::string_view text : {"http://%FF/dav/"sv, "http://\xff/dav/"sv, "https://[::1\0zz]/dav/"sv,
                                "http://999.1.1.1/dav/"sv, "http://a\u200Db.example/"sv}) {
    const auto parsed = parse_store_url(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().reason.starts_with("not an address: ")) << parsed.error().reason;
  }
  const auto idn = parse_store_url("https://café.example/dav/");
  ASSERT_TRUE(idn) << idn.error().reason;
  EXPECT_EQ(idn->host, "xn--caf-dma.example");
  EXPECT_EQ(idn->text, "https://xn--caf-dma.example/dav/");
}

}  // namespace
}  // namespace korvane::sync
