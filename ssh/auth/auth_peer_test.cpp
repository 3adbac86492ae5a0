// Every login path against real OpenSSH servers: key files, passphrases, default
// keys, an ssh-agent, passwords through PAM, keyboard-interactive with one-time
// codes through pam_oath.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "keys/openssh_format.h"
#include "keys/ssh_wire.h"
#include "keys/testing/key_inputs.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/ssh_agent.h"
#include "testsupport/wait.h"

namespace korvane::ssh {
namespace {

using base::SecretString;
using testing::answers;
using testing::PeerWorld;
using testing::plan_for;
using testing::TestClient;
using testsupport::SshdOptions;
using testsupport::SshdServer;

// The PAM script below puts this between single quotes, so it may contain a space but no single
// quote.
constexpr const char* kPassword = "hunter2 correct";
// The same seed appears in three forms that must change together: here in lower case with spaces,
// in hex in reset_oath(), and in plain base32 in oathtool_code(). This spelling makes the client
// tidy the text before it can compute a code.
constexpr const char* kOtpSeed = "gezd gnbv gy3t qojq gezd gnbv gy3t qojq";  // "12345678901234567890"

// Holds the files that the PAM servers refer to by path. It is static so that it lasts as long as
// those servers, and the initializer of `written` creates the script once however often this is
// called.
const testsupport::TempDir& pam_dir() {
  static testsupport::TempDir dir("korvane-pam");
  static bool written = [] {
    // pam_exec hands the password to the script on standard input, ended by a null byte, which tr
    // removes. The comparison is the last command, so its result is the script's exit status and
    // decides the login.
    dir.write("check-password.sh", std::string("#!/bin/sh\npw=$(tr -d '\\000')\n[ \"$pw\" = '") + kPassword + "' ]\n",
              0755);
    return true;
  }();
  (void)written;
  return dir;
}

std::filesystem::path oath_users() {
  return pam_dir().path() / "users.oath";
}

// pam_oath refuses a code it has seen; every login starts from a fresh file.
void reset_oath() {
  // One line for the current user: time-based codes with 30-second steps and six digits, no PIN,
  // and the seed in hex. The user name is cut at the newline that `id` prints, so "user\n" becomes
  // "user". Truncating the file also removes what pam_oath noted about codes already used.
  std::ofstream(oath_users(), std::ios::trunc)
      << "HOTP/T30/6 "
      << testsupport::run({"id", "-un"}).output.substr(0, testsupport::run({"id", "-un"}).output.find('\n'))
      << " - 3132333435363738393031323334353637383930\n";
}

// expose_authtok is what gives the script the typed password; without it the script would compare
// an empty input.
std::string pam_password_line() {
  return "auth required pam_exec.so expose_authtok quiet " + (pam_dir().path() / "check-password.sh").string();
}

// Account and session checks pass for everyone, so the auth lines placed before this text alone
// decide whether a login works.
const char* kPamTail = "account required pam_permit.so\nsession required pam_permit.so\npassword required pam_deny.so";

// Started on first use and shared by the tests in this program. Keys authorized by one test stay
// authorized for the later ones, so a key that must be refused has to be newly made and never
// passed to authorize().
SshdServer& key_server() {
  static SshdServer server;
  return server;
}

// A server that takes only PAM logins, by password and/or keyboard-interactive.
SshdOptions pam_only(bool password, bool keyboard, const std::string& pam_auth) {
  SshdOptions o;
  // The high limit keeps the server from closing the connection while the client is still working
  // through its own attempts. Turning public keys off also gives the agent test a server that
  // takes none.
  o.extra_config = {"PubkeyAuthentication no", "MaxAuthTries 30"};
  o.password_authentication = password;
  o.kbd_interactive_authentication = keyboard;
  o.pam_stack = pam_auth + "\n" + kPamTail;
  return o;
}

// Offers the password method without keyboard-interactive, so these logins skip the early keyboard
// step and questions have the Password kind.
SshdServer& password_server() {
  static SshdServer server(pam_only(true, false, pam_password_line()));
  return server;
}

// Two auth lines in a row: the server asks first for the password and then for the code. The users
// file is named here by path only; reset_oath() must have written it before a login.
SshdServer& otp_server() {
  static SshdServer server(pam_only(
      false, true,
      pam_password_line() + "\nauth required pam_oath.so usersfile=" + oath_users().string() + " window=20 digits=6"));
  return server;
}

// Offers both methods, which is the condition for keyboard_before_password() to run.
SshdServer& both_server() {
  static SshdServer server(pam_only(true, true, pam_password_line()));
  return server;
}

// An authorized key pair made once per run; `passphrase` may be empty.
std::filesystem::path authorized_key(const std::string& name, const std::string& type, const std::string& passphrase) {
  // Keys are told apart by name alone. A second call with the same name returns the existing file
  // whatever type or passphrase it asks for, so each combination needs its own name.
  static testsupport::TempDir dir("korvane-keys");
  auto path = dir.path() / name;
  if (!std::filesystem::exists(path)) {
    testsupport::make_ssh_key(path, type, passphrase);
    key_server().authorize(testing::read_text(path.string() + ".pub"));
  }
  return path;
}

// Null both for a successful login and for an error of another type. The pointer leads into `r`
// and is valid only as long as `r` is.
const AuthError* auth_error_of(const Result<ConnectedSession>& r) {
  return r ? nullptr : r.error().find<AuthError>();
}

// Accepts questions that are not about the login and leaves login questions unanswered, so a test
// that uses it cannot pass by typing something.
std::optional<PromptAnswer> trust_only(const ConnectionPrompt& p) {
  if (std::holds_alternative<LoginPrompt>(p)) return std::nullopt;
  return PromptAnswer::trust();
}

// Covers the ways a chosen key file can end. "No file chosen" fails in identity_files_to_try(),
// the missing file at the stat() call, the garbage file in load_key(), and the stranger's key only
// after the server has answered.
TEST(KeyLogin, EachKeyFileEndsWithItsOwnOutcome) {
  PeerWorld world;
  world.trust(key_server());
  testsupport::TempDir dir;
  auto garbage = dir.write("not-a-key", "hello\n", 0600);
  auto stranger = dir.path() / "stranger";
  // A well-formed key that is never authorized, so that the refusal comes from the server and not
  // from reading the file.
  testsupport::make_ssh_key(stranger, "ed25519");
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> key;
    std::optional<AuthError::Kind> expected;  // nullopt: logged in
  };
  const std::vector<Case> cases = {
      {"authorized", key_server().client_key(), std::nullopt},
      {"missing file", dir.path() / "gone", AuthError::Kind::KeyMissing},
      {"no file chosen", std::nullopt, AuthError::Kind::KeyNotChosen},
      {"not a key", garbage, AuthError::Kind::KeyUnreadable},
      {"not authorized", stranger, AuthError::Kind::KeyRejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client(trust_only);
    ConnectPlan plan = plan_for(key_server(), AuthKind::Key);
    plan.key_path = c.key;
    auto r = client.connect(world.request, plan);
    if (!c.expected) {
      EXPECT_TRUE(r) << r.error().full_text();
      continue;
    }
    // Checked with ASSERT before the kind is read, because a login that succeeded, or failed with
    // another type of error, leaves no AuthError to look at.
    const auto* const auth_error = auth_error_of(r);
    ASSERT_NE(auth_error, nullptr) << (r ? "logged in" : r.error().full_text());
    EXPECT_EQ(auth_error->kind, *c.expected) << r.error().full_text();
    // The text is compared for the two kinds whose message must name the file, which shows that
    // the path travels with the error.
    if (c.expected == AuthError::Kind::KeyUnreadable) {
      EXPECT_EQ(r.error().text(), "couldn't read the private key file " + garbage.string());
    }
    if (c.expected == AuthError::Kind::KeyMissing) {
      EXPECT_EQ(r.error().text(), "the private key file " + (dir.path() / "gone").string() + " doesn't exist");
    }
  }
}

// The public key line of a private key file, worked out by the tools that made it.
std::string public_line_of(const std::filesystem::path& key, const std::string& passphrase) {
  // Works for the formats that ssh-keygen reads, encrypted or not; a non-zero exit code leads to
  // the openssl route below.
  auto keygen = testsupport::run({"ssh-keygen", "-y", "-P", passphrase, "-f", key.string()});
  if (keygen.exit_code == 0) return keygen.output;
  // OpenSSH cannot read Ed25519 in PKCS#8; its public key ends the DER public key.
  auto der = testsupport::run({"sh", "-c",
                               "openssl pkey -in '" + key.string() + "' -passin pass:'" + passphrase +
                                   "' -pubout -outform DER | od -An -v -tx1"});
  std::string raw;
  // Turns od's text back into bytes. od separates pairs of hex digits with spaces and newlines: at
  // a digit, two characters make one byte, so "2a" becomes 0x2a, and at anything else the index
  // moves on by one.
  for (std::size_t i = 0; i + 1 < der.output.size();) {
    if (std::isxdigit(static_cast<unsigned char>(der.output[i]))) {
      raw += static_cast<char>(std::stoi(der.output.substr(i, 2), nullptr, 16));
      i += 2;
    } else {
      ++i;
    }
  }
  // A DER public key for Ed25519 has 44 bytes, of which the last 32 are the key; the 12 before it
  // describe the algorithm.
  EXPECT_EQ(raw.size(), 44u) << der.output;
  // An OpenSSH public key line carries a blob made of the type name and the raw key, each as an
  // SSH string, in base64. This rebuilds that line for the server's list of authorized keys.
  keys::WireWriter blob;
  blob.string("ssh-ed25519");
  blob.string(raw.substr(raw.size() - 32));
  return "ssh-ed25519 " + base::base64_encode(keys::as_view(blob.bytes())) + "\n";
}

// Every form of key file that the hosts library reads logs in, made by the tools that
// write such files (and PuTTY's files by their published layout).
TEST(KeyLogin, EveryKeyFormatThatIsReadAlsoLogsIn) {
  testsupport::TempDir dir("korvane-key-forms");
  auto shell = [](const std::string& command) {
    // Allows a minute because making an RSA key can take a while on a slow machine.
    auto r = testsupport::run({"sh", "-c", command}, std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.output;
  };
  // Makes a normal OpenSSH key under the name plus ".src", decodes it and writes the same key in
  // PuTTY's form under the name itself. The public line comes from the ".src.pub" file, since
  // ssh-keygen does not read PuTTY files.
  auto putty = [&](const std::string& name, const std::string& type, int version, const std::string& passphrase) {
    testsupport::make_ssh_key(dir.path() / (name + ".src"), type);
    auto key = keys::decode_openssh_private_key(testing::read_text(dir.path() / (name + ".src")));
    EXPECT_TRUE(key);
    dir.write(name, keys::testing::putty_file(*key, version, passphrase, "putty key"), 0600);
    return testing::read_text(dir.path() / (name + ".src.pub"));
  };
  struct Case {
    std::string name;
    std::string passphrase;
    // A maker that returns nullopt leaves the public line to public_line_of(). The PuTTY makers
    // return the line themselves.
    std::function<std::optional<std::string>(const std::filesystem::path&)> make;  // the public line, when not derived
  };
  const std::vector<Case> cases = {
      {"OpenSSH Ed25519", "",
       [&](auto& p) {
         testsupport::make_ssh_key(p, "ed25519");
         return std::nullopt;
       }},
      {"OpenSSH RSA, encrypted", "rsa pass",
       [&](auto& p) {
         testsupport::make_ssh_key(p, "rsa", "rsa pass");
         return std::nullopt;
       }},
      {"PKCS#1 RSA", "",
       [&](auto& p) {
         shell("openssl genrsa -traditional -out '" + p.string() + "' 2048");
         return std::nullopt;
       }},
      {"SEC1 EC P-256", "",
       [&](auto& p) {
         shell("openssl ecparam -genkey -name prime256v1 -noout -out '" + p.string() + "'");
         return std::nullopt;
       }},
      {"PKCS#8 RSA", "",
       [&](auto& p) {
         shell("openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:2048 -out '" + p.string() + "'");
         return std::nullopt;
       }},
      {"PKCS#8 Ed25519", "",
       [&](auto& p) {
         shell("openssl genpkey -algorithm ed25519 -out '" + p.string() + "'");
         return std::nullopt;
       }},
      {"PKCS#8 Ed25519, encrypted", "p8 pass",
       [&](auto& p) {
         shell("openssl genpkey -algorithm ed25519 -aes256 -pass 'pass:p8 pass' -out '" + p.string() + "'");
         return std::nullopt;
       }},
      {"PKCS#8 EC P-384, encrypted", "p8 pass",
       [&](auto& p) {
         shell(
             "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -aes-128-cbc -pass 'pass:p8 pass' -out '" +
             p.string() + "'");
         return std::nullopt;
       }},
      {"PuTTY v2 Ed25519", "", [&](auto& p) { return putty(p.filename().string(), "ed25519", 2, ""); }},
      {"PuTTY v3 RSA, encrypted", "ppk pass",
       [&](auto& p) { return putty(p.filename().string(), "rsa", 3, "ppk pass"); }},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The names are made from the index, so the formats never share a file: the first PuTTY case,
    // at index 8, uses key8 and key8.src.
    auto path = dir.path() / ("key" + std::to_string(i));
    auto line = c.make(path);
    key_server().authorize(line ? *line : public_line_of(path, c.passphrase));
    PeerWorld world;
    world.trust(key_server());
    if (!c.passphrase.empty()) {
      // Stored under the path that the login uses, because unlock_key() looks the passphrase up by
      // that path.
      ASSERT_TRUE(world.saved->store(keychain::SecretId::passphrase(path.string()), SecretString(c.passphrase)));
    }
    TestClient client(trust_only);
    // With questions off, an encrypted key must open with the saved passphrase; a lookup that
    // missed would end as a failed login and not as a prompt.
    client.prompter().prompts_allowed = false;
    ConnectPlan plan = plan_for(key_server(), AuthKind::Key);
    plan.key_path = path;
    auto r = client.connect(world.request, plan);
    EXPECT_TRUE(r) << r.error().full_text();
  }
}

// A key file that asks for more derivation than tools write ends the login at once,
// without a passphrase question and without deriving.
TEST(KeyLogin, KeyWhoseDerivationIsTooCostlyIsRefusedBeforeAsking) {
  const auto key = authorized_key("slow", "ed25519", "open sesame");
  testsupport::TempDir dir;
  // Only the round count in the copied key is raised, to the largest 32-bit value. Actually
  // deriving with it would keep the test busy far beyond any useful time.
  auto crafted = dir.write("crafted", keys::testing::with_bcrypt_rounds(testing::read_text(key), 0xFFFFFFFFu), 0600);
  PeerWorld world;
  world.trust(key_server());
  // The right passphrase is both saved and ready to be typed, so a missing one cannot be the
  // reason for the refusal. The first load, made without a passphrase, already reports the cost,
  // and unlock_key() is never reached.
  ASSERT_TRUE(world.saved->store(keychain::SecretId::passphrase(crafted.string()), SecretString("open sesame")));
  TestClient client([](const ConnectionPrompt&) { return std::optional<PromptAnswer>(answers({"open sesame"})); });
  ConnectPlan plan = plan_for(key_server(), AuthKind::Key);
  plan.key_path = crafted;
  auto r = client.connect(world.request, plan);
  const auto* const auth_error = auth_error_of(r);
  ASSERT_NE(auth_error, nullptr) << (r ? "logged in" : r.error().full_text());
  EXPECT_EQ(auth_error->kind, AuthError::Kind::KeyTooCostly);
  EXPECT_EQ(r.error().text(),
            "the private key file " + crafted.string() + " asks for more key derivation work than key tools write");
  // An empty list shows that the refusal came before any question.
  EXPECT_TRUE(client.asked.empty());
}

// Runs unlock_key() through its outcomes: the saved passphrase, up to three typed ones, a cancel,
// a malformed reply and nobody to ask. The key itself is authorized, so each expected error comes
// from the unlocking.
TEST(KeyLogin, EncryptedKeyUsesTheSavedPassphraseThenAsksAtMostThreeTimes) {
  const auto key = authorized_key("locked", "ed25519", "open sesame");
  const keychain::SecretId id = keychain::SecretId::passphrase(key.string());
  struct Case {
    const char* name;
    std::optional<const char*> saved;
    std::vector<PromptAnswer> replies;  // in order; running out leaves the question unanswered
    bool allowed = true;
    std::optional<std::string> expected_error;
    std::vector<bool> rejected_marks;  // one per question asked
    // Whether the typed cache holds the passphrase afterwards. A saved passphrase that works is
    // not copied there, so this is true only where the right one was typed.
    bool remembered = false;
  };
  std::vector<Case> cases;
  cases.push_back({"saved passphrase", "open sesame", {}, true, std::nullopt, {}, false});
  {
    // The replies are pushed one by one and moved into the case, because an initializer list would
    // have to copy them.
    std::vector<PromptAnswer> r;
    r.push_back(answers({"open sesame"}));
    cases.push_back({"wrong saved, typed right", "nope", std::move(r), true, std::nullopt, {true}, true});
  }
  {
    std::vector<PromptAnswer> r;
    // Three replies use up the limit. None of the questions is marked as rejected: the mark speaks
    // of a refused saved passphrase, and there is none here.
    for (int i = 0; i < 3; ++i) r.push_back(answers({"wrong"}));
    cases.push_back({"three wrong answers",
                     std::nullopt,
                     std::move(r),
                     true,
                     "too many incorrect passphrases",
                     {false, false, false},
                     false});
  }
  {
    std::vector<PromptAnswer> r;
    r.push_back(PromptAnswer::cancel());
    cases.push_back({"cancelled", std::nullopt, std::move(r), true, "authentication cancelled", {false}, false});
  }
  {
    std::vector<PromptAnswer> r;
    // The first text is the right passphrase, yet the reply is refused: ask_secret() insists on
    // exactly one answer and does not pick one out of two.
    r.push_back(answers({"open sesame", "again"}));
    cases.push_back({"two texts", std::nullopt, std::move(r), true, "invalid authentication reply", {false}, false});
  }
  cases.push_back({"nobody to ask", std::nullopt, {}, false, "the private key needs a passphrase", {}, false});
  // The error differs from the case above because a saved passphrase was tried and refused before
  // the question that nobody could answer.
  cases.push_back({"nobody to ask, saved wrong", "nope", {}, false, "incorrect private key passphrase", {}, false});

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    world.trust(key_server());
    if (c.saved) {
      ASSERT_TRUE(world.saved->store(id, SecretString(*c.saved)));
    }
    std::size_t next = 0;
    TestClient client([&](const ConnectionPrompt& p) -> std::optional<PromptAnswer> {
      // Each question takes the next reply. Once they run out the question stays unanswered, so a
      // question too many shows up as a failure.
      if (next >= c.replies.size()) return std::nullopt;
      auto& reply = c.replies[next++];
      // The reply is rebuilt text by text, so the one in the case stays as it was.
      PromptAnswer copy{reply.kind, {}};
      for (auto& a : reply.answers) copy.answers.emplace_back(a.view());
      (void)p;
      return copy;
    });
    client.prompter().prompts_allowed = c.allowed;
    ConnectPlan plan = plan_for(key_server(), AuthKind::Key);
    plan.key_path = key;
    auto r = client.connect(world.request, plan);
    if (c.expected_error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.expected_error) << r.error().full_text();
    } else {
      EXPECT_TRUE(r) << r.error().full_text();
    }
    std::vector<bool> marks;
    for (const auto& q : client.asked) {
      const auto* login = std::get_if<LoginPrompt>(&q);
      ASSERT_NE(login, nullptr);
      // Besides the kind, each question must name the key file, so that the user knows which
      // passphrase is wanted.
      EXPECT_EQ(login->prompt.kind, AuthPrompt::Kind::Passphrase);
      EXPECT_EQ(login->prompt.key_path, key);
      marks.push_back(login->prompt.rejected);
    }
    // Comparing the whole list checks two things at once: how many questions were asked and which
    // of them said that an earlier passphrase was refused.
    EXPECT_EQ(marks, c.rejected_marks);
    auto cached = world.typed->get(id);
    // Read from the typed cache and not from the saved store, where two of the cases put an entry
    // themselves.
    EXPECT_EQ(cached.has_value(), c.remembered);
    if (cached) {
      EXPECT_EQ(cached->view(), "open sesame");
    }
  }
}

// Covers the default key files when no agent and no password lead to a login. Nothing may be asked
// in these cases, whatever the outcome.
TEST(DefaultKeys, NoPasswordLoginTriesTheDefaultFilesInOrder) {
  const auto rsa = authorized_key("default-rsa", "rsa", "");
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::filesystem::path>> files;  // name in .ssh, source ("" for garbage)
    SshdServer* server;
    std::optional<std::string> expected_error;
  };
  // The second case has a working id_rsa but fails all the same: id_ed25519 is tried first, and a
  // default file that exists but cannot be read ends the login. With no files at all, the error
  // depends on the server: one that offers a password method is reported as wanting a password.
  const std::vector<Case> cases = {
      {"only id_rsa", {{"id_rsa", rsa}}, &key_server(), std::nullopt},
      {"id_ed25519 not a key",
       {{"id_ed25519", ""}, {"id_rsa", rsa}},
       &key_server(),
       "couldn't read the private key file "},
      {"no files, key server", {}, &key_server(), "the server accepted none of the default keys"},
      {"no files, password server", {}, &password_server(), "the server wants a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    world.trust(*c.server);
    auto folder = *world.context.ssh_folder;
    std::filesystem::create_directories(folder);
    for (const auto& [name, source] : c.files) {
      // An empty source stands for a file with junk in it; a file left out of the list does not
      // exist at all. The client treats the two differently.
      if (source.empty()) {
        std::ofstream(folder / name) << "garbage\n";
      } else {
        std::filesystem::copy_file(source, folder / name);
      }
    }
    TestClient client(trust_only);
    auto r = client.connect(world.request, plan_for(*c.server, AuthKind::NoPassword));
    if (!c.expected_error) {
      EXPECT_TRUE(r) << r.error().full_text();
    } else {
      ASSERT_FALSE(r);
      // Only the start is compared, because the message about the unreadable file goes on with a
      // path that changes from run to run.
      EXPECT_TRUE(r.error().text().starts_with(*c.expected_error)) << r.error().full_text();
    }
    EXPECT_TRUE(client.asked.empty());
  }
}

TEST(Agent, AgentLoginOutcomes) {
  // Three real agents: one with the authorized key, one without keys, and one whose key the server
  // does not know. The last two separate "nothing to offer" from "offered and refused".
  testsupport::SshAgent agent;
  testsupport::SshAgent empty_agent;
  testsupport::SshAgent stranger_agent;
  testsupport::TempDir dir;
  testsupport::make_ssh_key(dir.path() / "stranger", "ed25519");
  agent.add(key_server().client_key());
  stranger_agent.add(dir.path() / "stranger");

  struct Case {
    const char* name;
    // The address's parts rather than an AgentAddress: its string, a member of a member,
    // trips GCC's unwinding analysis at -O3.
    AgentAddress::Kind address_kind;
    std::string address_path;
    SshdServer* server;
    AuthKind kind;
    std::optional<std::string> env_socket;  // SSH_AUTH_SOCK; nullopt unsets it
    std::optional<std::string> expected_error;
  };
  const std::string missing = (dir.path() / "no.sock").string();
  // The case with a server that takes no keys names a working agent, so the error must come from
  // the server's method list. That check stands before the agent is contacted.
  const std::vector<Case> cases = {
      {"named socket", AgentAddress::Kind::NamedSocket, agent.socket().string(), &key_server(), AuthKind::Agent,
       std::nullopt, std::nullopt},
      {"default from SSH_AUTH_SOCK", AgentAddress::Kind::Default, "", &key_server(), AuthKind::Agent,
       agent.socket().string(), std::nullopt},
      {"SSH_AUTH_SOCK unset", AgentAddress::Kind::Default, "", &key_server(), AuthKind::Agent, std::nullopt,
       "couldn't connect to the SSH agent: SSH_AUTH_SOCK isn't set"},
      {"socket missing", AgentAddress::Kind::NamedSocket, missing, &key_server(), AuthKind::Agent, std::nullopt,
       "couldn't connect to the SSH agent: " + missing + " doesn't exist"},
      {"other address", AgentAddress::Kind::Other, "", &key_server(), AuthKind::Agent, std::nullopt,
       "couldn't connect to the SSH agent: not supported on this platform"},
      {"no keys", AgentAddress::Kind::NamedSocket, empty_agent.socket().string(), &key_server(), AuthKind::Agent,
       std::nullopt, "the SSH agent has no keys"},
      {"key not authorized", AgentAddress::Kind::NamedSocket, stranger_agent.socket().string(), &key_server(),
       AuthKind::Agent, std::nullopt, "the server accepted no key in the SSH agent"},
      {"server takes no keys", AgentAddress::Kind::NamedSocket, agent.socket().string(), &password_server(),
       AuthKind::Agent, std::nullopt, "the server doesn't take public keys"},
      {"no-password login uses the agent", AgentAddress::Kind::NamedSocket, agent.socket().string(), &key_server(),
       AuthKind::NoPassword, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set or unset for each case, so a named socket cannot succeed through an agent that happens
    // to run on the developer's machine.
    testsupport::ScopedEnv env("SSH_AUTH_SOCK", c.env_socket);
    PeerWorld world;
    world.trust(*c.server);
    world.context.agent = AgentAddress{c.address_kind, c.address_path};
    // Built anew after the agent address has changed in the context, so that the request is made
    // from the new address.
    world.request = new_connect_request(world.context, world.typed);
    TestClient client(trust_only);
    auto r = client.connect(world.request, plan_for(*c.server, c.kind));
    if (!c.expected_error) {
      EXPECT_TRUE(r) << r.error().full_text();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.expected_error);
    }
  }
}

// An agent socket that takes the connection and never says a word, as a wedged or
// forwarded agent does.
class SilentAgent {
 public:
  SilentAgent() : path_(dir_.path() / "silent.sock") {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure starts zeroed and one byte less than the field is copied, so the path keeps
    // its terminating null.
    std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A listening socket lets clients connect before anyone accepts, so the client gets its
    // connection and then waits for an answer that does not come.
    EXPECT_EQ(::listen(fd_, 8), 0);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~SilentAgent() {
    // The accepted connections are closed only here. Closing one earlier would end the client's
    // read at once, and the test would no longer be about silence.
    for (int held : held_) ::close(held);
    ::close(fd_);
  }
  SilentAgent(const SilentAgent&) = delete;
  SilentAgent& operator=(const SilentAgent&) = delete;
  const std::filesystem::path& socket() const { return path_; }
  // How many connections it has had so far; those waiting are taken in and held open.
  std::size_t connections() {
    // Accepts until the non-blocking socket has nothing left, then reports the running total. With
    // two clients waiting it returns 2, and returns 2 again if no more have come since.
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) held_.push_back(c);
    return held_.size();
  }

