// The credential form over a real hosts store with a folder of kept keys: starting
// values, the key tasks and their stale results, and the saves of every kind, checked
// with ssh-keygen and openssl where a key file is written.
#include "credential/credential_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <fstream>
#include <sstream>

#include "keys/testing/key_inputs.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "base/executor.h"
#include "credential/testing/form_state.h"
#include "host_store/testing/wait_for_jobs.h"
#include "shared/testing/notices.h"
#include "host_store/testing/secret_fields_watch.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;
using keychain::SecretId;

struct World {
  testsupport::TempDir dir{"korvane-credential-form"};
  std::shared_ptr<keychain::MemoryCredentialStore> secrets = std::make_shared<keychain::MemoryCredentialStore>();
  std::shared_ptr<host::HostStore> store;
  QWidget window;

  explicit World(bool with_keys = true) {
    i18n::set_locale("en");
    hosts::HostData data = hosts::empty_hosts_data();
    data.secrets = secrets;
    if (with_keys) data.keys_folder = dir.path() / "keys";
    store = std::make_shared<host::HostStore>(std::move(data));
  }
  hosts::Id add(hosts::CredentialDraft draft) {
    return store->update([&](hosts::HostData& d) { return hosts::add_credential(d, draft); });
  }
  void add_host_using(std::optional<hosts::Id> credential) {
    store->update([&](hosts::HostData& d) {
      hosts::HostInput input;
      input.name = input.address = "h" + std::to_string(d.hosts.size());
      input.credential_id = credential;
      (void)hosts::add_host(d, input);
    });
  }
  QString last_error() {
    auto toasts = shared::testing::toasts(shared::notification_area(&window));
    return toasts.empty() ? QString() : toasts.back()->notification().message;
  }
  std::vector<std::filesystem::path> kept_files() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(dir.path() / "keys"))
      for (auto& e : std::filesystem::directory_iterator(dir.path() / "keys")) out.push_back(e.path());
    return out;
  }
  std::optional<std::string> secret(const SecretId& id) {
    host::testing::wait_for_jobs(*store);
    auto got = secrets->get(id);
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
  }
};

// Every background task has run and its result has reached the UI thread.
bool background_done() {
  if (!base::Executor::shared().wait_idle(std::chrono::seconds(60))) return false;
  QTest::qWait(20);
  return true;
}

bool ready(const CredentialForm& form) {
  return form.generation() && form.generation()->phase == Generation::Phase::Ready &&
         form.generation()->algorithm == form.algorithm();
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string first_two_fields(const std::string& line) {
  std::istringstream in(line);
  std::string a, b;
  in >> a >> b;
  return a + " " + b;
}

// Confirms; a save that goes on in the background (a key to encrypt or convert) is
// waited for until it stored the credential.
void confirm(World& w, CredentialForm& form, bool in_background) {
  bool closed = false;
  auto link = QObject::connect(&form, &CredentialForm::close_requested, [&] { closed = true; });
  if (!in_background) {
    EXPECT_TRUE(form.save()) << w.last_error().toStdString();
  } else {
    EXPECT_FALSE(form.save());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000)) << w.last_error().toStdString();
  }
  QObject::disconnect(link);
}

