/*
 * Provides the servers that sync tests talk to: Apache and nginx with WebDAV, a scripted S3
 * service, and a test CA that issues their certificates through openssl. The WebDAV fixtures
 * prepare folders, access rights and a password file once, then write a config and start the
 * server on a fresh port, up to five times. The S3 script chooses its own port and reports it in a
 * file, so it needs no such loop. Constructors return when the service is ready and otherwise
 * throw, with the logs in the message when the server did not start.
 */
#include "testsupport/sync_peers.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testsupport/ports.h"
#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void must_run(const std::vector<std::string>& argv) {
  // A command still running after 20 seconds is killed and has exit code -1, so it throws like any
  // other failure.
  const RunResult result = run(argv, std::chrono::seconds(20));
  if (result.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + result.output);
}

// As root the servers' workers drop to nobody, who must own what they write.
void give_to_workers(const fs::path& path) {
  // Without root the servers run as the current user, who already owns the files, and chown to
  // nobody would fail.
  if (::getuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("no user nobody");
  if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) throw std::runtime_error("chown failed");
}

// The workers must pass through the test's own folder to reach what they serve.
void open_to_workers(const fs::path& dir) {
  // This sets the whole mode to 0755. Without the execute bit for others, nobody could not reach
  // the folders below, even those it owns.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

std::string worker_group() {
  // The config needs the group by name, and the name of nobody's group differs between systems, so
  // it is looked up from the passwd entry.
  const passwd* nobody = ::getpwnam("nobody");
  const group* g = nobody != nullptr ? ::getgrgid(nobody->pw_gid) : nullptr;
  return g != nullptr ? g->gr_name : "nogroup";
}

void write_password_file(const fs::path& path) {
  // -c creates the file anew and -b takes the password from the command line, so htpasswd asks
  // nothing.
  must_run({"htpasswd", "-cb", path.string(), std::string(kDavUser), std::string(kDavPassword)});
  // The file belongs to whoever runs the test, but the workers check passwords against it, so
  // others must be able to read it.
  fs::permissions(path,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

void new_key(const fs::path& key) {
  must_run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key.string()});
}

}  // namespace

TestCa::TestCa() {
  ca_ = dir_.path() / "ca.pem";
  // issue() looks for the CA's key under this same name, so the two must change together.
  const fs::path key = dir_.path() / "ca.key";
  new_key(key);
  must_run({"openssl", "req", "-x509", "-key", key.string(), "-out", ca_.string(), "-days", "30", "-subj",
            "/CN=Korvane Test CA"});
}

TestCa::Issued TestCa::issue(std::string_view stem, std::string_view dns_name, bool expired) const {
  // The stem names all files of one certificate: "apache-good" gives apache-good.pem, .key, .csr
  // and .ext. Using a stem twice overwrites the earlier certificate.
  const Issued issued{dir_.path() / (std::string(stem) + ".pem"), dir_.path() / (std::string(stem) + ".key")};
  const fs::path request = dir_.path() / (std::string(stem) + ".csr");
  const std::string name = dns_name.empty() ? "127.0.0.1" : std::string(dns_name);
  new_key(issued.key);
  must_run({"openssl", "req", "-new", "-key", issued.key.string(), "-out", request.string(), "-subj", "/CN=" + name});
  const fs::path ext = dir_.write(std::string(stem) + ".ext",
                                  "subjectAltName=" + (dns_name.empty() ? "IP:127.0.0.1" : "DNS:" + name) + "\n");
  // The command is kept as a list so that faketime can be put in front of it. openssl then sees a
  // clock 400 days back, and 30 days of validity end 370 days ago; the test's own clock is
  // untouched.
  std::vector<std::string> sign{"openssl",
                                "x509",
                                "-req",
                                "-in",
                                request.string(),
                                "-CA",
                                ca_.string(),
                                "-CAkey",
                                (dir_.path() / "ca.key").string(),
                                "-CAcreateserial",
                                "-out",
                                issued.cert.string(),
                                "-days",
                                "30",
                                "-extfile",
                                ext.string()};
  // Made 400 days ago for 30 days: long expired today.
  if (expired) sign.insert(sign.begin(), {"faketime", "-f", "-400d"});
  must_run(sign);
  return issued;
}

