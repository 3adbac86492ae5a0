// The feed download against a Python https server on loopback with certificates of a
// test authority: the size cap, 404 as no feed, status errors, and what is refused (an
// unknown authority, a wrong name, plain http, redirects away from https or too many).
#include "promotion/feed_fetcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::promotion {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kServer[] = R"PY(
import http.server, ssl, sys
port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        p = self.path
        if p.startswith("/size/"): self.send(200, b"x" * int(p[6:]))
        elif p == "/agent": self.send(200, self.headers.get("User-Agent", "").encode())
        elif p == "/missing": self.send(404)
        elif p.startswith("/status/"): self.send(int(p[8:]))
        elif p == "/to-http": self.send(302, headers=[("Location", "http://127.0.0.1:%d/size/3" % port)])
        elif p.startswith("/hop/"):
            n = int(p[5:])
            self.send(302, headers=[("Location", "/size/5" if n == 0 else "/hop/%d" % (n - 1))])
        else: self.send(404)
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
httpd.serve_forever()
)PY";

void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testsupport::run(argv, 30s);
  ASSERT_EQ(r.exit_code, 0) << r.output;
}

// A test authority and a server certificate for `san` signed by it.
void make_certificates(const fs::path& dir, const std::string& name, const std::string& san) {
  const auto p = [&](const std::string& f) { return (dir / f).string(); };
  if (!fs::exists(dir / "ca.pem"))
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("ca.key"),
             "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Korvane test authority"});
  std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << san << "\n";
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p(name + ".key"), "-out",
           p(name + ".csr"), "-subj", "/CN=" + name});
  openssl({"x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial", "-out",
           p(name + ".pem"), "-days", "2", "-extfile", p(name + ".ext")});
}

class HttpsServer {
 public:
  HttpsServer(const fs::path& dir, const std::string& name) {
    std::ofstream(dir / "server.py") << kServer;
    port_ = testsupport::free_loopback_port();
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"python3", (dir / "server.py").string(), std::to_string(port_),
                                 (dir / (name + ".pem")).string(), (dir / (name + ".key")).string()});
    EXPECT_TRUE(testsupport::wait_for_port(port_, 10s));
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::uint16_t port_ = 0;
  std::unique_ptr<testsupport::ChildProcess> process_;
};

class FeedFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir("korvane-feed");
    make_certificates(dir_->path(), "loopback", "IP:127.0.0.1");
    make_certificates(dir_->path(), "other-name", "DNS:feed.example");
    good_ = new HttpsServer(dir_->path(), "loopback");
  }
  static void TearDownTestSuite() {
    delete good_;
    delete dir_;
  }
  static HttpFeedFetcher trusting() { return HttpFeedFetcher({.ca_file = dir_->path() / "ca.pem"}); }

  static testsupport::TempDir* dir_;
  static HttpsServer* good_;
};
testsupport::TempDir* FeedFetch::dir_ = nullptr;
HttpsServer* FeedFetch::good_ = nullptr;

TEST_F(FeedFetch, TheBodyUpToTheCapAndTheStatuses) {
  auto fetcher = trusting();
  auto whole = fetcher.fetch(good_->url("/size/64"), 64);
  ASSERT_TRUE(std::holds_alternative<FeedBody>(whole)) << std::get<FeedError>(whole).text;
  EXPECT_EQ(std::get<FeedBody>(whole).bytes, std::string(64, 'x'));
  auto over = fetcher.fetch(good_->url("/size/65"), 64);
  ASSERT_TRUE(std::holds_alternative<FeedError>(over));
  EXPECT_EQ(std::get<FeedError>(over).kind, FeedError::Kind::TooLarge);
  EXPECT_TRUE(std::holds_alternative<NoFeed>(fetcher.fetch(good_->url("/missing"), 64)));
  for (std::uint16_t status : {500, 503}) {
    auto failed = fetcher.fetch(good_->url("/status/" + std::to_string(status)), 64);
    ASSERT_TRUE(std::holds_alternative<FeedError>(failed)) << status;
    EXPECT_EQ(std::get<FeedError>(failed).kind, FeedError::Kind::Status);
    EXPECT_EQ(std::get<FeedError>(failed).status, status);
  }
  auto agent = fetcher.fetch(good_->url("/agent"), 200);
  ASSERT_TRUE(std::holds_alternative<FeedBody>(agent));
  EXPECT_EQ(std::get<FeedBody>(agent).bytes, feed_user_agent());
  EXPECT_TRUE(feed_user_agent().starts_with("Korvane/0.1.22 (linux; "));
  // Redirects within https are followed, a few of them.
  auto hops = fetcher.fetch(good_->url("/hop/2"), 64);
  ASSERT_TRUE(std::holds_alternative<FeedBody>(hops));
  EXPECT_EQ(std::get<FeedBody>(hops).bytes, "xxxxx");
}

TEST_F(FeedFetch, WhatIsRefused) {
  HttpsServer wrong_name(dir_->path(), "other-name");
  struct Case {
    const char* name;
    HttpFeedFetcher fetcher;
    std::string url;
  };
  Case cases[] = {
      {"an authority the system does not know", HttpFeedFetcher(), good_->url("/size/3")},
      {"a certificate for another name", trusting(), wrong_name.url("/size/3")},
      {"plain http", trusting(), "http://127.0.0.1:9/size/3"},
      {"a redirect to http", trusting(), good_->url("/to-http")},
      {"too many redirects", trusting(), good_->url("/hop/" + std::to_string(kMaxFeedRedirects + 1))},
  };
  for (auto& c : cases) {
    auto result = c.fetcher.fetch(c.url, 64);
    ASSERT_TRUE(std::holds_alternative<FeedError>(result)) << c.name;
    EXPECT_EQ(std::get<FeedError>(result).kind, FeedError::Kind::Request) << c.name;
    EXPECT_FALSE(std::get<FeedError>(result).text.empty()) << c.name;
  }
}

}  // namespace
}  // namespace korvane::promotion