TEST(CredentialForm, StartingValuesByMode) {
  World w;
  const auto kept = (w.dir.path() / "keys" / "AbCdEfGh12345678").string();
  const auto id = w.add({"prod", "deploy", kept, CredentialKind::Key});
  const auto other = w.add({"other", "root", std::nullopt, CredentialKind::Password});
  for (int i = 0; i < 3; ++i) w.add_host_using(id);
  w.add_host_using(other);
  w.add_host_using(std::nullopt);

  CredentialForm fresh(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
  EXPECT_EQ(fresh.name_input()->text(), "");
  EXPECT_EQ(fresh.user_input()->text(), "root");
  EXPECT_EQ(fresh.kind(), CredentialKind::Password);
  EXPECT_EQ(fresh.key_source(), KeySource::File);
  EXPECT_EQ(fresh.algorithm(), KeyAlgorithm::Ed25519);
  EXPECT_FALSE(fresh.generation());
  EXPECT_EQ(fresh.usage_count(), 0u);

  CredentialForm generate(CredentialDialogMode::Generate, std::nullopt, w.store, &w.window);
  EXPECT_EQ(generate.kind(), CredentialKind::Key);
  EXPECT_EQ(generate.key_source(), KeySource::Generate);
  ASSERT_TRUE(generate.generation()) << "the generation starts before the dialog is drawn";
  EXPECT_EQ(testing::generation_counter(generate), 1u);
  EXPECT_EQ(generate.secrets()->passphrase_input()->placeholderText(), "Leave empty to leave the key unencrypted");

  CredentialForm edit(CredentialDialogMode::Edit, id, w.store, &w.window);
  EXPECT_EQ(edit.usage_count(), 3u) << "only hosts that name this credential count";
  EXPECT_EQ(testing::kept_key_path(edit), kept);
  EXPECT_EQ(edit.secrets()->key_path_text(), kept);
  ASSERT_TRUE(testing::key_file_public_key(edit));
  EXPECT_EQ(testing::key_file_public_key(edit)->first, kept) << "the lookup started for the starting path";
  EXPECT_TRUE(edit.shows_kept_key_note());
  host::testing::key_path_input(*edit.secrets())->setText(QString::fromStdString(kept + "x"));
  EXPECT_FALSE(edit.shows_kept_key_note());

  World bare(false);
  CredentialForm no_folder(CredentialDialogMode::Generate, std::nullopt, bare.store, &bare.window);
  EXPECT_EQ(no_folder.kind(), CredentialKind::Key);
  EXPECT_EQ(no_folder.key_source(), KeySource::File);
  EXPECT_FALSE(no_folder.generation());
  no_folder.choose_key_source(2);
  no_folder.choose_key_source(1);
  EXPECT_EQ(no_folder.key_source(), KeySource::File) << "no folder for kept keys: Paste and Generate stay off";
}

TEST(CredentialForm, PastedTextIsReadAsTyped) {
  World w;
  CredentialForm form(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
  form.choose_kind(1);
  form.choose_key_source(1);
  auto key = keys::generate_private_key(KeyAlgorithm::Ed25519);
  ASSERT_TRUE(key);
  const auto openssh = keys::encode_private_key(*key, "c", "");
  ASSERT_TRUE(openssh);
  struct Case {
    std::string text;
    bool none, readable, passphrase;
  };
  const Case cases[] = {
      {" \n\t\n", true, false, false},
      {"x", false, false, false},
      {std::string(kMaxPastedKeyText + 1, 'A'), false, false, false},
      {std::string(openssh->view()), false, true, false},
  };
  for (const auto& c : cases) {
    form.key_text_input()->setPlainText(QString::fromStdString(c.text));
    EXPECT_EQ(!testing::pasted_key(form).has_value(), c.none) << c.text.substr(0, 20);
    EXPECT_EQ(form.shown_public_key().has_value(), c.readable) << c.text.substr(0, 20);
    EXPECT_EQ(form.shows_passphrase(), c.passphrase) << c.text.substr(0, 20);
  }
}

TEST(CredentialForm, AStaleGenerationIsDropped) {
  World w;
  CredentialForm form(CredentialDialogMode::Generate, std::nullopt, w.store, &w.window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready(form); }, 60000));
  form.choose_algorithm(1);  // an RSA key starts
  form.choose_algorithm(0);  // and is overtaken at once
  EXPECT_EQ(testing::generation_counter(form), 3u);
  form.choose_algorithm(0);
  EXPECT_EQ(testing::generation_counter(form), 3u) << "the chosen algorithm is already on its way";
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready(form); }, 60000));
  const auto ed = form.generation()->key;
  // The RSA task's result, once it is in, must not replace the Ed25519 key.
  ASSERT_TRUE(background_done());
  EXPECT_EQ(form.generation()->algorithm, KeyAlgorithm::Ed25519);
  EXPECT_EQ(form.generation()->key, ed);
  form.name_input()->setText("  my key ");
  ASSERT_TRUE(form.shown_public_key());
  EXPECT_TRUE(form.shown_public_key()->endsWith(" my key")) << "the comment follows the trimmed name";
}