TestCa::Issued TestCa::self_signed(std::string_view stem) const {
  const Issued issued{dir_.path() / (std::string(stem) + ".pem"), dir_.path() / (std::string(stem) + ".key")};
  // The certificate is signed with its own key and not by the CA. Its name and dates are right, so
  // a client that trusts the test CA has just the missing trust to object to.
  new_key(issued.key);
  must_run({"openssl", "req", "-x509", "-key", issued.key.string(), "-out", issued.cert.string(), "-days", "30",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  return issued;
}

ApacheDav::ApacheDav(ServerCert cert, const TestCa* ca) : tls_(cert != ServerCert::none) {
  const fs::path dir = dir_.path();
  open_to_workers(dir);
  root_ = dir / "dav";
  fs::create_directories(root_);
  fs::create_directories(dir / "run");
  // The workers write the shared files under root_ and the lock database under run; the rest of
  // the folder stays with the user who runs the test.
  give_to_workers(root_);
  give_to_workers(dir / "run");
  write_password_file(dir / "htpasswd");
  TestCa::Issued issued;
  if (tls_) {
    // A self-signed certificate needs the CA object too, as its files are made in the CA's folder.
    if (ca == nullptr) throw std::runtime_error("a certificate needs a test CA");
    // Each bad kind has one flaw: no trusted issuer, a wrong name, or a date in the past. The
    // certificate is made before the loop, since it does not depend on the port.
    switch (cert) {
      case ServerCert::self_signed: issued = ca->self_signed("apache-self"); break;
      case ServerCert::other_name: issued = ca->issue("apache-other", "sync.other.example"); break;
      case ServerCert::expired: issued = ca->issue("apache-expired", {}, true); break;
      default: issued = ca->issue("apache-good"); break;
    }
  }
  const std::string modules = "/usr/lib/apache2/modules/";
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    std::ofstream conf(dir / "httpd.conf", std::ios::trunc);
    conf << "ServerRoot " << dir.string() << "\nPidFile " << (dir / "run/httpd.pid").string() << "\n"
         << "Mutex file:" << (dir / "run").string() << " default\nDefaultRuntimeDir " << (dir / "run").string() << "\n";
    // For "dav" this writes "LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so". dav must
    // come before dav_fs, which uses its symbols.
    for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
                               "alias", "dav", "dav_fs"}) {
      conf << "LoadModule " << module << "_module " << modules << "mod_" << module << ".so\n";
    }
    if (tls_) conf << "LoadModule ssl_module " << modules << "mod_ssl.so\n";
    // Apache can switch user when started as root; the names here must match the owner set by
    // give_to_workers().
    if (::getuid() == 0) conf << "User nobody\nGroup " << worker_group() << "\n";
    // MaxRequestWorkers counts threads: 32 with 16 threads per child allows two child processes.
    conf << "Listen 127.0.0.1:" << port_ << "\nServerName 127.0.0.1\n"
         << "ErrorLog " << (dir / "error.log").string() << "\nLogLevel warn\n"
         << "StartServers 1\nThreadsPerChild 16\nMaxRequestWorkers 32\n"
         << "DocumentRoot " << root_.string() << "\nDavLockDB " << (dir / "run/davlock").string() << "\n"
         << "Alias /dav " << root_.string() << "\n";
    if (tls_) {
      conf << "SSLEngine on\nSSLCertificateFile " << issued.cert.string() << "\nSSLCertificateKeyFile "
           << issued.key.string() << "\n";
    }
    // The same user and password guard reading and writing, since the rule names no method.
    conf << "<Directory " << root_.string() << ">\n  Dav On\n  AuthType Basic\n  AuthName korvane\n"
         << "  AuthBasicProvider file\n  AuthUserFile " << (dir / "htpasswd").string()
         << "\n  Require valid-user\n</Directory>\n";
    conf.close();
    // -DFOREGROUND keeps Apache from detaching, so that process_ holds the server and can end it.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/apache2", "-f", (dir / "httpd.conf").string(), "-DFOREGROUND"},
        dir / "stderr.log");
    // running() guards against another process that took the port and answers in place of this
    // server.
    if (wait_for_port(port_, std::chrono::seconds(10)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("apache2 did not start: " + log());
}

std::string ApacheDav::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/dav/";
}

std::string ApacheDav::log() const {
  return read_all(dir_.path() / "error.log") + read_all(dir_.path() / "stderr.log");
}

