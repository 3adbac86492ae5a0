/*
 * Logs the user in on one SSH session by running a fixed list of coroutine steps, each ending the
 * login with success or an error, or handing on to the next. authenticate() picks a source of
 * secrets and drives the steps through run(). The steps share the server's last recorded answer,
 * methods_ and partial_, so a refusal must be recorded before a later step chooses by it. Private
 * keys go to the project's decoder first and to libssh after that. A typed password is held back
 * until the whole login has succeeded; a typed passphrase is remembered once it opens its key.
 */
#include "ssh/auth/auth.h"

#include <libssh/libssh.h>
#include <sys/stat.h>

#include "keys/key_file_bytes.h"
#include "keys/normalize.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
namespace {

using base::SecretString;

constexpr int kPublicKey = SSH_AUTH_METHOD_PUBLICKEY;
constexpr int kPassword = SSH_AUTH_METHOD_PASSWORD;
constexpr int kKeyboard = SSH_AUTH_METHOD_INTERACTIVE;

Error auth_error(AuthError::Kind kind, std::filesystem::path path = {}) {
  return AuthError{kind, std::move(path)};
}

// Owns one libssh key. Copying is deleted because two handles would free the same key; freeing a
// handle that was never filled is harmless, since ssh_key_free() accepts null.
struct KeyHandle {
  ssh_key key = nullptr;
  KeyHandle() = default;
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() { ssh_key_free(key); }
};

// Passphrase callback for the library's own reader. Being called at all proves that the file is
// encrypted, so it records that through userdata and returns -1 to give up instead of supplying a
// passphrase.
int ask_flag(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  return -1;
}

// Encrypted makes the caller look for a passphrase, while Failed also covers a passphrase that was
// given and is wrong. TooCostly is kept apart so that it ends the login before a passphrase is
// looked up.
enum class Load { Loaded, Encrypted, Failed, TooCostly };

// Hands the library a key we decoded, as unencrypted OpenSSH text that lives only here.
Load import_decoded(const keys::PrivateKey& key, KeyHandle& out) {
  auto text = keys::encode_private_key(key, key.comment(), {});
  if (!text) return Load::Failed;
  // The importer takes a null-terminated string and the encoder yields a view, hence this second
  // copy of the private key. It is zeroed below whether or not the import worked.
  std::basic_string<char, std::char_traits<char>, base::WipingAllocator<char>> z(text->view().begin(),
                                                                                 text->view().end());
  int rc = ssh_pki_import_privkey_base64(z.c_str(), nullptr, nullptr, nullptr, &out.key);
  base::secure_zero(z.data(), z.size());
  return rc == SSH_OK ? Load::Loaded : Load::Failed;
}

// Loads a private key file; without a passphrase, tells an encrypted key apart. Keys
// are read the way the hosts library reads them, so every key it accepts logs in; only
// a form it does not read goes to the library's own reader.
Load load_key(const std::filesystem::path& path, const SecretString* passphrase, KeyHandle& out) {
  auto bytes = keys::read_key_file(path);
  if (!bytes) return Load::Failed;
  auto decoded = keys::decode_private_key(keys::as_view(*bytes), passphrase ? passphrase->view() : "");
  if (decoded) return import_decoded(*decoded, out);
  using keys::DecodeProblem;
  // The order matters: these three problems are final answers from the decoder. What is left falls
  // through to libssh's reader.
  if (decoded.error() == DecodeProblem::NeedsPassphrase) return Load::Encrypted;
  if (decoded.error() == DecodeProblem::WrongPassphrase) return Load::Failed;
  // Refused before deriving; the library's own reader would derive without a bound.
  if (decoded.error() == DecodeProblem::TooCostly) return Load::TooCostly;

  bool asked = false;
  // The callback is passed only when there is no passphrase, so `asked` can become true only on
  // that path. With a passphrase, a failed import is therefore reported as Failed, never as
  // Encrypted.
  int rc = ssh_pki_import_privkey_file(path.c_str(), passphrase ? passphrase->c_str() : nullptr,
                                       passphrase ? nullptr : ask_flag, &asked, &out.key);
  if (rc == SSH_OK) return Load::Loaded;
  return asked ? Load::Encrypted : Load::Failed;
}

// State of one login. It keeps references to the task, session, plan and request, so they must
// outlive run(); authenticate() holds the driver in its own coroutine frame until run() is done.
class Driver {
 public:
  Driver(ConnectionTask& task, const std::optional<std::string>& jump_host, SshSession& session,
         const ConnectPlan& plan, std::shared_ptr<keychain::SecretSource> secrets, const ConnectRequest& request)
      : task_(task),
        jump_host_(jump_host),
        session_(session),
        plan_(plan),
        secrets_(std::move(secrets)),
        request_(request) {}