TEST(CredentialForm, PasswordSavesAndRefusals) {
  World w;
  CredentialForm form(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
  form.name_input()->setText("   ");
  EXPECT_FALSE(form.save());
  EXPECT_EQ(w.last_error(), "Enter a name");
  form.name_input()->setText(" db ");
  form.user_input()->setText("  ");
  form.secrets()->secret_input()->setText("s3cret");
  ASSERT_TRUE(form.save());
  ASSERT_EQ(w.store->data().credentials.size(), 1u);
  const auto& c = w.store->data().credentials[0];
  EXPECT_EQ(c.name, "db");
  EXPECT_EQ(c.username, "root");
  EXPECT_EQ(w.secret(SecretId::credential(c.keychain_id)), "s3cret");
  EXPECT_TRUE(form.secrets()->secret_input()->text().isEmpty()) << "a save empties the secret inputs";

  CredentialForm key(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
  key.name_input()->setText("k");
  key.choose_kind(1);
  EXPECT_FALSE(key.save());
  EXPECT_EQ(w.last_error(), "Choose a private key file for a key credential");
  // A pipe is not a key: it is refused at once instead of blocking the save.
  const auto fifo = w.dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  host::testing::key_path_input(*key.secrets())->setText(QString::fromStdString(fifo.string()));
  EXPECT_FALSE(key.save());
  EXPECT_EQ(w.last_error(),
            "Couldn’t copy the key to the folder Korvane keeps keys in: Couldn’t read the key "
            "file, or it’s too large to be a key");
  EXPECT_EQ(w.store->data().credentials.size(), 1u);
}

// A key kept by the save: mode 0600 in the keys folder, and ssh-keygen reads the public
// key the dialog showed from it.
void expect_kept_key(World& w, const std::string& public_line, const std::string& passphrase) {
  ASSERT_EQ(w.store->data().credentials.size(), 1u);
  const auto& c = w.store->data().credentials.back();
  ASSERT_TRUE(c.key_path);
  const std::filesystem::path path(*c.key_path);
  EXPECT_EQ(path.parent_path(), w.dir.path() / "keys");
  EXPECT_EQ(path.filename().string().size(), 16u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(slurp(path).starts_with("-----BEGIN OPENSSH PRIVATE KEY-----"));
  auto derived = testsupport::run({"ssh-keygen", "-y", "-P", passphrase, "-f", path.string()});
  ASSERT_EQ(derived.exit_code, 0) << derived.output;
  EXPECT_EQ(first_two_fields(derived.output), first_two_fields(public_line));
  if (!passphrase.empty()) {
    EXPECT_NE(testsupport::run({"ssh-keygen", "-y", "-P", "", "-f", path.string()}).exit_code, 0);
    EXPECT_EQ(w.secret(SecretId::passphrase(*c.key_path)), passphrase);
  } else {
    EXPECT_FALSE(w.secret(SecretId::passphrase(*c.key_path)));
  }
}

TEST(CredentialForm, GeneratedKeysAreKeptWithAndWithoutPassphrase) {
  struct Case {
    int algorithm;
    std::string passphrase;
  };
  for (const Case& c : {Case{0, ""}, Case{0, "pass phrase"}, Case{1, ""}, Case{1, "rsa pass"}}) {
    SCOPED_TRACE(c.algorithm);
    SCOPED_TRACE(c.passphrase);
    World w;
    CredentialForm form(CredentialDialogMode::Generate, std::nullopt, w.store, &w.window);
    form.name_input()->setText("gen");
    form.choose_algorithm(c.algorithm);
    EXPECT_FALSE(form.save()) << "the key is still being made";
    EXPECT_EQ(w.last_error(), "The key is still being generated. Try again in a moment.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready(form); }, 60000));
    const std::string shown = form.shown_public_key()->toStdString();
    form.secrets()->passphrase_input()->setText(QString::fromStdString(c.passphrase));
    bool closed = false;
    QObject::connect(&form, &CredentialForm::close_requested, [&] { closed = true; });
    if (c.passphrase.empty()) {
      ASSERT_TRUE(form.save());
    } else {
      EXPECT_FALSE(form.save());
      EXPECT_TRUE(form.encrypting());
      EXPECT_FALSE(form.save()) << "a second confirm while encrypting does nothing";
      ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
      EXPECT_FALSE(form.encrypting());
    }
    expect_kept_key(w, shown, c.passphrase);
    EXPECT_FALSE(form.generation()) << "the save lets go of the generated key";
  }
}

TEST(CredentialForm, ClosingDuringEncryptionStoresNothing) {
  World w;
  auto form = std::make_unique<CredentialForm>(CredentialDialogMode::Generate, std::nullopt, w.store, &w.window);
  form->name_input()->setText("gone");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready(*form); }, 60000));
  form->secrets()->passphrase_input()->setText("pw");
  EXPECT_FALSE(form->save());
  form.reset();
  ASSERT_TRUE(background_done());
  EXPECT_TRUE(w.store->data().credentials.empty());
  EXPECT_TRUE(w.kept_files().empty());
}

// The credential is deleted while its dialog is open: each kind of save says so, writes
// no key file and queues no secret, and the form stays open. A save that went on in the
// background finds it gone when it comes back.
TEST(CredentialForm, SavingADeletedCredentialWritesNothing) {
  testsupport::TempDir tools("korvane-key-tools");
  const auto key_file = tools.path() / "ed";
  ASSERT_EQ(testsupport::run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key_file.string()}).exit_code, 0);
  enum class Save { Password, KeyFile, Pasted, GeneratedWithPassphrase };
  for (Save how : {Save::Password, Save::KeyFile, Save::Pasted, Save::GeneratedWithPassphrase}) {
    SCOPED_TRACE(static_cast<int>(how));
    World w;
    const bool password = how == Save::Password;
    const auto id = w.add({"old", "root", password ? std::nullopt : std::optional(key_file.string()),
                           password ? CredentialKind::Password : CredentialKind::Key});
    const std::string keychain_id = w.store->data().find_credential(id)->keychain_id;
    CredentialForm form(CredentialDialogMode::Edit, id, w.store, &w.window);
    ASSERT_TRUE(background_done());
    form.name_input()->setText("new");
    if (password) form.secrets()->secret_input()->setText("typed pw");
    if (how == Save::Pasted) {
      form.choose_key_source(1);
      form.key_text_input()->setPlainText(QString::fromStdString(slurp(key_file)));
    }
    if (how == Save::GeneratedWithPassphrase) {
      form.choose_key_source(2);
      ASSERT_TRUE(QTest::qWaitFor([&] { return ready(form); }, 60000));
    }
    form.secrets()->passphrase_input()->setText("typed pp");
    bool closed = false;
    QObject::connect(&form, &CredentialForm::close_requested, [&] { closed = true; });
    if (how == Save::GeneratedWithPassphrase) {
      EXPECT_FALSE(form.save());
      EXPECT_TRUE(form.encrypting());
    }
    w.store->update([&](hosts::HostData& d) { return hosts::remove_credential(d, id, false); });
    if (how != Save::GeneratedWithPassphrase) {
      EXPECT_FALSE(form.save());
    }
    ASSERT_TRUE(background_done());
    EXPECT_EQ(w.last_error(), "This credential no longer exists, so nothing was saved.");
    EXPECT_FALSE(form.committed());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.store->data().credentials.empty());
    EXPECT_TRUE(w.kept_files().empty());
    EXPECT_FALSE(w.secret(SecretId::credential(keychain_id)));
    EXPECT_FALSE(w.secret(SecretId::passphrase(key_file.string())));
    EXPECT_EQ(form.name_input()->text(), "new") << "the form keeps what was typed";
  }
}

