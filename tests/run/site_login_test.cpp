#include "run/site_login.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "settings/address_history_store.h"
#include "settings/settings_store.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace sonavelt::run {
namespace {

using testing::RecordingUserInterface;
using testing::TempDir;
using testing::WriteFile;

// Hands out the secrets it was given and records what was asked.
class FakeSecrets : public SiteSecrets {
 public:
  std::optional<std::string> Password(const std::string& user, const std::string& server) override {
    asked.push_back("password " + user + "@" + server);
    return password;
  }
  std::optional<std::string> Passphrase(const std::string& key_file) override {
    asked.push_back("passphrase");
    (void)key_file;
    return passphrase;
  }
  std::string NoPasswordText(const std::string& user, const std::string&) override {
    return "no password for " + user;
  }
  std::string NoPassphraseText(const std::string&) override { return "no passphrase"; }
  std::string AddressPasswordText() override { return "address password unused"; }

  std::optional<std::string> password;
  std::optional<std::string> passphrase;
  std::vector<std::string> asked;
};

enum class Key { kNone, kPlain, kEncrypted };

// A secret is asked only when the login needs it, and a refusal says why
// before any connection; what is given ends up in the endpoint.
TEST(SiteLoginTest, SecretsAreAskedOnlyWhenTheLoginNeedsThem) {
  struct Case {
    const char* address;
    Key key;
    bool password_login;
    std::optional<std::string> password, passphrase;
    bool ok;
    std::vector<std::string> asked;
    std::string told;  // the one message or refusal, empty: none
  };
  const std::optional<std::string> none;
  const std::vector<Case> cases = {
      // Addresses that name no page are refused before anything is asked.
      {"ftp://example.org/", Key::kNone, false, "pw", none, false, {}, "does not name a page"},
      {"ftp://example.org/www/", Key::kNone, false, "pw", none, false, {},
       "does not name a page"},
      {"http://example.org/index.htm", Key::kNone, false, "pw", none, false, {}, "Please enter a valid FTP URL"},
      // Anonymous: nothing to ask.
      {"ftp://example.org/index.htm", Key::kNone, false, "pw", none, true, {}, ""},
      {"ftp://bob@example.org/index.htm", Key::kNone, false, "pw", none, true,
       {"password bob@example.org"}, ""},
      {"ftp://bob@example.org/index.htm", Key::kNone, false, none, none, false,
       {"password bob@example.org"}, "no password for bob"},
      // A password in the address is never the one used.
      {"ftp://bob:typed@example.org/index.htm", Key::kNone, false, "pw", none, true,
       {"password bob@example.org"}, "address password unused"},
      // SFTP: a key alone logs in; the password only when asked for too.
      {"sftp://bob@example.org/index.htm", Key::kPlain, false, "pw", none, true, {}, ""},
      {"sftp://bob@example.org/index.htm", Key::kPlain, true, "pw", none, true,
       {"password bob@example.org"}, ""},
      {"sftp://bob@example.org/index.htm", Key::kPlain, true, none, none, true,
       {"password bob@example.org"}, ""},
      {"sftp://bob@example.org/index.htm", Key::kEncrypted, false, "pw", "unlock", true,
       {"passphrase"}, ""},
      {"sftp://bob@example.org/index.htm", Key::kEncrypted, false, "pw", none, false,
       {"passphrase"}, "no passphrase"},
      {"sftp://bob@example.org/index.htm", Key::kNone, false, none, none, false,
       {"password bob@example.org"}, "no password for bob"},
  };
  // The agent would let an SFTP login go on without a password.
  unsetenv("SSH_AUTH_SOCK");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TempDir dir;
    WriteFile(dir.File("plain_key"), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    WriteFile(dir.File("locked_key"),
              "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n");
    SettingsStore store(dir.File("Sonavelt.ini"));
    RecordingUserInterface ui;
    FakeSecrets secrets;
    secrets.password = c.password;
    secrets.passphrase = c.passphrase;
    SiteLoginOptions options;
    if (c.key == Key::kPlain) options.identity = dir.File("plain_key");
    if (c.key == Key::kEncrypted) options.identity = dir.File("locked_key");
    options.password_login = c.password_login;
    options.host_key = "SHA256:abcd";

    const SitePage site = PrepareSitePage(c.address, options, secrets, store, ui);
    EXPECT_EQ(site.status.ok(), c.ok);
    EXPECT_EQ(secrets.asked, c.asked);
    // A refusal comes back in a plain box; a note the login goes on after
    // is told at once.
    std::vector<std::string> told = ui.Messages();
    if (!site.status.ok()) {
      EXPECT_EQ(site.status.box(), BoxStyle::kPlain);
      told.push_back(site.status.message());
    }
    if (c.told.empty()) {
      EXPECT_TRUE(told.empty()) << told.front();
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    }
    if (!site.status.ok()) continue;
    EXPECT_EQ(site.page.remote_site, "example.org");
    EXPECT_EQ(site.page.remote_path, "/index.htm");
    const bool password_asked = !c.asked.empty() && c.asked[0].rfind("password", 0) == 0;
    EXPECT_EQ(site.endpoint.password, password_asked ? c.password.value_or("") : "");
    EXPECT_EQ(site.endpoint.ssh_key_passphrase, c.passphrase.value_or(""));
    EXPECT_EQ(site.endpoint.ssh_private_key_file, options.identity);
    EXPECT_EQ(site.endpoint.ssh_host_key_sha256, "abcd");
    // Remembered without its password, for the wizard's connect dialog.
    const std::string remembered = LoadAddressHistory(store).entries()[0];
    EXPECT_NE(remembered.find("example.org/index.htm"), std::string::npos) << remembered;
    EXPECT_EQ(remembered.find("typed"), std::string::npos) << remembered;
  }
}

TEST(SiteLoginTest, RemoteAddressesAreTheFourSchemesInAnyCase) {
  for (const char* text : {"ftp://h/p.htm", "FTPES://h/p.htm", "ftps://h/p.htm", "SFtp://h/p.htm"})
    EXPECT_TRUE(IsRemotePageAddress(text)) << text;
  for (const char* text : {"", "ftp:/h/p.htm", "http://h/p.htm", "ftp.example.org/p.htm", "./ftp://x"})
    EXPECT_FALSE(IsRemotePageAddress(text)) << text;
}

}  // namespace
}  // namespace sonavelt::run