 private:
  // Declared before path_, which is computed from it; members are initialized in the order of
  // declaration.
  testsupport::TempDir dir_{"korvane-silent-agent"};
  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<int> held_;
};

// A real ssh-agent that holds the server's key but asks its askpass program before each
// signature, and that program never answers.
struct UnconfirmedAgent {
  testsupport::TempDir dir{"korvane-askpass"};
  std::filesystem::path asked = dir.path() / "asked";
  // Each run appends a single newline and then sleeps, so the size of the file in bytes is the
  // number of questions asked.
  std::filesystem::path askpass =
      dir.write("askpass", "#!/bin/sh\necho >> '" + asked.string() + "'\nexec sleep 30\n", 0755);
  testsupport::SshAgent agent{{"SSH_ASKPASS=" + askpass.string(), "SSH_ASKPASS_REQUIRE=force", "DISPLAY=:0"}};
  UnconfirmedAgent() { agent.add(key_server().client_key(), true); }
  // How many signatures it has been asked to confirm so far.
  std::size_t questions() const {
    std::error_code ec;
    // Before the first question the file does not exist; the error code turns that into 0 instead
    // of an exception.
    const auto size = std::filesystem::file_size(asked, ec);
    return ec ? 0 : size;
  }
};

// An agent that stops answering, before or after listing its keys, is an agent
// failure: the agent login ends with it and the no-password login goes on with the key
// files. Neither waits longer than the agent's limits, and a cancel ends the wait at once.
TEST(Agent, AnAgentThatNeverAnswersIsAnAgentFailure) {
  SilentAgent silent;
  UnconfirmedAgent unconfirmed;
  // An agent of its own: the other one is still held in its earlier question.
  UnconfirmedAgent unconfirmed_cancelled;
  // Short limits, so that the cases without a cancel give up on the agent quickly. The two values
  // cover the two stalls: no answer to a request, and no signature.
  Timings quick;
  quick.agent_answer = std::chrono::milliseconds(300);
  quick.agent_sign = std::chrono::milliseconds(500);
  Timings slow;  // only a cancel can end these waits in time
  slow.agent_answer = std::chrono::seconds(60);
  slow.agent_sign = std::chrono::seconds(60);
  const std::string no_answer = "couldn't connect to the SSH agent: no response";
  struct Case {
    const char* name;
    std::filesystem::path socket;
    AuthKind kind;
    bool cancel;
    std::optional<std::string> expected_error;
  };
  const std::vector<Case> cases = {
      {"silent socket, agent login", silent.socket(), AuthKind::Agent, false, no_answer},
      {"silent socket, no-password login", silent.socket(), AuthKind::NoPassword, false, std::nullopt},
      {"silent socket, cancelled", silent.socket(), AuthKind::NoPassword, true, "connection cancelled"},
      {"signature never confirmed, agent login", unconfirmed.agent.socket(), AuthKind::Agent, false, no_answer},
      {"signature never confirmed, no-password login", unconfirmed.agent.socket(), AuthKind::NoPassword, false,
       std::nullopt},
      {"signature never confirmed, cancelled", unconfirmed_cancelled.agent.socket(), AuthKind::NoPassword, true,
       "connection cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    world.trust(key_server());
    world.set_agent(c.socket);
    std::filesystem::create_directories(*world.context.ssh_folder);
    // The authorized key is also a default key file, so a no-password login can succeed once it
    // has given up on the agent. For an agent login the file must make no difference.
    std::filesystem::copy_file(key_server().client_key(), *world.context.ssh_folder / "id_ed25519");
    TestClient client(trust_only, c.cancel ? slow : quick);
    // The cancel comes once the login waits on the agent.
    const bool on_silent = c.socket == silent.socket();
    // Counts signs that the client has reached the agent: connections for the silent socket,
    // confirmation questions for the other. The count matters only in the cases that cancel, which
    // is why it reads the agent kept for them.
    auto asks = [&] { return on_silent ? silent.connections() : unconfirmed_cancelled.questions(); };
    // The silent socket has already served two cases when the cancel case begins, so the thread
    // waits for an increase and not for a count above zero.
    const std::size_t asked_before = asks();
    std::thread canceller([&] {
      if (!c.cancel) return;
      EXPECT_TRUE(testsupport::wait_until([&] { return asks() > asked_before; }, std::chrono::seconds(20)));
      // Called from a second thread because connect() blocks this one until the login has ended.
      client.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = client.connect(world.request, plan_for(key_server(), c.kind));
    const auto took = std::chrono::steady_clock::now() - started;
    // Joined before the assertions, since a failed ASSERT returns from the test and destroying a
    // thread that is still joinable ends the program.
    canceller.join();
    if (c.expected_error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.expected_error);
    } else {
      EXPECT_TRUE(r) << r.error().full_text();
    }
    // Well below the 60-second limits of the cancel cases, so a cancel that was ignored until the
    // limit ran out would fail here.
    EXPECT_LT(took, std::chrono::seconds(30));
  }
}

// Runs try_password() against a server that offers no other method, then connects a second time to
// see what was kept.
TEST(Password, SavedTypedAndRefusedPasswords) {
  struct Case {
    const char* name;
    std::optional<const char*> saved;
    std::vector<const char*> typed;  // answers in order
    bool allowed = true;
    std::optional<std::string> expected_error;
    std::vector<bool> rejected_marks;
  };
  // The mark is set only where a saved password was refused: three wrong typed answers leave three
  // unmarked questions. The last two cases differ in the same way, since the error for a question
  // nobody can answer says whether a password had been refused before it.
  const std::vector<Case> cases = {
      {"saved password", kPassword, {}, true, std::nullopt, {}},
      {"saved refused, typed right", "wrong", {kPassword}, true, std::nullopt, {true}},
      {"three refused answers",
       std::nullopt,
       {"a", "b", "c"},
       true,
       "the server accepted none of the login methods",
       {false, false, false}},
      {"nobody to ask", std::nullopt, {}, false, "no password entered", {}},
      {"nobody to ask, saved refused", "wrong", {}, false, "incorrect username or password", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    world.trust(password_server());
    ConnectPlan plan = plan_for(password_server(), AuthKind::Password);
    if (c.saved) {
      ASSERT_TRUE(world.saved->store(plan.secret, SecretString(*c.saved)));
    }
    std::size_t next = 0;
    TestClient client([&](const ConnectionPrompt&) -> std::optional<PromptAnswer> {
      // Like the passphrase test, running out of answers leaves the question open, so an extra
      // question cannot pass unnoticed.
      if (next >= c.typed.size()) return std::nullopt;
      return answers({c.typed[next++]});
    });
    client.prompter().prompts_allowed = c.allowed;
    auto r = client.connect(world.request, plan);
    if (c.expected_error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.expected_error) << r.error().full_text();
    } else {
      EXPECT_TRUE(r) << r.error().full_text() << password_server().log();
    }
    std::vector<bool> marks;
    for (const auto& q : client.asked) {
      const auto* login = std::get_if<LoginPrompt>(&q);
      ASSERT_NE(login, nullptr);
      EXPECT_EQ(login->prompt.kind, AuthPrompt::Kind::Password);
      marks.push_back(login->prompt.rejected);
    }
    EXPECT_EQ(marks, c.rejected_marks);
    // A typed password that logged in is kept for the tab's next connection.
    const bool typed_ok = !c.typed.empty() && !c.expected_error;
    // A saved password that worked is not put into the typed cache, and refused answers are not
    // kept either.
    EXPECT_EQ(world.typed->get(plan.secret).has_value(), typed_ok);
    if (typed_ok) {
      TestClient second;
      // With questions off, the second login must find the typed password by itself. In the case
      // where "wrong" is still in the saved store, it succeeds only because the typed one is
      // looked up first.
      second.prompter().prompts_allowed = false;
      auto again = second.connect(world.request, plan);
      EXPECT_TRUE(again) << again.error().full_text();
    }
  }
}

TEST(Password, CancellingDuringThePasswordQuestionEndsWithCancelled) {
  PeerWorld world;
  world.trust(password_server());
  TestClient client;
  // The cancel arrives while the password question is open, the moment when the login waits for a
  // person and not for the server.
  client.cancel_when_asked();
  auto r = client.connect(world.request, plan_for(password_server(), AuthKind::Password));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "connection cancelled");
  ASSERT_EQ(client.asked.size(), 1u);
  // The flag must be cleared on this way out too, or the connection would still look as if it
  // waited for the user.
  EXPECT_FALSE(client.prompter().waiting_for_user.get());
}

TEST(Password, WithBothMethodsKeyboardInteractiveComesFirst) {
  PeerWorld world;
  world.trust(both_server());
  ConnectPlan plan = plan_for(both_server(), AuthKind::Password);
  // A wrong saved password makes the first attempt fail without a question, so the test can see
  // how the second attempt carries on from it.
  ASSERT_TRUE(world.saved->store(plan.secret, SecretString("wrong")));
  TestClient client([&](const ConnectionPrompt&) -> std::optional<PromptAnswer> { return answers({kPassword}); });
  auto r = client.connect(world.request, plan);
  ASSERT_TRUE(r) << r.error().full_text();
  // The saved password went to the first keyboard-interactive login and was
  // refused; the second login asks, saying so, and the answer is kept.
  ASSERT_EQ(client.asked.size(), 1u);
  const auto& prompt = std::get<LoginPrompt>(client.asked[0]).prompt;
  EXPECT_EQ(prompt.kind, AuthPrompt::Kind::KeyboardInteractive);
  EXPECT_TRUE(prompt.rejected);
  ASSERT_TRUE(world.typed->get(plan.secret));
  EXPECT_EQ(world.typed->get(plan.secret)->view(), kPassword);
}

// Computes the current code independently of the client, from the base32 form of the shared seed.
// Six characters are kept, which drops the newline that follows the code.
std::string oathtool_code() {
  auto r = testsupport::run({"oathtool", "--totp", "-b", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"});
  return r.output.substr(0, 6);
}

// The server asks for the password and then for the code. Each case decides which of the two the
// client can answer by itself, and the list of questions shown must contain just the rest.
TEST(KeyboardInteractive, OneTimeCodesAndPasswordsThroughPam) {
  struct Case {
    const char* name;
    AuthKind kind;
    bool saved_password;
    bool otp_settings;
    bool allowed;
    std::optional<std::string> expected_error;
    std::vector<std::string> asked;  // the prompt texts shown, in order
  };
  // In the last case a password is saved but must not be used: a no-password login with a one-time
  // code runs with codes only, so the server's password question ends it with an error.
  const std::vector<Case> cases = {
      {"saved password and seed: nobody asked", AuthKind::Password, true, true, true, std::nullopt, {}},
      {"no seed: the code is asked", AuthKind::Password, true, false, true, std::nullopt, {"One-time password"}},
      {"no saved password: the password is asked", AuthKind::Password, false, true, true, std::nullopt, {"Password"}},
      {"nobody to ask", AuthKind::Password, false, true, false, "no password entered", {}},
      {"codes only", AuthKind::NoPassword, true, true, true, "the server wants a password", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases can fall into the same 30-second step and so produce the same code, which pam_oath
    // would refuse the second time.
    reset_oath();
    PeerWorld world;
    world.trust(otp_server());
    ConnectPlan plan = plan_for(otp_server(), c.kind);
    if (c.saved_password) {
      ASSERT_TRUE(world.saved->store(plan.secret, SecretString(kPassword)));
    }
    if (c.otp_settings) {
      // Only the seed's place is given in the plan; the seed itself is put into the saved store
      // under the same id, where the login has to find it.
      plan.one_time_code = OneTimeCode{std::nullopt, keychain::SecretId::totp("host-1")};
      ASSERT_TRUE(world.saved->store(plan.one_time_code->secret, SecretString(kOtpSeed)));
    }
    TestClient client([&](const ConnectionPrompt& p) -> std::optional<PromptAnswer> {
      const auto& prompt = std::get<LoginPrompt>(p).prompt;
      // pam asks one thing at a time here, so a round with any other number of prompts is
      // cancelled and makes the case fail.
      if (prompt.prompts.size() != 1) return PromptAnswer::cancel();
      if (prompt.prompts[0].text.starts_with("Password")) return answers({kPassword});
      return answers({oathtool_code().c_str()});
    });
    client.prompter().prompts_allowed = c.allowed;
    auto r = client.connect(world.request, plan);
    if (c.expected_error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), *c.expected_error) << r.error().full_text();
    } else {
      EXPECT_TRUE(r) << r.error().full_text() << otp_server().log();
    }
    std::vector<std::string> asked;
    for (const auto& q : client.asked) {
      const auto& prompt = std::get<LoginPrompt>(q).prompt;
      EXPECT_EQ(prompt.kind, AuthPrompt::Kind::KeyboardInteractive);
      // Cut at the first colon, space or opening bracket, so "Password: " becomes "Password"
      // whatever the module adds after it.
      for (const auto& kq : prompt.prompts) asked.push_back(kq.text.substr(0, kq.text.find_first_of(": (")));
    }
    // The cut also shortens "One-time password" to "One-time"; this puts the full name back for
    // the comparison.
    for (auto& a : asked)
      if (a == "One-time") a = "One-time password";
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace korvane::ssh