  asio::awaitable<Result<void>> run() {
    auto result = co_await steps();
    // Saved only after a complete login: a password that the server took as one part of a login
    // that later failed is dropped by the reset below.
    if (result && *result && typed_) secrets_->remember(plan_.secret, *typed_);
    typed_.reset();
    if (!result) co_return std::unexpected(result.error());
    if (!*result) co_return std::unexpected(auth_error(AuthError::Kind::Failed));
    co_return Result<void>{};
  }

 private:
  // Tests one bit of the last recorded method mask. With only password and keyboard-interactive in
  // methods_, offered(kPublicKey) is false.
  bool offered(int method) const { return (methods_ & method) != 0; }

  // Overwrites both fields, so partial_ describes the latest recorded answer and not the login as
  // a whole: a refusal after a partial success sets it back to false.
  void take_failure(const LoginOutcome& o) {
    methods_ = o.methods;
    partial_ = o.partial;
  }

  // Maps a library return code of a login request.
  std::optional<LoginOutcome> outcome_of(int rc) const {
    // The method list is read only after a refusal or a partial success, when the server has just
    // sent a new one. Other codes give nullopt, which callers turn into an error of their own
    // step.
    if (rc == SSH_AUTH_SUCCESS) return LoginOutcome{true};
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL)
      return LoginOutcome{false, ssh_userauth_list(session_.raw(), nullptr), rc == SSH_AUTH_PARTIAL};
    return std::nullopt;
  }

  // Runs one login request through the session, with SSH_AUTH_AGAIN as the code for "not
  // finished". libssh wants the same call repeated after that code, so `f` must be repeatable and
  // what it points to must live until the wait ends. The result has two layers: an error when the
  // call itself failed, and an empty optional when the library returned a code that is no answer
  // from the server.
  template <class F>
  asio::awaitable<Result<std::optional<LoginOutcome>>> request(F f) {
    auto rc = co_await session_.call(task_, SSH_AUTH_AGAIN, f);
    if (!rc) co_return std::unexpected(rc.error());
    co_return outcome_of(*rc);
  }

  void keep_typed(std::optional<SecretString>& typed) {
    if (typed) typed_ = std::exchange(typed, std::nullopt);
  }

  // What a step ends with when it gives no error: logged in, or on to the next step.
  enum class StepEnd { LoggedIn, GoOn };
  using Step = asio::awaitable<Result<StepEnd>> (Driver::*)();

  // true: logged in; false: every step passed without success.
  asio::awaitable<Result<bool>> steps() {
    // The order is part of the logic. ask_methods() fills the mask that the others test,
    // choose_after_keys() sets the flags for the password and keyboard steps, and the early
    // keyboard step leaves password_rejected_ and keyboard_first_ for the two after it.
    static constexpr Step kSteps[] = {&Driver::ask_methods,
                                      &Driver::try_agent,
                                      &Driver::try_key_files,
                                      &Driver::choose_after_keys,
                                      &Driver::keyboard_before_password,
                                      &Driver::try_password,
                                      &Driver::try_keyboard};
    for (const Step step : kSteps) {
      auto r = co_await (this->*step)();
      if (!r) co_return std::unexpected(r.error());
      if (*r == StepEnd::LoggedIn) co_return true;
    }
    co_return false;
  }

  // 1. The "none" request tells the methods.
  asio::awaitable<Result<StepEnd>> ask_methods() {
    ssh_session s = session_.raw();
    auto r = co_await request([s] { return ssh_userauth_none(s, nullptr); });
    if (!r) co_return std::unexpected(r.error());
    if (!*r) co_return std::unexpected(auth_error(AuthError::Kind::MethodsUnknown));
    // A server may accept the "none" request itself, and then the login is over without any
    // credential.
    if ((*r)->success) co_return StepEnd::LoggedIn;
    methods_ = (*r)->methods;
    partial_ = false;
    co_return StepEnd::GoOn;
  }