TEST(CredentialForm, PastedKeysAreKeptAsOpenSsh) {
  testsupport::TempDir tools("korvane-key-tools");
  const auto pem = tools.path() / "rsa.pem";
  ASSERT_EQ(testsupport::run(
                {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem.string()})
                .exit_code,
            0);
  const auto openssh = tools.path() / "ed";
  ASSERT_EQ(testsupport::run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", openssh.string()}).exit_code, 0);
  auto putty_key = keys::generate_private_key(KeyAlgorithm::Ed25519);
  ASSERT_TRUE(putty_key);
  struct Case {
    std::string name, text, passphrase, expected_public;
  };
  const std::string putty_public = keys::public_key_line(*putty_key, "");
  std::vector<Case> cases = {
      {"pem", slurp(pem), "", ""},
      {"openssh", slurp(openssh), "", slurp(openssh.string() + ".pub")},
      {"putty", keys::testing::putty_file(*putty_key, 3, "", "c"), "", putty_public},
      {"putty encrypted", keys::testing::putty_file(*putty_key, 2, "pp", "c"), "pp", putty_public},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    CredentialForm form(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
    form.name_input()->setText(QString::fromStdString(c.name));
    form.choose_kind(1);
    form.choose_key_source(1);
    form.key_text_input()->setPlainText(QString::fromStdString(c.text));
    std::string shown = form.shown_public_key() ? form.shown_public_key()->toStdString() : c.expected_public;
    if (shown.empty()) {
      auto derived = testsupport::run({"ssh-keygen", "-y", "-f", pem.string()});
      shown = derived.output;
    }
    if (!c.passphrase.empty()) {
      EXPECT_FALSE(form.save());
      EXPECT_EQ(w.last_error(),
                "This PuTTY key is encrypted. Enter its passphrase so Korvane can keep it as an "
                "OpenSSH key");
      form.secrets()->passphrase_input()->setText("wrong");
      EXPECT_FALSE(form.save());
      ASSERT_TRUE(QTest::qWaitFor([&] { return !form.encrypting(); }, 60000));
      EXPECT_EQ(w.last_error(), "The passphrase doesn’t open this PuTTY key");
      form.secrets()->passphrase_input()->setText(QString::fromStdString(c.passphrase));
    }
    confirm(w, form, !c.passphrase.empty());
    expect_kept_key(w, shown, c.passphrase);
  }
}

TEST(CredentialForm, AChosenPuttyFileIsKeptConvertedOthersAsTheyAre) {
  testsupport::TempDir files("korvane-chosen-keys");
  auto key = keys::generate_private_key(KeyAlgorithm::Ed25519);
  ASSERT_TRUE(key);
  const std::string public_line = keys::public_key_line(*key, "");
  const auto plain = files.write("plain.ppk", keys::testing::putty_file(*key, 3, "", "c"), 0600);
  const auto locked = files.write("locked.ppk", keys::testing::putty_file(*key, 2, "pp", "c"), 0600);
  const auto openssh = files.write("id_ed", keys::encode_private_key(*key, "c", "")->view(), 0600);
  struct Case {
    std::filesystem::path path;
    std::string passphrase;
  };
  for (const auto& c : {Case{plain, ""}, Case{locked, "pp"}, Case{openssh, ""}}) {
    SCOPED_TRACE(c.path.string());
    World w;
    CredentialForm form(CredentialDialogMode::New, std::nullopt, w.store, &w.window);
    form.name_input()->setText("chosen");
    form.choose_kind(1);
    host::testing::key_path_input(*form.secrets())->setText(QString::fromStdString(c.path.string()));
    form.secrets()->passphrase_input()->setText(QString::fromStdString(c.passphrase));
    confirm(w, form, !c.passphrase.empty());
    expect_kept_key(w, public_line, c.passphrase);
    if (c.path == openssh) {
      EXPECT_EQ(slurp(*w.store->data().credentials[0].key_path), slurp(openssh)) << "copied byte for byte";
    }
  }
}

}  // namespace
}  // namespace korvane::credential
