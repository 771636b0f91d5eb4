#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavelt::remote {

// The parts of a URL that the program uses.
struct ParsedUrl {
  std::string scheme;     // lower case: "ftp", "http", "ftps", "ftpes", "sftp", ...
  std::string server;     // host name or address as written ("[::1]" for IPv6)
  std::string object;     // the path, percent-decoded; "/" when the URL names none
                          // (a query or fragment is not part of it)
  uint16_t port = 0;      // the URL's port, else the scheme's default (21 for ftp)
  std::string user_name;  // from "user@" in front of the server; usually empty
};

// How strictly an address is read.
enum class UrlForm {
  // A site address as typed: libcurl's reading ("ftp:/host" too, a space in
  // the path taken as "%20"), schemes libcurl knows and "ftpes".
  kSiteAddress,
  // The web address of a page: any scheme; the server follows "//"
  // ("http:///index.htm" and "http://:80/" name none); no blanks.
  kWebAddress,
};

// Parses `text` as an absolute URL. Text without a scheme ("ftp.example.com",
// "www.example.com/page.htm") is refused, so callers can retry with a scheme
// in front. "ftpes" (FTP with explicit TLS, port 21) is accepted beside the
// schemes libcurl knows. A password in the URL is never returned: the program
// only takes passwords from its password field.
// Returns nullopt when the text is not a URL, or names no server.
std::optional<ParsedUrl> ParseUrl(std::string_view text,
                                  UrlForm form = UrlForm::kSiteAddress);

// The scheme `text` starts with, lower case ("http", "mailto"); empty when
// it has none. "www.example.com:8080/x" and "localhost:2121" are a server
// and a port, not a scheme.
std::string UrlScheme(std::string_view text);

// `text` with the password part of "scheme://user:password@host" removed
// ("scheme://user@host"), also in the forms libcurl and ParseFtpAddress take
// besides ("scheme:/user:password@host", a bare "user:password@host"); other
// text unchanged. Addresses are remembered on disk, passwords never are.
std::string AddressWithoutPassword(std::string_view text);

}  // namespace sonavelt::remote