  // 2. The agent.
  asio::awaitable<Result<StepEnd>> try_agent() {
    const AuthKind kind = plan_.auth_kind;
    if (kind != AuthKind::Agent && kind != AuthKind::NoPassword) co_return StepEnd::GoOn;
    // A login that names the agent cannot go on without public keys, so it ends here before the
    // agent is contacted. A no-password login just skips the agent.
    if (kind == AuthKind::Agent && !offered(kPublicKey))
      co_return std::unexpected(auth_error(AuthError::Kind::AgentNoPublicKey));
    if (offered(kPublicKey)) {
      auto r = co_await agent_login(task_, session_, request_.agent);
      if (r && r->success) co_return StepEnd::LoggedIn;
      if (r) {
        // For a no-password login, an agent that fails is passed over and the key files get their
        // turn. An AuthError, a cancel, or a login that asked for the agent ends here instead.
        take_failure(*r);
      } else if (r.error().get<AuthError>() || kind == AuthKind::Agent || task_.cancelled()) {
        co_return std::unexpected(r.error());
      }
    }
    if (kind == AuthKind::Agent) {
      // An agent login has no key files to fall back on, so a plain refusal is final. A partial
      // success means that the server took the key and wants another method.
      if (!partial_) co_return std::unexpected(auth_error(AuthError::Kind::AgentRejected));
      try_password_ = true;
      codes_only_ = false;
    }
    co_return StepEnd::GoOn;
  }

  // 3. Key files.
  asio::awaitable<Result<StepEnd>> try_key_files() {
    const AuthKind kind = plan_.auth_kind;
    if ((kind != AuthKind::NoPassword && kind != AuthKind::Key) || !offered(kPublicKey)) co_return StepEnd::GoOn;
    auto files = identity_files_to_try(plan_, request_.ssh_folder);
    if (!files) co_return std::unexpected(Error(files.error()));
    for (const auto& file : *files) {
      struct stat st {};
      // A default file that does not exist is skipped, but a file that exists and cannot be used
      // ends the login through the error from try_key_file().
      if (::stat(file.c_str(), &st) != 0) {
        // A chosen key file that is gone is the user's to fix, not a refusal.
        if (kind == AuthKind::Key) co_return std::unexpected(auth_error(AuthError::Kind::KeyMissing, file));
        continue;
      }
      auto r = co_await try_key_file(file);
      if (!r) co_return std::unexpected(r.error());
      if (*r == StepEnd::LoggedIn) co_return StepEnd::LoggedIn;
      // The key was accepted as one part of the login, so the remaining files are not tried.
      if (partial_) break;
    }
    if (kind == AuthKind::Key && !partial_) co_return std::unexpected(auth_error(AuthError::Kind::KeyRejected));
    co_return StepEnd::GoOn;
  }

  asio::awaitable<Result<StepEnd>> try_key_file(const std::filesystem::path& file) {
    KeyHandle key;
    // Tried without a passphrase first, so an unencrypted key never causes a lookup or a question.
    Load loaded = load_key(file, nullptr, key);
    if (loaded == Load::TooCostly) co_return std::unexpected(auth_error(AuthError::Kind::KeyTooCostly, file));
    if (loaded == Load::Encrypted) {
      auto unlocked = co_await unlock_key(file, key);
      if (!unlocked) co_return std::unexpected(unlocked.error());
    } else if (loaded == Load::Failed) {
      co_return std::unexpected(auth_error(AuthError::Kind::KeyUnreadable, file));
    }
    ssh_session s = session_.raw();
    // The request holds the bare pointer; `key` stays in this coroutine's frame and so outlives
    // the wait.
    ssh_key k = key.key;
    auto r = co_await request([s, k] { return ssh_userauth_publickey(s, nullptr, k); });
    if (!r) co_return std::unexpected(r.error());
    if (!*r) co_return std::unexpected(auth_error(AuthError::Kind::KeyFailed));
    if ((*r)->success) co_return StepEnd::LoggedIn;
    take_failure(**r);
    co_return StepEnd::GoOn;
  }

