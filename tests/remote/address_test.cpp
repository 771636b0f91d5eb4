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

// The history through the settings seam: stored values in, Connect, values out.
TEST(AddressHistoryTest, ConnectPutsTheAddressOnTopAndKeepsFour) {
  using List = std::vector<std::string>;
  struct Case {
    List stored;
    std::string address;
    List saved;
  } cases[] = {
      {{"", "", "", ""}, "A", {"A", "", "", ""}},               // first use
      {{"A", "B", "C", "D"}, "C", {"C", "A", "B", "D"}},        // moves up
      {{"A", "B", "C", "D"}, "E", {"E", "A", "B", "C"}},        // the oldest drops
      {{"A", "B", "", ""}, "B", {"B", "A", "", ""}},            // no duplicate
      {{"A", "B", "", ""}, "X", {"X", "A", "B", ""}},           // the last empty drops
      {{"A", "", "B", ""}, "", {"", "A", "", "B"}},             // empty: the last empty moves
      {{"ftp://h", "", "", ""}, "FTP://H", {"FTP://H", "ftp://h", "", ""}},  // case matters
      {{"A", "", "", ""}, "ftp://bob:secret@h/x", {"ftp://bob@h/x", "A", "", ""}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> store;
    for (int k = 0; k < 4; ++k) store[AddressHistory::ValueName(k)] = c.stored[k];
    AddressHistory history;
    history.Load([&](const std::string& name) { return store[name]; });
    history.Remember(c.address);
    List names;
    history.Save([&](const std::string& name, const std::string& value) {
      names.push_back(name);
      store[name] = value;
    });
    EXPECT_EQ(names, (List{"URL_0", "URL_1", "URL_2", "URL_3"}));
    EXPECT_EQ((List{store["URL_0"], store["URL_1"], store["URL_2"], store["URL_3"]}), c.saved)
        << "connecting to " << c.address;
  }
}

TEST(AddressHistoryTest, InitialAddressPrefersWhatWasTypedThisRun) {
  AddressHistory history;
  EXPECT_EQ(history.InitialAddress(""), "");
  history.Remember("A");
  EXPECT_EQ(history.InitialAddress(""), "A");
  EXPECT_EQ(history.InitialAddress("typed"), "typed");
}

}  // namespace
}  // namespace sonavelt::remote
