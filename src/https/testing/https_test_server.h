#pragma once

// Test support: a Python https server on loopback with certificates of a test authority.
// GET /size/N (N bytes), /agent (the User-Agent back), /missing (404) and /status/N (each
// with a 1000-byte error page),
// /to-http (a redirect to plain http), /hop/N (N redirects, then 5 bytes), /files/NAME
// (a file of the server's folder, 404 when absent; every such request is logged in
// "requests.log"); POST /events stores the body in "posted-K.json" and the App-Key
// header in "posted-K.key" and answers with the status in "post-status" (else 200).
// Faults of a file download, each logged as "ROUTE NAME RANGE" in "requests.log":
// /bad-range/NAME (206 from byte 0 to any Range), /cut/N/NAME (honours Range, declares
// the whole rest, sends N bytes and hangs up), /stall/N/NAME (N bytes, then nothing for
// a minute), /extra/NAME (the file and one byte more).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ports.h"
#include "testsupport/process.h"

namespace korvane::https::testing {

inline constexpr char kHttpsServer[] = R"PY(
import http.server, ssl, sys, os, threading, time
port, cert, key, root = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
lock = threading.Lock()
posts = [0]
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
        elif p == "/missing": self.send(404, b"e" * 1000)
        elif p.startswith("/status/"): self.send(int(p[8:]), b"e" * 1000)
        elif p == "/to-http": self.send(302, headers=[("Location", "http://127.0.0.1:%d/size/3" % port)])
        elif p.startswith("/hop/"):
            n = int(p[5:])
            self.send(302, headers=[("Location", "/size/5" if n == 0 else "/hop/%d" % (n - 1))])
        elif p.startswith("/files/"):
            name = os.path.basename(p[7:])
            with lock:
                with open(os.path.join(root, "requests.log"), "a") as log: log.write(name + "\n")
            path = os.path.join(root, name)
            if os.path.isfile(path):
                with open(path, "rb") as f: self.send(200, f.read())
            else: self.send(404)
        elif p.startswith(("/bad-range/", "/cut/", "/stall/", "/extra/")): self.fault(p)
        else: self.send(404)
    def fault(self, p):
        parts = p.split("/")
        route, name = parts[1], os.path.basename(parts[-1])
        asked = self.headers.get("Range", "")
        with lock:
            with open(os.path.join(root, "requests.log"), "a") as log: log.write("%s %s %s\n" % (route, name, asked))
        path = os.path.join(root, name)
        if not os.path.isfile(path): return self.send(404)
        with open(path, "rb") as f: data = f.read()
        start = int(asked[6:].split("-")[0]) if asked.startswith("bytes=") else 0
        if route == "extra": return self.send(200, data + b"!")
        if route == "bad-range" and asked:
            return self.send(206, data, [("Content-Range", "bytes 0-%d/%d" % (len(data) - 1, len(data)))])
        if route == "bad-range": return self.send(200, data)
        body = data[start:]
        self.send_response(206 if start else 200)
        if start: self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:int(parts[2])])
        self.wfile.flush()
        if route == "stall": time.sleep(60)
        self.close_connection = True
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            n = posts[0]; posts[0] += 1
            with open(os.path.join(root, "posted-%d.json" % n), "wb") as f: f.write(body)
            with open(os.path.join(root, "posted-%d.key" % n), "w") as f: f.write(self.headers.get("App-Key", ""))
        status = 200
        try:
            with open(os.path.join(root, "post-status")) as f: status = int(f.read().strip())
        except OSError: pass
        self.send(status)
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
httpd.serve_forever()
)PY";

inline void openssl(const std::vector<std::string>& args) {
  using namespace std::chrono_literals;
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testsupport::run(argv, 30s);
  ASSERT_EQ(r.exit_code, 0) << r.output;
}

// A test authority ("ca.pem") and a server certificate for `san` signed by it.
inline void make_certificates(const std::filesystem::path& dir, const std::string& name, const std::string& san) {
  const auto p = [&](const std::string& f) { return (dir / f).string(); };
  if (!std::filesystem::exists(dir / "ca.pem"))
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("ca.key"),
             "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Korvane test authority"});
  std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << san << "\n";
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p(name + ".key"), "-out",
           p(name + ".csr"), "-subj", "/CN=" + name});
  openssl({"x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
           "-out", p(name + ".pem"), "-days", "2", "-extfile", p(name + ".ext")});
}

// Serves with the certificate `name` made by make_certificates in `dir`; its files are
// those of `dir`.
class HttpsServer {
 public:
  HttpsServer(const std::filesystem::path& dir, const std::string& name) : dir_(dir) {
    using namespace std::chrono_literals;
    std::ofstream(dir / "server.py") << kHttpsServer;
    port_ = testsupport::free_loopback_port();
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"python3", (dir / "server.py").string(), std::to_string(port_),
                                 (dir / (name + ".pem")).string(), (dir / (name + ".key")).string(), dir.string()});
    EXPECT_TRUE(testsupport::wait_for_port(port_, 10s));
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<testsupport::ChildProcess> process_;
};

}  // namespace korvane::https::testing