  // 5. What follows the keys, then 6. the state of the password and keyboard-interactive
  // steps.
  asio::awaitable<Result<StepEnd>> choose_after_keys() {
    switch (plan_.auth_kind) {
      case AuthKind::NoPassword:
        // The branches are tested in order. With a one-time code set up and keyboard-interactive
        // offered, the login goes on with codes only; without the code, the same server ends it
        // with PasswordWanted.
        if (!partial_ && plan_.one_time_code && offered(kKeyboard)) {
          codes_only_ = true;
          try_password_ = false;
        } else if (partial_) {
          try_password_ = true;
        } else if (offered(kPassword) || offered(kKeyboard)) {
          co_return std::unexpected(Error(PasswordWanted{}));
        } else {
          co_return std::unexpected(auth_error(AuthError::Kind::NoKeyAccepted));
        }
        break;
      case AuthKind::Password: try_password_ = true; break;
      case AuthKind::Key: try_password_ = partial_; break;
      // try_agent() has already set the flags for this kind.
      case AuthKind::Agent: break;
    }
    saved_password_used_ = false;
    password_rejected_ = false;
    otp_.reset();
    if (plan_.one_time_code) {
      // Made after the switch because it copies codes_only_. Both keyboard steps get this same
      // object, so what one attempt leaves in it is there for the next.
      otp_.emplace();
      otp_->one_time_code = *plan_.one_time_code;
      otp_->no_password = codes_only_;
    }
    co_return StepEnd::GoOn;
  }

  OneTimeCodeState* otp() { return otp_ ? &*otp_ : nullptr; }

  // 7. Early keyboard-interactive for a password login.
  asio::awaitable<Result<StepEnd>> keyboard_before_password() {
    // Runs only for a password login where the server offers both methods and nothing has been
    // accepted yet. With one method on offer, the later steps handle it alone.
    if (plan_.auth_kind != AuthKind::Password || partial_ || !offered(kKeyboard) || !offered(kPassword))
      co_return StepEnd::GoOn;
    keyboard_first_ = true;
    PasswordState slot;
    slot.pending = co_await load_saved_secret(task_, secrets_, plan_.secret);
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto r = co_await keyboard_interactive_login(task_, session_, &slot, otp(), jump_host_, secrets_);
      if (!r) {
        // A question that got no answer here does not end the login; the password method still
        // gets its turn.
        if (r.error().get<MissingAnswer>()) break;
        co_return std::unexpected(r.error());
      }
      if (r->success) {
        keep_typed(slot.typed);
        co_return StepEnd::LoggedIn;
      }
      take_failure(*r);
      if (partial_) {
        // The typed password may be the part that was accepted. run() still drops it unless the
        // rest of the login succeeds.
        keep_typed(slot.typed);
        break;
      }
      if (!offered(kKeyboard)) break;
    }
    // Carries a refusal over, so that the password step's first question can say so.
    password_rejected_ = slot.rejected;
    co_return StepEnd::GoOn;
  }

  // 8. The password method: the saved password, then up to three questions.
  asio::awaitable<Result<StepEnd>> try_password() {
    if (!try_password_ || !offered(kPassword)) co_return StepEnd::GoOn;
    if (auto saved = co_await load_saved_secret(task_, secrets_, plan_.secret)) {
      saved_password_used_ = true;
      auto r = co_await send_password(*saved);
      // Dropped only after the request has ended, because send_password() passes a pointer into
      // it.
      saved.reset();
      if (!r) co_return std::unexpected(r.error());
      if (r->success) co_return StepEnd::LoggedIn;
      password_rejected_ = true;
      take_failure(*r);
    }
    for (int asked = 0; asked < 3 && !partial_ && offered(kPassword); ++asked) {
      // The mark is about a password refused before the questions began. Typing "a", "b" and "c"
      // with nothing saved shows three questions, none of them marked.
      AuthPrompt question{AuthPrompt::Kind::Password, password_rejected_};
      auto answer = co_await ask_secret(task_, std::move(question), jump_host_);
      if (!answer) co_return std::unexpected(answer.error());
      auto r = co_await send_password(*answer);
      if (!r) co_return std::unexpected(r.error());
      if (r->success) {
        typed_ = std::move(*answer);
        co_return StepEnd::LoggedIn;
      }
      take_failure(*r);
      if (partial_) typed_ = std::move(*answer);
    }
    co_return StepEnd::GoOn;
  }

  // 9. Keyboard-interactive, also for one-time codes only.
  asio::awaitable<Result<StepEnd>> try_keyboard() {
    // If the early keyboard step ran, this one is worth repeating only after a partial success;
    // otherwise it would offer the same attempts again.
    if ((!try_password_ && !codes_only_) || !offered(kKeyboard) || (keyboard_first_ && !partial_))
      co_return StepEnd::GoOn;
    std::optional<PasswordState> slot;
    if (plan_.auth_kind == AuthKind::Password && !partial_) {
      slot.emplace();
      // A saved password that the password method has already sent is not sent a second time here.
      if (!saved_password_used_) slot->pending = co_await load_saved_secret(task_, secrets_, plan_.secret);
      slot->rejected = password_rejected_;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto r =
          co_await keyboard_interactive_login(task_, session_, slot ? &*slot : nullptr, otp(), jump_host_, secrets_);
      if (!r) co_return std::unexpected(r.error());
      if (r->success) {
        if (slot) keep_typed(slot->typed);
        co_return StepEnd::LoggedIn;
      }
    }
    co_return StepEnd::GoOn;
  }

  // `password` must stay alive until this returns, since the request holds a pointer to its text.
  // Both callers keep it in their own frame.
  asio::awaitable<Result<LoginOutcome>> send_password(const SecretString& password) {
    ssh_session s = session_.raw();
    const char* p = password.c_str();
    auto r = co_await request([s, p] { return ssh_userauth_password(s, nullptr, p); });
    if (!r) co_return std::unexpected(r.error());
    if (!*r) co_return std::unexpected(auth_error(AuthError::Kind::PasswordFailed));
    co_return **r;
  }

  // 4. The passphrase of an encrypted key file: the saved one, then up to three
  // questions.
  asio::awaitable<Result<void>> unlock_key(const std::filesystem::path& file, KeyHandle& key) {
    // The passphrase is stored under the file's path, so the same key under another path is a
    // different entry.
    const keychain::SecretId id = keychain::SecretId::passphrase(file.string());
    bool saved_rejected = false;
    if (auto saved = co_await load_saved_secret(task_, secrets_, id)) {
      if (load_key(file, &*saved, key) == Load::Loaded) co_return Result<void>{};
      saved_rejected = true;
    }
    for (int asked = 0; asked < 3; ++asked) {
      AuthPrompt question{AuthPrompt::Kind::Passphrase, saved_rejected, file};
      auto answer = co_await ask_secret(task_, std::move(question), jump_host_);
      if (!answer) co_return std::unexpected(answer.error());
      if (load_key(file, &*answer, key) == Load::Loaded) {
        // Remembered as soon as the key opens, even if the server then refuses the key: the
        // passphrase is right either way.
        secrets_->remember(id, *answer);
        co_return Result<void>{};
      }
    }
    co_return std::unexpected(auth_error(AuthError::Kind::KeyTooManyAttempts));
  }

  ConnectionTask& task_;
  const std::optional<std::string>& jump_host_;
  SshSession& session_;
  const ConnectPlan& plan_;
  std::shared_ptr<keychain::SecretSource> secrets_;
  const ConnectRequest& request_;

  int methods_ = 0;
  bool partial_ = false;
  bool try_password_ = false;
  bool codes_only_ = false;
  bool saved_password_used_ = false;
  bool password_rejected_ = false;
  bool keyboard_first_ = false;
  std::optional<OneTimeCodeState> otp_;
  std::optional<SecretString> typed_;
};

}  // namespace