NginxDav::NginxDav() {
  const fs::path dir = dir_.path();
  open_to_workers(dir);
  root_ = dir / "dav";
  fs::create_directories(root_);
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "logs");
  give_to_workers(root_);
  // The request bodies and other temporary files go to tmp, so the workers need to own it as well
  // as the served folder.
  give_to_workers(dir / "tmp");
  write_password_file(dir / "htpasswd");
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    std::ofstream conf(dir / "nginx.conf", std::ios::trunc);
    const std::string tmp = (dir / "tmp").string();
    // This line must stand before the events and http blocks, or nginx refuses the config. The
    // module adds PROPFIND and OPTIONS, which the built-in dav module lacks.
    conf << "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n";
    if (::getuid() == 0) conf << "user nobody " << worker_group() << ";\n";
    // An nginx `if` cannot test several conditions at once, so $refuse gathers one letter for each
    // that holds. A PUT with "If-None-Match: *" on an existing file gives "pne" and is answered
    // with 412. The same request for a new file gives "pn", and a plain overwrite gives "pe"; both
    // go through.
    conf << "worker_processes 2;\npid " << (dir / "nginx.pid").string() << ";\n"
         << "error_log " << (dir / "error.log").string() << " warn;\n"
         << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << tmp << ";\n  proxy_temp_path " << tmp << ";\n"
         << "  fastcgi_temp_path " << tmp << ";\n  uwsgi_temp_path " << tmp << ";\n  scgi_temp_path " << tmp
         << ";\n  client_max_body_size 256m;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    location /dav/ {\n"
         << "      alias " << root_.string() << "/;\n      auth_basic korvane;\n"
         << "      auth_basic_user_file " << (dir / "htpasswd").string() << ";\n"
         << "      dav_methods PUT DELETE MKCOL;\n      dav_ext_methods PROPFIND OPTIONS;\n"
         << "      create_full_put_path on;\n"
         // A WebDAV server must refuse to create what exists; nginx's dav module does not look.
         << "      set $refuse \"\";\n"
         << "      if ($request_method = PUT) { set $refuse \"p\"; }\n"
         << "      if ($http_if_none_match = \"*\") { set $refuse \"${refuse}n\"; }\n"
         << "      if (-e $request_filename) { set $refuse \"${refuse}e\"; }\n"
         << "      if ($refuse = \"pne\") { return 412; }\n"
         << "    }\n  }\n}\n";
    conf.close();
    // "daemon off;" keeps nginx in the foreground as the child held here, and -p makes relative
    // paths start from the fixture's folder.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"nginx", "-c", (dir / "nginx.conf").string(), "-p", dir.string(), "-g", "daemon off;"},
        dir / "stderr.log");
    if (wait_for_port(port_, std::chrono::seconds(10)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("nginx did not start: " + log());
}

std::string NginxDav::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/dav/";
}

std::string NginxDav::log() const {
  return read_all(dir_.path() / "error.log") + read_all(dir_.path() / "stderr.log");
}

FakeS3::FakeS3(Options options) {
  const fs::path port_file = dir_.path() / "port";
  std::vector<std::string> argv{"/usr/bin/python3", KORVANE_FAKE_S3_SCRIPT,
                                "--port-file",      port_file.string(),
                                "--bucket",         std::string(bucket),
                                "--region",         std::string(region),
                                "--access-key",     std::string(access_key),
                                "--secret-key",     std::string(secret_key),
                                "--skew",           std::to_string(options.skew_seconds)};
  // The service has these behaviours by default, so a flag is passed just for a departure from
  // them.
  if (!options.conditional_puts) argv.emplace_back("--no-conditional-put");
  if (options.always_skewed) argv.emplace_back("--always-skewed");
  process_ = std::make_unique<ChildProcess>(argv, dir_.path() / "stderr.log");
  // The wait also ends when the script dies, so a crash at start is reported at once and not after
  // 20 seconds. The second look at the file then tells the two outcomes apart.
  if (!wait_until([&] { return fs::exists(port_file) || !process_->running(); }, std::chrono::seconds(20)) ||
      !fs::exists(port_file)) {
    throw std::runtime_error("the fake S3 service did not start: " + log());
  }
  // The file is read as soon as it exists, so the script must have the whole number in it by then;
  // stoi throws on text that does not start with a number.
  port_ = static_cast<std::uint16_t>(std::stoi(read_all(port_file)));
}

std::string FakeS3::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeS3::log() const {
  return read_all(dir_.path() / "stderr.log");
}

}  // namespace korvane::testsupport
