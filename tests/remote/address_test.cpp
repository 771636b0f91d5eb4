#include <gtest/gtest.h>

#include <map>

#include "remote/address_history.h"
#include "remote/ftp_address.h"
#include "remote/url.h"

namespace sonavelt::remote {
namespace {

TEST(ParseUrlTest, RefusesTextWithoutAScheme) {
  EXPECT_FALSE(ParseUrl("ftp.example.com"));
  EXPECT_FALSE(ParseUrl("www.example.com/page.htm"));
  EXPECT_FALSE(ParseUrl("localhost:2121/pub"));
  EXPECT_FALSE(ParseUrl("ftp://"));
  EXPECT_FALSE(ParseUrl(""));
}

TEST(ParseUrlTest, GivesSchemeServerObjectAndPort) {
  auto http = ParseUrl("HTTP://www.example.com");
  ASSERT_TRUE(http);
  EXPECT_EQ(http->scheme, "http");
  EXPECT_EQ(http->server, "www.example.com");
  EXPECT_EQ(http->object, "/");
  EXPECT_EQ(http->port, 80);

  auto ftp = ParseUrl("ftp://bob:secret@h.example:2121/pub/my%20page.htm");
  ASSERT_TRUE(ftp);
  EXPECT_EQ(ftp->server, "h.example");
  EXPECT_EQ(ftp->object, "/pub/my page.htm");
  EXPECT_EQ(ftp->port, 2121);
  EXPECT_EQ(ftp->user_name, "bob");

  auto spaced = ParseUrl("ftp://h/my page.htm");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->object, "/my page.htm");
}

TEST(ParseFtpAddressTest, BareNameMeansPlainFtp) {
  FtpAddress bare = ParseFtpAddress("ftp.example.com");
  FtpAddress full = ParseFtpAddress("ftp://ftp.example.com");
  for (const FtpAddress& a : {bare, full}) {
    EXPECT_TRUE(a.parsed);
    EXPECT_TRUE(a.usable);
    EXPECT_EQ(a.security, Security::kPlain);
    EXPECT_EQ(a.server, "ftp.example.com");
    EXPECT_EQ(a.start_path, "/");
    EXPECT_EQ(a.port, 21);
  }
  FtpAddress with_port = ParseFtpAddress("ftp.example.com:2121/pub");
  EXPECT_TRUE(with_port.usable);
  EXPECT_EQ(with_port.port, 2121);
  EXPECT_EQ(with_port.start_path, "/pub");
}

TEST(ParseFtpAddressTest, SchemesDecideSecurityAndDefaultPort) {
  struct Case {
    const char* text;
    Security security;
    uint16_t port;
  } cases[] = {
      {"ftp://h:2121/pub", Security::kPlain, 2121},
      {"ftpes://h/www", Security::kExplicitTls, 21},
      {"FTPES://h:2100", Security::kExplicitTls, 2100},
      {"ftps://h", Security::kImplicitTls, 990},
      {"sftp://h/home/u", Security::kSsh, 22},
  };
  for (const Case& c : cases) {
    FtpAddress a = ParseFtpAddress(c.text);
    EXPECT_TRUE(a.usable) << c.text;
    EXPECT_EQ(a.security, c.security) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

TEST(ParseFtpAddressTest, OtherSchemesParseButAreNotUsable) {
  FtpAddress http = ParseFtpAddress("http://www.example.com/index.html");
  EXPECT_TRUE(http.parsed);
  EXPECT_FALSE(http.usable);
  EXPECT_EQ(http.scheme, "http");

  FtpAddress garbage = ParseFtpAddress("no such\thost");
  EXPECT_FALSE(garbage.parsed);
  EXPECT_FALSE(garbage.usable);
  EXPECT_FALSE(ParseFtpAddress("").parsed);
}

TEST(ParseFtpAddressTest, TypedUserNameWinsOverTheAddresses) {
  FtpLogin login{"ftp://anna@h", "", "pw", 21, ""};
  FtpAddress address = ParseFtpAddress(login.address_text);
  EXPECT_EQ(EndpointFor(address, login).user_name, "anna");
  login.user_name = "bob";
  FtpEndpoint endpoint = EndpointFor(address, login);
  EXPECT_EQ(endpoint.user_name, "bob");
  EXPECT_EQ(endpoint.password, "pw");
}

TEST(AddressWithoutPasswordTest, DropsOnlyThePassword) {
  EXPECT_EQ(AddressWithoutPassword("ftp://bob:secret@h/x"), "ftp://bob@h/x");
  EXPECT_EQ(AddressWithoutPassword("ftp://bob@h:21/x"), "ftp://bob@h:21/x");
  EXPECT_EQ(AddressWithoutPassword("ftp://h:21/a@b"), "ftp://h:21/a@b");
  EXPECT_EQ(AddressWithoutPassword("h.example.com"), "h.example.com");
}

TEST(SafeNamesTest, RejectsNamesThatLeaveTheirFolder) {
  const std::string bad_names[] = {"", ".", "..", "../x", "a/b", "a\\b", "x\ny", "x\r",
                                   std::string("a\0b", 3)};
  for (const std::string& bad : bad_names) EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
  for (const char* good : {"index.html", "my page.htm", "..hidden", ".htaccess", "a..b"})
    EXPECT_TRUE(IsSafeEntryName(good)) << good;
  EXPECT_TRUE(IsSafeRemotePath("/www/index.html"));
  EXPECT_TRUE(IsSafeRemotePath("/"));
  EXPECT_FALSE(IsSafeRemotePath("www/index.html"));
  EXPECT_FALSE(IsSafeRemotePath("/www/../etc/passwd"));
  EXPECT_FALSE(IsSafeRemotePath("/www/a\nb.htm"));
}

// The history as the connect dialog sees it, through the settings seam.
class AddressHistoryTest : public ::testing::Test {
 protected:
  void Store(std::initializer_list<const char*> values) {
    int k = 0;
    for (const char* v : values) stored_[AddressHistory::ValueName(k++)] = v;
    history_.Load([&](const std::string& name) { return stored_[name]; });
  }
  std::vector<std::string> Saved() {
    std::vector<std::string> names;
    history_.Save([&](const std::string& name, const std::string& value) {
      names.push_back(name);
      stored_[name] = value;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"URL_0", "URL_1", "URL_2", "URL_3"}));
    return {stored_["URL_0"], stored_["URL_1"], stored_["URL_2"], stored_["URL_3"]};
  }
  using List = std::vector<std::string>;

  std::map<std::string, std::string> stored_;
  AddressHistory history_;
};

TEST_F(AddressHistoryTest, FirstUse) {
  history_.Load([](const std::string&) { return std::string(); });
  EXPECT_EQ(history_.InitialAddress(""), "");
  history_.Remember("A");
  EXPECT_EQ(Saved(), (List{"A", "", "", ""}));
}

TEST_F(AddressHistoryTest, MostRecentFirstAndTheOldestDrops) {
  Store({"A", "B", "C", "D"});
  history_.Remember("C");
  EXPECT_EQ(Saved(), (List{"C", "A", "B", "D"}));
  Store({"A", "B", "C", "D"});
  history_.Remember("E");
  EXPECT_EQ(Saved(), (List{"E", "A", "B", "C"}));
}

TEST_F(AddressHistoryTest, DuplicatesMoveAndEmptyEntriesFillUp) {
  Store({"A", "B", "", ""});
  history_.Remember("B");
  EXPECT_EQ(Saved(), (List{"B", "A", "", ""}));
  Store({"A", "B", "", ""});
  history_.Remember("X");
  EXPECT_EQ(Saved(), (List{"X", "A", "B", ""}));
}

TEST_F(AddressHistoryTest, EmptyAddressReplacesTheLastEmptyEntry) {
  Store({"A", "", "B", ""});
  history_.Remember("");
  EXPECT_EQ(Saved(), (List{"", "A", "", "B"}));
}

TEST_F(AddressHistoryTest, LetterCaseMattersAndPasswordsNeverReachTheStore) {
  Store({"ftp://h", "", "", ""});
  history_.Remember("FTP://H");
  history_.Remember("ftp://bob:secret@h/x");
  List saved = Saved();
  EXPECT_EQ(saved, (List{"ftp://bob@h/x", "FTP://H", "ftp://h", ""}));
}

TEST_F(AddressHistoryTest, InitialAddressPrefersWhatWasTypedThisRun) {
  Store({"A", "B", "", ""});
  EXPECT_EQ(history_.InitialAddress(""), "A");
  EXPECT_EQ(history_.InitialAddress("typed"), "typed");
}

}  // namespace
}  // namespace sonavelt::remote