std::expected<std::vector<std::filesystem::path>, AuthError> identity_files_to_try(
    const ConnectPlan& plan, const std::optional<std::filesystem::path>& ssh_folder) {
  if (plan.auth_kind == AuthKind::Key) {
    // An empty path counts as no choice. Whether the file exists is checked later, in
    // try_key_files().
    if (!plan.key_path || plan.key_path->empty()) return std::unexpected(AuthError{AuthError::Kind::KeyNotChosen});
    return std::vector<std::filesystem::path>{*plan.key_path};
  }
  // Without an SSH folder there is nothing to try, which is no error: the login goes on to the
  // steps after the keys.
  if (!ssh_folder) return std::vector<std::filesystem::path>{};
  return std::vector<std::filesystem::path>{*ssh_folder / "id_ed25519", *ssh_folder / "id_ecdsa",
                                            *ssh_folder / "id_rsa"};
}

asio::awaitable<Result<void>> authenticate(ConnectionTask& task, const std::optional<std::string>& jump_host,
                                           SshSession& session, const ConnectPlan& plan,
                                           std::shared_ptr<keychain::SecretSource> secrets,
                                           const ConnectRequest& request) {
  if (!secrets) secrets = request.secrets;
  // The last resort is a new cache in memory with nothing behind it, so the driver can use
  // secrets_ without testing for null.
  if (!secrets) secrets = std::make_shared<CacheFirstSource>(std::make_shared<TypedSecretCache>(), nullptr);
  Driver driver(task, jump_host, session, plan, std::move(secrets), request);
  co_return co_await driver.run();
}

}  // namespace korvane::ssh
